#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "batch/interaction.h"
#include "batch/options.h"
#include "batch/place_columns.h"
#include "batch/sink.h"

namespace pipeval::batch {

// A group of interacting anomalies as one defect, planned before its
// members are written.
struct GroupPlan {
    Inputs inputs;              // the box defect on the members' pipe, the tolerances added
    std::size_t firstLine = 0;  // the member whose upstream end is first
    std::size_t lastLine = 0;   // the group's record follows this member
    double clock = 0;           // centre of the covering arc, hours
    double width = 0;           // the covering arc, in
    // With --methods: the members' spans and depths (the effective area)
    // and the SMTS of the member that starts first (dnv, pcorrc).
    std::vector<methods::ProfileMember> members;
    std::optional<double> SMTS;
};

// The groups of a whole list: group id k is groups[k - 1], in output order.
struct Grouping {
    std::vector<GroupPlan> groups;
    std::vector<std::pair<std::size_t, std::uint32_t>> members;  // (line, group id), by line
    std::vector<std::size_t> unplaced;  // lines of the records read whose place could not be read
    std::vector<std::string> unplacedNotes;  // why, for the first few of them

    std::uint32_t groupOf(std::size_t line) const;  // 0: in no group
};

// For standard error: "FILE:LINE: not grouped: ..." for each anomaly that
// could not be placed, as far as the notes go, then how many there are in
// all; empty when every anomaly was placed.
std::string unplacedReport(const Grouping& grouping, const std::string& inputName);

// The first pass: keeps the few numbers grouping needs of each anomaly that
// can be placed (56 bytes each), then plans the groups.
class PlaceCollector : public RecordSink {
public:
    // Keeps why for the first `notesKept` anomalies that cannot be placed.
    PlaceCollector(const BatchOptions& options, std::size_t notesKept) : options_(options), notesKept_(notesKept) {}
    void begin(const ColumnMap&) override {}
    void write(const AssessedRecord& record) override;
    void end(const Totals&) override {}

    // Groups the anomalies collected; the collection is released.
    Grouping plan();

private:
    bool needsSmts() const {
        return options_.methods.chosen(methods::Method::dnv) || options_.methods.chosen(methods::Method::pcorrc);
    }
    std::uint32_t pipeOf(const Inputs& in);
    std::uint32_t surfaceOf(const std::string& surface);

    const BatchOptions& options_;
    std::size_t notesKept_;
    std::vector<AnomalyPlace> places_;
    std::vector<std::optional<double>> smts_;  // of each place, when a method needs SMTS
    std::vector<std::size_t> unplaced_;
    std::vector<std::string> unplacedNotes_;
    std::vector<PipeSize> pipes_;
    std::vector<Inputs> pipeInputs_;  // MAOP, D, t, SMYS, F of each pipe
    std::map<std::array<double, 5>, std::uint32_t> pipeIds_;
    std::map<std::string, std::uint32_t> surfaceIds_;
};

// The record step of the first pass: the values and the place, no assessment.
AssessedRecord placeRecord(InputRecord input, const ColumnMap& map, const PlaceColumns& columns,
                           const BatchOptions& options, std::optional<double> carriedWall);

// The second pass: marks every record with its group (or why it has none)
// and writes each group's record, assessed, right after its last member.
class GroupingSink : public RecordSink {
public:
    GroupingSink(RecordSink& inner, const Grouping& grouping, const PlaceColumns& columns,
                 const BatchOptions& options)
        : inner_(inner), grouping_(grouping), columns_(columns), options_(options) {}
    void begin(const ColumnMap& map) override;
    void prepare(AssessedRecord& record) const override;
    void write(const AssessedRecord& record) override;
    void end(const Totals& totals) override { inner_.end(totals); }

    std::size_t groupsWritten() const { return written_; }

private:
    struct Open {
        std::string members;
        InputRecord first;  // the member that starts first
    };
    AssessedRecord assessedGroup(std::uint32_t id) const;
    void completeGroup(AssessedRecord& group, Open&& open) const;

    RecordSink& inner_;
    const Grouping& grouping_;
    const PlaceColumns& columns_;
    const BatchOptions& options_;
    const ColumnMap* map_ = nullptr;
    std::vector<Quantity> addedValues_;  // the values with columns of their own
    std::map<std::uint32_t, Open> open_;
    std::size_t written_ = 0;
};

}  // namespace pipeval::batch
