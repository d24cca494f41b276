#pragma once
// The methods beside the classic one in the record step: where a record's
// SMTS and profile come from, each chosen method's result, and which
// method governs.
#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "batch/units.h"
#include "engine/methods/effective_area.h"
#include "engine/methods/method.h"

namespace pipeval::batch {

struct AssessedRecord;
struct BatchOptions;
struct ColumnMap;

// The record's SMTS in psi, or why there is none.
struct SmtsReading {
    std::optional<double> psi;
    std::string problem;  // a field or option that could not be read
};

// The columns the methods read besides the seven values, found in the
// header when methods are chosen: SMTS (with its unit), the grade, and the
// anomaly ID that names a record's profile in --profile FILE; with them
// --smts or else --grade, read once for the run.
struct MethodColumns {
    std::optional<std::size_t> smts;
    Unit smtsUnit = Unit::none;  // none: --pressure-unit
    std::optional<std::size_t> grade;
    std::optional<std::size_t> id;
    SmtsReading pipeWideSmts;
};

// Finds them ("SMTS", "tensile strength", "UTS", "grade", "feature id", ...,
// or --column SMTS=HEADER, grade=HEADER, id=HEADER); a message to `errors`
// for a unit that is no pressure's, or for --profile without an ID column.
MethodColumns matchMethodColumns(const std::vector<std::string>& header, const BatchOptions& options,
                                 std::vector<std::string>& errors);

// What the methods gave one record: each method's result by its place in
// methods::kMethods (the classic one's left unset: the record's outcome is
// its result), and the governing method when one has a figure.
struct MethodFields {
    std::array<methods::MethodResult, methods::kMethodCount> results{};
    std::optional<double> SMTS;  // psi, as the methods took it
    std::optional<methods::Method> governing;
    double governingPsafe = 0;
    // Why dnv and pcorrc, or the effective area, are invalid when the reason
    // is the record's own (an SMTS field, a station of its profile): the
    // results' reasons are empty then.
    std::string smtsProblem;
    std::string profileProblem;

    const methods::MethodResult& of(methods::Method m) const { return results[static_cast<std::size_t>(m)]; }
};

// What a group's record takes from its members: their spans and depths as
// read (the effective area's stepped profile), and the SMTS of the member
// that starts first (the pipe's fields are that member's).
struct GroupInputs {
    std::span<const methods::ProfileMember> members;
    std::optional<double> SMTS;
};

// The chosen methods for an assessed record (status ok or runtime-error),
// and the governing one. An anomaly's profile comes from --profile; a
// group's record passes `group`. Pure: safe on many threads.
void assessMethods(AssessedRecord& record, const ColumnMap& map, const BatchOptions& options,
                   const GroupInputs* group = nullptr);

// The record's SMTS: its SMTS field, else its grade field's minimum tensile
// strength, else --smts, else --grade's.
SmtsReading smtsOf(const AssessedRecord& record, const ColumnMap& map, const BatchOptions& options);

}  // namespace pipeval::batch
