#pragma once
// The dig list: the anomalies to act on, ranked, with what a crew needs to
// find them; then those that ended before a verdict and those not assessed.
// Kept in bounded memory from the ordered record stream.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "batch/action.h"
#include "batch/columns.h"
#include "batch/landmarks.h"
#include "batch/options.h"
#include "batch/record.h"
#include "batch/segments.h"
#include "report/collector.h"
#include "report/joint_sketch.h"
#include "report/readable.h"

namespace pipeval::report {

// The key the ranked part of the dig list is sorted by, highest first (equal
// keys: input order). ERF by default; another method may rank by its own.
struct RankingKey {
    std::string name;  // "ERF"
    std::string rule;  // how the page states it
    double (*of)(const batch::AssessedRecord& record) = nullptr;
};
RankingKey erfRanking();
// With --methods: by ERF_governing, the governing method's ERF.
RankingKey governingRanking();
RankingKey rankingOf(const batch::BatchOptions& options);

// What the dig list keeps of one record.
struct DigEntry {
    std::size_t line = 0;  // a group's record: the line of its last member
    batch::RecordStatus status = batch::RecordStatus::invalid;
    batch::RecordKind kind = batch::RecordKind::anomaly;
    std::uint32_t groupId = 0;
    std::string members;  // a group's: "LINE:ID;..."
    batch::Action action = batch::Action::none;
    double key = 0;
    // As the list writes them.
    std::string id, type, distance, clock, surface, width, latitude, longitude, weldNumber, weldDistance;
    std::string reportedDepth, reportedLength;  // with their column's unit
    std::optional<double> at, clockHours, widthInches;
    Inputs inputs;            // as assessed (or as far as read, for an invalid record)
    bool verdict = false;     // the result screen's verdict was reached
    std::string safe, erf;    // P_safe and ERF as the CSV writes them
    std::shared_ptr<const Outcome> outcome;  // every figure, when the collector keeps them (the dig sheets)
    std::array<bool, batch::kQuantityCount> known{};
    std::string reason;   // invalid: what is wrong; run-time error: the message
    std::string errorIn;  // run-time error: the calculation
    batch::Probabilities poe{};  // with --tool-tolerance
};

// How the list and the sheets name an entry: its ID, else "line N"; a group "group N".
std::string idOf(const DigEntry& e);

// The header's columns and units, once per run.
struct DigContext {
    batch::LocationColumns columns;
    ListUnits units;
    double inchesPerDistanceUnit = 1;
    bool decimalComma = false;
    double depthTolerance = 0;   // % of the wall
    double lengthTolerance = 0;  // in
    std::size_t probabilities = 0;  // POE columns after ERF: 0, 2 (POE_80, POE_MAOP) or 4 (and at the horizon)
    // The probabilities' model as the report's options table states it: the
    // sizing error, the bias, the length's error, the growth and the method.
    std::vector<std::pair<std::string, std::string>> probabilityModel;
};
DigContext digContextOf(const batch::ColumnMap& map, const batch::BatchOptions& options);

// Anomalies kept for the joint sketches of the dig sheets (24 bytes each).
constexpr std::size_t kSketchBoxes = 4000000;

struct DigLimits {
    std::size_t ranked = 5000;      // ranked rows kept, the highest first
    std::size_t unranked = 1000;    // rows that ended before a verdict, in input order
    std::size_t invalid = 1000;     // invalid anomalies, in input order
    std::size_t boxes = 0;          // anomalies kept for the joint sketches (0: none)
    bool outcomes = false;          // each kept row's whole outcome (the dig sheets)
};

// A group of interacting anomalies, as its record gives it.
struct GroupSummary {
    std::string distance, clock, width, members, safe, erf;
    double d = 0, L = 0;
    batch::Action action = batch::Action::none;
};

// Where an entry is: the welds and fittings about it and the distances to
// them, exactly as the list's log distances differ.
struct Location {
    const batch::Landmark* weldUp = nullptr;
    const batch::Landmark* weldDown = nullptr;
    const batch::Landmark* fittingUp = nullptr;
    const batch::Landmark* fittingDown = nullptr;
    std::string fromWeldUp, toWeldDown, fromFittingUp, toFittingDown;
    std::string weldLabel, fromWeld;  // the upstream weld as the dig list gives it (or the tally's own columns)
};

class DigCollector {
public:
    explicit DigCollector(DigLimits limits = {}, RankingKey ranking = erfRanking());
    void begin(const batch::ColumnMap& map, const batch::BatchOptions& options);
    void add(const batch::AssessedRecord& record);
    void finish();  // once the list is read: sorts the ranked rows and the landmarks

    const DigContext& context() const { return context_; }
    const RankingKey& ranking() const { return ranking_; }
    const std::vector<DigEntry>& ranked() const { return rankedSorted_; }
    std::uint64_t rankedCount() const { return ranked_.seen(); }
    const std::vector<DigEntry>& unranked() const { return unranked_; }
    std::uint64_t unrankedCount() const { return unrankedCount_; }
    const std::vector<DigEntry>& invalid() const { return invalid_; }
    std::uint64_t invalidCount() const { return invalidCount_; }
    const batch::LandmarkIndex& landmarks() const { return landmarks_; }
    const GroupSummary* group(std::uint32_t id) const;

    Location locate(const DigEntry& entry) const;
    // The joint of the entry unrolled, with the anomalies kept for sketches.
    JointSketch sketchOf(const DigEntry& entry, const Location& where) const;
    bool boxesComplete() const { return boxesDropped_ == 0; }

private:
    struct Box {
        double start;
        float length, clock, width;  // distance unit, hours (NaN: none), hours
        std::uint32_t line;
    };
    DigEntry entryOf(const batch::AssessedRecord& record) const;
    void keepBox(const batch::AssessedRecord& record);
    void keepGroup(const batch::AssessedRecord& record);
    void keepMemberPlace(const batch::AssessedRecord& record);

    DigLimits limits_;
    RankingKey ranking_;
    const batch::ColumnMap* map_ = nullptr;
    DigContext context_;
    WorstList<DigEntry> ranked_;
    std::vector<DigEntry> rankedSorted_;
    std::vector<DigEntry> unranked_, invalid_;
    std::uint64_t unrankedCount_ = 0, invalidCount_ = 0;
    batch::LandmarkIndex landmarks_;
    std::vector<Box> boxes_;
    std::uint64_t boxesDropped_ = 0;
    std::map<std::uint32_t, GroupSummary> groups_;
    struct MemberPlace {
        double at;
        std::string latitude, longitude;
    };
    std::map<std::uint32_t, MemberPlace> firstMembers_;  // of the groups not yet written
    std::size_t lastLine_ = 0;
};

// The crew's columns, in order, with the list's units in their headers.
std::vector<std::string> digListHeader(const DigContext& context);
// Which of them hold numbers (the others: ID, weld, clock, surface, action, group, note).
std::vector<bool> digListNumbers(const DigContext& context);
// The action column (after ERF and the probabilities).
std::size_t digActionColumn(const DigContext& context);
// The first of the probabilities' columns (when the context has them).
constexpr std::size_t kDigProbabilityColumn = 14;

// One row of the dig list as texts, a cell per header column (the last, the
// note, says why a row is not ranked or ended in an error).
struct DigLine {
    enum class Section : std::uint8_t { ranked, beforeVerdict, notAssessed };
    Section section = Section::ranked;
    std::vector<std::string> cells;
    batch::Action action = batch::Action::none;
    bool runTimeError = false;
};
std::vector<DigLine> digLines(const DigCollector& dig);
// The same, handed one at a time to put(DigLine&&).
template <class Put>
void forEachDigLine(const DigCollector& dig, Put&& put);
DigLine digLineOf(const DigCollector& dig, const DigEntry& entry, std::size_t rank, DigLine::Section section);

template <class Put>
void forEachDigLine(const DigCollector& dig, Put&& put) {
    std::size_t rank = 0;
    for (const DigEntry& e : dig.ranked()) put(digLineOf(dig, e, ++rank, DigLine::Section::ranked));
    for (const DigEntry& e : dig.unranked()) put(digLineOf(dig, e, 0, DigLine::Section::beforeVerdict));
    for (const DigEntry& e : dig.invalid()) put(digLineOf(dig, e, 0, DigLine::Section::notAssessed));
}

// The statement of the rule, for the page.
std::string digListRule(const DigCollector& dig);

}  // namespace pipeval::report
