/*
 * Reads a list into a RunList, either through the batch's assessing run or through a lighter step
 * that reads values and adds tolerances without the engine. The sink gets begin() first, which
 * settles the columns; prepare() then fills each record with its place and result texts, write()
 * stores it, and end() closes the run. Texts go into one shared store and are kept as offsets,
 * while records, anomalies and welds refer to each other by index. Once `fatal` is set, prepare()
 * and write() leave further records alone.
 */
#include "compare/run_reader.h"

#include <cstdint>

#include "batch/run.h"
#include "batch/schema.h"

namespace pipeval::compare {

namespace {

constexpr char kResultSeparator = '\x1f';


// An unknown name gives null, for which prepare() writes an empty value, so the columns after it
// keep their positions.
const batch::OutputColumn* columnNamed(std::string_view name) {
    for (const batch::ColumnGroup& g : batch::columnGroups())
        for (const batch::OutputColumn& c : g.columns)
            if (c.name == name) return &c;
    return nullptr;
}

}  // namespace

std::vector<std::string> engineColumnNames() { return {"P", "P_safe", "verdict", "ERF"}; }

// Numbers start at 1 in order of first sight: with two names held, a third gets 3, and a known
// name keeps its number. The lock spans lookup and insertion because two runs may call this at
// once.
std::uint16_t Surfaces::of(const std::string& surface) {
    if (surface.empty()) return 0;
    const std::lock_guard<std::mutex> lock(mutex_);
    return ids_.try_emplace(surface, static_cast<std::uint16_t>(ids_.size() + 1)).first->second;
}

std::vector<std::string> Surfaces::names() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> names(ids_.size() + 1);
    for (const auto& [name, i] : ids_) names[i] = name;
    return names;
}

// Skips i separators and takes the text up to the next one, or to the end for the last value: of
// A, B and C, i = 1 gives B. The view points into `store`, so it must not be held while texts are
// still being appended.
std::string_view RunList::result(const RunRecord& r, std::size_t i) const {
    if (i >= resultNames.size()) return {};
    std::string_view rest = text(r.results);
    for (; i > 0; --i) {
        const auto cut = rest.find(kResultSeparator);
        if (cut == std::string_view::npos) return {};
        rest = rest.substr(cut + 1);
    }
    return rest.substr(0, rest.find(kResultSeparator));
}

RunCollector::RunCollector(RunList& list, const batch::BatchOptions& options, Surfaces& surfaces,
                           std::vector<std::string> resultNames)
    : list_(list), options_(options), surfaces_(surfaces) {
    list_.resultNames = std::move(resultNames);
    for (const std::string& name : list_.resultNames) results_.push_back(columnNamed(name));
}

void RunCollector::begin(const batch::ColumnMap& map) {
    list_.map = map;
    std::vector<std::string> errors;
    const auto columns = batch::matchPlaceColumns(list_.map, options_, errors, kComparePlaces);
    for (const std::string& e : errors) list_.fatal += e + "\n";
    if (columns) list_.columns = *columns;
    list_.columns.width = batch::kNoColumn;  // no width is compared (a group's record carries its own box)
}

void RunCollector::prepare(batch::AssessedRecord& record) const {
    if (!list_.fatal.empty()) return;
    record.group.place = batch::readPlace(record.input, list_.columns, list_.map, options_, kComparePlaces);
    record.prepared.clear();
    std::string scratch;
    // The separator is written even beside an empty value, because result() finds a value by
    // counting separators.
    for (std::size_t i = 0; i < results_.size(); ++i) {
        if (i > 0) record.prepared += kResultSeparator;
        if (results_[i] != nullptr) record.prepared += results_[i]->field(record, *results_[i], scratch);
    }
}

// Offsets and sizes are 32 bits wide, so a text that would take the store past UINT32_MAX is
// refused and the list becomes fatal. The empty span returned reads as "", which lets write()
// finish the current record.
TextSpan RunCollector::keep(std::string_view text) {
    if (list_.store.size() + text.size() > UINT32_MAX) {
        if (list_.fatal.empty()) list_.fatal = "the list's texts pass 4 GB: too large to compare\n";
        return {};
    }
    const TextSpan span{static_cast<std::uint32_t>(list_.store.size()), static_cast<std::uint32_t>(text.size())};
    list_.store.append(text);
    return span;
}

void RunCollector::write(const batch::AssessedRecord& record) {
    if (!list_.fatal.empty()) return;
    const batch::PlaceReading& place = record.group.place;
    // This is the position r takes at the push_back that ends the function; the anomaly or weld
    // made in between stores it, so no other record may be added before then.
    const auto index = static_cast<std::uint32_t>(list_.records.size());
    RunRecord r;
    r.line = record.input.line;
    r.status = record.status;
    r.kind = record.group.kind == batch::RecordKind::group ? AnomalyKind::group : AnomalyKind::anomaly;
    // An assessed record is not marked as a weld, so a record goes into the anomalies or the welds
    // but not both.
    r.weld = !record.assessed() && batch::isGirthWeld(record.input, list_.map);
    if (place.ok) r.distance = place.start;
    // A field given as a number (a DataFrame's) is kept as its shortest text.
    const std::string id = list_.columns.id ? batch::fieldText(record.input, *list_.columns.id) : std::string();
    r.id = keep(id);
    r.distanceText = keep(batch::fieldText(record.input, list_.columns.distance));
    r.reason = keep(record.status == batch::RecordStatus::ok ? std::string_view() : std::string_view(record.reason));
    if (!place.ok) r.note = keep(place.problem);
    r.results = keep(record.prepared);
    r.members = keep(record.group.members);

    if (record.assessed()) {
        Anomaly a;
        a.row = index;
        a.id = id;
        a.kind = r.kind;
        a.distance = r.distance;
        if (place.ok) {
            a.clock = place.clock;
            a.width = place.width;
            a.surface = surfaces_.of(place.surface);
        }
        // Group id 0 stands for ungrouped. The first assessed member leaves its surface in the
        // map, and the group's record, which comes after its members, picks it up there. When no
        // member was assessed, the lookup gives 0, the number for no surface.
        const std::uint32_t group = record.group.groupId;
        if (group != 0) {
            if (r.kind == AnomalyKind::anomaly) groupSurfaces_.try_emplace(group, a.surface);
            else a.surface = groupSurfaces_[group];
        }
        a.inputs = record.inputs;
        r.anomaly = static_cast<std::uint32_t>(list_.run.anomalies.size());
        // The index in r.anomaly was taken from the size just before this, so the two lines must
        // keep their order.
        list_.run.anomalies.push_back(std::move(a));
    } else if (r.weld && place.ok) {
        list_.run.welds.push_back({index, place.start});
    }
    list_.records.push_back(r);
}

void RunCollector::end(const batch::Totals&) { groupSurfaces_.clear(); }

namespace {

// The record step without the engine: the values read, the tolerances added.
batch::RecordStep readOnlyStep(const batch::ColumnMap& map, const batch::BatchOptions& options) {
    // The step holds references to the map and the options, so both must outlive it.
    return [&](batch::InputRecord&& input, std::optional<double> carried) {
        batch::AssessedRecord r = batch::readRecord(std::move(input), map, options, carried);
        if (r.status == batch::RecordStatus::ok) batch::applyTolerances(r, options);
        return r;
    };
}

}  // namespace

batch::RunResult readList(std::FILE* in, batch::RecordSink& sink, const batch::BatchOptions& options,
                          batch::Diagnostics& diagnostics, const batch::StopRequest& stop, bool assess) {
    // Grouping is done by the batch run, so --interaction takes this route even when `assess` is
    // false.
    if (assess || options.interaction) return batch::runBatch(in, sink, options, diagnostics, stop);
    batch::RunResult result;
    batch::CsvFeed feed(in, options.delimiter, stop);
    const std::optional<batch::ColumnMap> map = batch::readHeader(feed, options, diagnostics.inputName, result);
    // Without a usable header the sink gets neither begin() nor end().
    if (!map) return result;
    sink.begin(*map);
    batch::runStages({feed, *map, options, readOnlyStep(*map, options), sink, diagnostics}, result);
    sink.end(result.totals);
    return result;
}

batch::RunResult readRecords(const Feeds& feeds, const batch::ColumnMap& map, batch::RecordSink& sink,
                             const batch::BatchOptions& options, bool assess) {
    batch::RunResult result;
    batch::Diagnostics silent{nullptr, "", 0, 0, false};
    if (!options.interaction) {
        const auto feed = feeds();
        sink.begin(map);
        const batch::RecordStep step = assess ? batch::assessStep(map, options) : readOnlyStep(map, options);
        batch::runStages({*feed, map, options, step, sink, silent, false}, result);
        sink.end(result.totals);
        return result;
    }
    std::vector<std::string> errors;
    // These columns serve the grouping and use the default needs; the collector matches its own
    // with kComparePlaces in begin(). If they cannot be matched, the errors are returned before
    // the sink is called.
    const auto places = batch::matchPlaceColumns(map, options, errors);
    for (const std::string& e : errors) result.fatal += e + "\n";
    if (!places) return result;
    batch::RunResult first;
    // Planning reads the records to the end, so writing needs a second feed from the start.
    // Planning reports into `first`, which is returned only on failure, so its contents don't mix
    // with the result of the writing pass.
    const batch::Grouping grouping = batch::planGroups(*feeds(), map, *places, options, silent, first);
    if (!first.fatal.empty()) return first;
    batch::writeGrouped(*feeds(), map, *places, grouping, options, sink, silent, result, false);
    return result;
}

}  // namespace pipeval::compare
