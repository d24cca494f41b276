/*
 * Joins interacting anomalies into groups and writes each group as a defect of its own. In the
 * first pass placeRecord reads the values and the place, PlaceCollector keeps what grouping needs,
 * and plan turns it into a Grouping once all records are in. In the second pass GroupingSink looks
 * records up by line: prepare marks them and assesses a group along with its last member, and
 * write gathers the member list and sends the finished group on. Both passes have to give a record
 * the same line number.
 */
#include "batch/grouping.h"

#include <algorithm>
#include <limits>

#include "batch/output.h"
#include "batch/shortest_text.h"

namespace pipeval::batch {

namespace {

// The members of a group agree in these five values, because pipeOf tells pipes apart by them, so
// one member's fields can stand for the group's.
constexpr Quantity kPipeQuantities[] = {Quantity::MAOP, Quantity::D, Quantity::t, Quantity::SMYS, Quantity::F};

}  // namespace

std::uint32_t Grouping::groupOf(std::size_t line) const {
    // Group ids start at 1, so (line, 0) sorts just ahead of that line's entry and lower_bound
    // lands on it. The list has to be sorted by line, as plan leaves it.
    const auto it = std::lower_bound(members.begin(), members.end(), std::make_pair(line, std::uint32_t{0}));
    return it != members.end() && it->first == line ? it->second : 0;
}

AssessedRecord placeRecord(InputRecord input, const ColumnMap& map, const PlaceColumns& columns,
                           const BatchOptions& options, std::optional<double> carriedWall) {
    AssessedRecord record = readRecord(std::move(input), map, options, carriedWall);
    if (record.status == RecordStatus::ok) record.group.place = readPlace(record.input, columns, map, options);
    if (record.status == RecordStatus::ok && options.methods.any()) record.methods.SMTS = smtsOf(record, map, options).psi;
    return record;
}

std::uint32_t PlaceCollector::pipeOf(const Inputs& in) {
    const std::array<double, 5> key = {in.MAOP, in.D, in.t, in.SMYS, in.F};
    // Two records share a pipe only when all five doubles are equal. The size passed in is the
    // next free index, so the id serves for both pipes_ and pipeInputs_.
    const auto [it, added] = pipeIds_.try_emplace(key, static_cast<std::uint32_t>(pipes_.size()));
    if (added) {
        pipes_.push_back({in.D, in.t});
        pipeInputs_.push_back(in);
    }
    return it->second;
}

std::uint32_t PlaceCollector::surfaceOf(const std::string& surface) {
    return surfaceIds_.try_emplace(surface, static_cast<std::uint32_t>(surfaceIds_.size())).first->second;
}

void PlaceCollector::write(const AssessedRecord& record) {
    const PlaceReading& p = record.group.place;
    if (record.status != RecordStatus::ok) return;
    if (!p.ok) {
        // Lines have to arrive in ascending order, because GroupingSink::prepare looks them up by
        // binary search.
        unplaced_.push_back(record.input.line);
        if (unplacedNotes_.size() < notesKept_) unplacedNotes_.push_back(p.problem);
        return;
    }
    if (record.input.line > std::numeric_limits<std::uint32_t>::max()) return;  // beyond 4 G lines: alone
    places_.push_back({static_cast<std::uint32_t>(record.input.line), pipeOf(record.inputs), surfaceOf(p.surface),
                       p.start, record.inputs.L, p.clock, p.width, record.inputs.d});
    // Pushed under the same conditions as the place above, so that one index serves both lists.
    if (needsSmts()) smts_.push_back(record.methods.SMTS);
}

// Uses up the places and the unplaced lists, so it is to be called once, after the last write.
Grouping PlaceCollector::plan() {
    Grouping grouping;
    const auto groups = groupInteracting(places_, pipes_, *options_.interaction);
    grouping.groups.reserve(groups.size());
    for (std::size_t k = 0; k < groups.size(); ++k) {
        const auto& members = groups[k];
        const std::uint32_t pipe = places_[members.front()].pipe;
        const BoxDefect box = boxOf(places_, members, pipes_[pipe].D);
        GroupPlan plan;
        // These are the inputs of the first record seen on the pipe; its own d and L give way to
        // those of the box.
        plan.inputs = pipeInputs_[pipe];
        plan.inputs.d = box.depth;
        plan.inputs.L = box.length;
        plan.firstLine = places_[box.firstMember].row;
        // groupInteracting lists members by row, so back() is the last line, while box.firstMember
        // is the one furthest upstream and can be anywhere in the list.
        plan.lastLine = places_[members.back()].row;
        plan.clock = box.clock;
        plan.width = box.width;
        if (options_.methods.chosen(methods::Method::effectiveArea))
            for (std::uint32_t i : members) plan.members.push_back({places_[i].start, places_[i].length, places_[i].depth});
        if (needsSmts()) plan.SMTS = smts_[box.firstMember];
        grouping.groups.push_back(plan);
        const auto id = static_cast<std::uint32_t>(k + 1);
        for (std::uint32_t i : members) grouping.members.emplace_back(places_[i].row, id);
    }
    // The pairs were added group by group, but groupOf searches them by line.
    std::sort(grouping.members.begin(), grouping.members.end());
    grouping.unplaced = std::move(unplaced_);
    grouping.unplacedNotes = std::move(unplacedNotes_);
    places_ = {};
    smts_ = {};
    return grouping;
}

std::string unplacedReport(const Grouping& grouping, const std::string& inputName) {
    const std::size_t count = grouping.unplaced.size();
    if (count == 0) return "";
    std::string text;
    // Notes were kept for the first unplaced records in the same order, so note i belongs to line
    // i.
    for (std::size_t i = 0; i < grouping.unplacedNotes.size(); ++i)
        text += inputName + ":" + std::to_string(grouping.unplaced[i]) + ": " + grouping.unplacedNotes[i] + "\n";
    text += inputName + ": " + std::to_string(count) +
            (count == 1 ? " assessed anomaly not grouped: where it lies" : " assessed anomalies not grouped: where they lie") +
            " could not be read";
    if (grouping.unplacedNotes.size() < count)
        text += " (the first " + std::to_string(grouping.unplacedNotes.size()) + " shown)";
    return text + "\n";
}

void GroupingSink::begin(const ColumnMap& map) {
    // Only the address is kept, so the map has to outlive the records; prepare and assessedGroup
    // read through it.
    map_ = &map;
    addedValues_ = derivedQuantities(map, options_);
    inner_.begin(map);
}

void GroupingSink::prepare(AssessedRecord& record) const {
    GroupFields& g = record.group;
    g.groupId = grouping_.groupOf(record.input.line);
    const auto& unplaced = grouping_.unplaced;
    // The plan holds only the first few reasons, so the place is read again to get this record's
    // own.
    if (g.groupId == 0 && record.assessed() &&
        std::binary_search(unplaced.begin(), unplaced.end(), record.input.line))
        g.note = readPlace(record.input, columns_, *map_, options_).problem;
    // The group is assessed from the plan alone. This const step keeps away from open_, which
    // write changes.
    if (g.groupId != 0 && record.input.line == grouping_.groups[g.groupId - 1].lastLine)
        g.follower = std::make_shared<AssessedRecord>(assessedGroup(g.groupId));
    inner_.prepare(record);
}

void GroupingSink::write(const AssessedRecord& record) {
    inner_.write(record);
    const std::uint32_t id = record.group.groupId;
    if (id == 0) return;
    const GroupPlan& plan = grouping_.groups[id - 1];
    Open& open = open_[id];
    if (!open.members.empty()) open.members += ';';
    open.members += std::to_string(record.input.line);
    if (columns_.id) {
        const std::string id = fieldText(record.input, *columns_.id);
        if (!id.empty()) open.members.append(":").append(id);
    }
    if (record.input.line == plan.firstLine) open.first = record.input;
    if (record.input.line != plan.lastLine || !record.group.follower) return;
    AssessedRecord& group = *record.group.follower;
    // The inner sink prepares the group only after this call, so it sees the final fields. The
    // entry has been moved from and is erased next; `open` must not be used after that.
    completeGroup(group, std::move(open));
    open_.erase(id);
    inner_.prepare(group);
    inner_.write(group);
    ++written_;
}

// The group's box defect assessed, with the covering arc and, when their
// input columns hold inches as they stand, its d and L: on a worker, with
// the group's last member.
AssessedRecord GroupingSink::assessedGroup(std::uint32_t id) const {
    const GroupPlan& plan = grouping_.groups[id - 1];
    AssessedRecord r;
    r.input.fields.assign(map_->header.size(), std::string());
    r.input.fields[columns_.clock] = clockText(plan.clock);
    r.input.fields[columns_.width] = widthText(plan.width, columns_);
    r.inputs = plan.inputs;
    // The box's values are computed and not read from a row, so all are marked both known and
    // derived.
    r.known.fill(true);
    r.derived.fill(true);
    r.group.kind = RecordKind::group;
    r.group.groupId = id;
    r.status = RecordStatus::ok;
    assessValues(r, options_);
    if (options_.methods.any()) {
        const GroupInputs inputs{plan.members, plan.SMTS};
        assessMethods(r, *map_, options_, &inputs);
    }
    if (!r.assessed()) return r;
    for (Quantity q : {Quantity::d, Quantity::L}) {
        // A quantity in addedValues_ has an output column of its own, so its input column stays
        // empty.
        const auto& column = map_->column(q);
        if (column && std::find(addedValues_.begin(), addedValues_.end(), q) == addedValues_.end())
            r.input.fields[column->index] = shortestText(valueOf(r.inputs, q));
    }
    return r;
}

// What only the writer knows: the members, and the pipe's and the distance
// fields as the member that starts first has them.
void GroupingSink::completeGroup(AssessedRecord& group, Open&& open) const {
    // The bounds checks cover a row that is shorter than the header or has no number there. Text
    // and number are copied together so that they agree.
    auto copy = [&](std::size_t column) {
        if (column < open.first.fields.size() && column < group.input.fields.size())
            group.input.fields[column] = open.first.fields[column];
        if (column < open.first.numbers.size() && open.first.numbers[column]) {
            group.input.numbers.resize(group.input.fields.size());
            group.input.numbers[column] = open.first.numbers[column];
        }
    };
    for (Quantity q : kPipeQuantities)
        if (const auto& column = map_->column(q)) copy(column->index);
    copy(columns_.distance);
    group.group.members = std::move(open.members);
}

}  // namespace pipeval::batch
