#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batch/columns.h"
#include "batch/methods_step.h"
#include "batch/options.h"
#include "engine/outcome.h"

namespace pipeval::batch {

// One record of the input: its fields as text and the line it starts on.
// A caller that holds some fields as numbers already (a float column of a
// DataFrame) gives them in `numbers`, by field index: a number there is used
// as the double it is, in its column's unit, in place of reading the text; a
// NaN counts as an empty field.
struct InputRecord {
    std::vector<std::string> fields;
    std::size_t line = 0;
    std::vector<std::optional<double>> numbers{};
};

// Field i as text: as given, or for a field given as a number the shortest
// text the reader reads back to it ("" for NaN); "" past the last field.
std::string fieldText(const InputRecord& r, std::size_t i);

enum class RecordStatus : std::uint8_t { ok, runtimeError, invalid, skipped };
const char* statusName(RecordStatus s);  // "ok", "runtime-error", "invalid", "skipped"

// One field that could not be used: the column's header (or the value's
// letter when no column gives it), and the reason.
struct FieldProblem {
    std::string column;   // "d" or the header text
    std::string message;  // "\"0.3x\" is not a number"
};

// What --interaction says of a record: an input record ("anomaly") or the
// extra record of a group of interacting anomalies ("group").
enum class RecordKind : std::uint8_t { anomaly, group };
const char* kindName(RecordKind k);  // "anomaly", "group"

struct AssessedRecord;

struct GroupFields {
    RecordKind kind = RecordKind::anomaly;
    std::uint32_t groupId = 0;  // 0: in no group
    std::string members;        // a group's members: "LINE" or "LINE:ID", ";"-separated
    std::string note;           // why an assessed anomaly could not be grouped
    PlaceReading place;         // where the anomaly lies (read before the grouping)
    // On a group's last member: the group's own record, assessed on the
    // worker; the writer adds what only it knows and writes it next.
    std::shared_ptr<AssessedRecord> follower;
};

// The assessment of one record, or why there is none.
struct AssessedRecord {
    InputRecord input;
    RecordStatus status = RecordStatus::invalid;
    std::string reason;  // invalid: what is wrong; skipped: the feature type; runtime-error: the message
    std::optional<FieldProblem> problem;  // invalid because of one field
    Inputs inputs;       // the assessed values, inches and psi (status ok or runtime-error)
    std::array<bool, kQuantityCount> known{};    // which values of `inputs` were found
    std::array<bool, kQuantityCount> derived{};  // which did not come straight from a column
    Outcome outcome;     // status ok or runtime-error
    GroupFields group;   // with --interaction
    Exceedance exceedance;  // with --tool-tolerance
    MethodFields methods;  // with --methods
    std::string prepared;  // scratch for a record sink's formatting (RecordSink::prepare)

    bool assessed() const { return status == RecordStatus::ok || status == RecordStatus::runtimeError; }
};

// A number field as the program's reader reads it, in the method's unit
// (inches or psi; percent as it stands), or the reason it is none.
struct Reading {
    bool ok = false;
    double value = 0;
    std::string message;  // "\"0.3x\" is not a number", "\"1E400\" is too large"
};
// A field's text read (a decimal comma as the options say), then converted.
Reading valueIn(std::string_view text, Unit unit, const BatchOptions& options);
// A field given as a number (a float column): infinities are no number.
Reading numberIn(double v, Unit unit);

// The record step: reads the record's values (the program's number reader,
// then the units), fills the rest from the pipe-wide options and the carried
// wall, and assesses them. Pure: safe on many threads at once, once the
// working-format arithmetic is set up in the thread.
AssessedRecord assessRecord(InputRecord input, const ColumnMap& map, const BatchOptions& options,
                            std::optional<double> carriedWall);

// The record step without the assessment and the tolerances: the values as
// reported (status ok when all seven were found; the outcome unset).
AssessedRecord readRecord(InputRecord input, const ColumnMap& map, const BatchOptions& options,
                          std::optional<double> carriedWall);

// Adds the sizing tolerances to the values read: d + depthTolerance/100 * t
// and L + lengthTolerance in the working format, each rounded once; false
// (and the record invalid) when a sum leaves the range of a double.
bool applyTolerances(AssessedRecord& record, const BatchOptions& options);
// One depth or length with its tolerance, as applyTolerances adds it;
// nullopt beyond the range of a double.
std::optional<double> depthWithTolerance(double d, double t, const BatchOptions& options);
std::optional<double> lengthWithTolerance(double L, const BatchOptions& options);

// The rest of the record step, for values read in full: the tolerances
// added, then the assessment (status ok or runtime-error; invalid when a
// tolerance takes a value out of range), and with --tool-tolerance the
// probabilities of exceedance.
void assessValues(AssessedRecord& record, const BatchOptions& options);

// What seeds a record's Monte Carlo samples: its line, or its group.
std::uint64_t sampleKey(const AssessedRecord& record);

// True when the record is to be assessed: always without a type column,
// otherwise when its type or identification names metal loss.
bool isAssessedType(const InputRecord& record, const ColumnMap& map, const BatchOptions& options);

// True when the record's type or identification names a girth weld.
bool isGirthWeld(const InputRecord& record, const ColumnMap& map);

// The wall carried to the records after this one: a girth weld's wall (in
// inches) when it has one, none when it has none, the carried wall unchanged
// for every other row. Always none with --no-carry or without a type column.
std::optional<double> carriedWallAfter(const InputRecord& record, const ColumnMap& map,
                                       const BatchOptions& options, std::optional<double> carried);

}  // namespace pipeval::batch
