// Agreement at volume: random records typed at the interactive program
// (redirected input, its transcript read back) against the engine's assess
// and, with --batch, against the output of `pipeval assess`.
//
//   pipeval_agreement --interactive PIPEVAL [--batch PIPEVAL] [--records N]
//                     [--seed S] [--threads T] [--no-addresses] [--scratch DIR]
//
// Prints a summary and the first disagreements; exits 1 on any disagreement.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "batch_run.h"
#include "derived_layouts.h"
#include "engine/outcome.h"
#include "expected_rows.h"
#include "interactive_sessions.h"
#include "numeric/number_reader.h"
#include "numeric/number_text.h"
#include "engine/arithmetic_setup.h"
#include "typed_records.h"

using namespace pipeval;
using namespace pipeval::agreement;

namespace {

// An empty batch path leaves out the whole batch comparison, and an empty scratch path makes main
// create a temporary directory, which it removes again only when everything agreed.
struct Options {
    std::string interactive, batch, scratch;
    std::size_t records = 1000;
    std::uint64_t seed = 1;
    // hardware_concurrency may return 0, and 1 / 2 is 0 as well, so the outer maximum keeps at
    // least one session thread; 8 hardware threads give 4.
    unsigned threads = std::max(1u, std::thread::hardware_concurrency() / 2);
    bool addresses = true;
};

// Status 2 keeps a wrong command line, like a failed mkdtemp in main, apart from the 1 that stands
// for disagreements.
[[noreturn]] void usage() {
    std::fprintf(stderr,
                 "usage: pipeval_agreement --interactive PIPEVAL [--batch PIPEVAL] [--records N] [--seed S]\n"
                 "                         [--threads T] [--no-addresses] [--scratch DIR]\n");
    std::exit(2);
}

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Advances the loop's own index, so the loop does not take the value for an option
        // afterwards; an option at the end of the line has no value and ends in usage().
        auto value = [&]() -> std::string { if (i + 1 >= argc) usage(); return argv[++i]; };
        if (a == "--interactive") o.interactive = value();
        else if (a == "--batch") o.batch = value();
        else if (a == "--records") o.records = std::stoul(value());
        else if (a == "--seed") o.seed = std::stoull(value());
        else if (a == "--threads") o.threads = std::stoul(value());
        else if (a == "--scratch") o.scratch = value();
        else if (a == "--no-addresses") o.addresses = false;
        else usage();
    }
    // The interactive program is required because its screens are the side that the engine and the
    // batch are both compared with.
    if (o.interactive.empty()) usage();
    return o;
}

// Counts every disagreement but prints just the first three of each kind, so that one systematic
// difference does not bury the rest. A kind is the exact text of `what`: the same column from
// "engine" and from "batch" makes two kinds, each with its own three lines.
class Disagreements {
public:
    void add(std::size_t record, const TypedRecord& typed, const std::string& what, const std::string& expected,
             const std::string& found) {
        // Counted before the limit is applied, since the final verdict and the exit status rest on
        // this number: five disagreements of one kind print three lines and still give a total of
        // 5.
        ++shown_;
        if (++byWhat_[what] > 3) return;  // the first three of each kind
        // Records are indexed from 0 in the code and numbered from 1 in print, in both overloads.
        std::printf("DISAGREE record %zu [", record + 1);
        for (std::size_t i = 0; i < 7; ++i) std::printf("%s%s=\"%s\"", i ? " " : "", kFieldNames[i], typed[i].c_str());
        std::printf("] %s: screen \"%s\", found \"%s\"\n", what.c_str(), expected.c_str(), found.c_str());
    }
    // The form for callers that have no typed record at hand, such as the Report that main passes
    // to the batch functions; it shares the counts and the limit of three with the other overload.
    void add(std::size_t record, const std::string& what, const std::string& expected, const std::string& found) {
        ++shown_;
        if (++byWhat_[what] <= 3)
            std::printf("DISAGREE record %zu: %s: expected \"%s\", found \"%s\"\n", record + 1, what.c_str(),
                        expected.c_str(), found.c_str());
    }
    std::size_t total() const { return shown_; }
    void summary() const {
        for (const auto& [what, n] : byWhat_) std::printf("  disagreements in %s: %zu\n", what.c_str(), n);
    }

private:
    std::map<std::string, std::size_t> byWhat_;
    std::size_t shown_ = 0;
};

// The screen's row must hold every output column, because at() throws on a missing one. The other
// row may lack some: an empty Row, which main passes for a missing batch record, shows as "<no
// column>" in each column instead of stopping the run.
void compareRows(std::size_t i, const TypedRecord& typed, const Row& screen, const Row& other,
                 const std::string& source, Disagreements& out) {
    for (const char* column : kOutputColumns) {
        auto found = other.find(column);
        std::string value = found == other.end() ? "<no column>" : found->second;
        if (value != screen.at(column)) out.add(i, typed, source + " " + column, screen.at(column), value);
    }
}

// Both parts are padded to four upper-case hex digits, because the result is compared as text with
// the address read from the screen: segment 0x1A and offset 0x2B give "001A:002B".
std::string addressOf(Step step) {
    ErrorLocation l = errorLocationOf(step);
    char b[16];
    std::snprintf(b, sizeof b, "%04X:%04X", l.segment, l.offset);
    return b;
}

// The blanks at both ends are cut off because compareDetails compares the text exactly with the
// one taken from the result screen.
std::string freeFormat(double v) {
    std::string s = freeFormatText(v).str();
    while (!s.empty() && s.front() == ' ') s.erase(0, 1);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// What only the engine and the screens hold: the stage, the report address,
// the typed values as the result screen shows them, and lines that must go
// together.
void compareDetails(std::size_t i, const TypedRecord& typed, const ScreenReading& s, const Outcome& o,
                    bool addresses, Disagreements& out) {
    // The stage is worked out from the screen alone and then held against the engine's; the later
    // checks go by the screen's stage, so they stay meaningful when the engine disagrees.
    const Stage stage = stageOfScreen(s);
    if (stage != o.failedAt) out.add(i, typed, "engine stage", stageName(stage), stageName(o.failedAt));
    // Addresses are compared when the engine failed and the screen showed one; --no-addresses
    // turns this off.
    if (addresses && !o.ok() && s.reportAddress && *s.reportAddress != addressOf(o.failure.step))
        out.add(i, typed, "engine address", *s.reportAddress, addressOf(o.failure.step));
    if (s.resultScreen) {
        // Listed in the order of kFieldNames, so that k picks the same field in the names, the
        // shown texts and these values.
        const double values[7] = {o.inputs.MAOP, o.inputs.D, o.inputs.t, o.inputs.SMYS, o.inputs.F, o.inputs.d, o.inputs.L};
        for (std::size_t k = 0; k < 7; ++k)
            if (!s.shownInputs[k].empty() && s.shownInputs[k] != freeFormat(values[k]))
                out.add(i, typed, std::string("shown ") + kFieldNames[k], s.shownInputs[k], freeFormat(values[k]));
        // The repair line has to appear exactly when the deep prompt did, but this is asked only
        // of screens that got past shownA.
        if (s.repairLine != s.deepPrompt && stage > Stage::shownA)
            out.add(i, typed, "screen repair line", s.deepPrompt ? "true" : "false", s.repairLine ? "true" : "false");
    }
    if (stage == Stage::complete && s.excessLine != s.deepPrompt)
        out.add(i, typed, "screen excess line", s.deepPrompt ? "true" : "false", s.excessLine ? "true" : "false");
}

// A refused field: the prompt said "Redo from start" (after "Overflow" or
// "Type mismatch" when that was the reason). True when the record has one.
bool compareRefusal(std::size_t i, const TypedRecord& typed, const ScreenReading& s, Disagreements& out) {
    // Goes by the first refused field and returns there, which is why exactly one "Redo from
    // start" is expected for the whole record.
    for (const std::string& field : typed) {
        const std::string refused = refusedText(field);
        if (refused.empty()) continue;
        const NumberReading reading = readNumber(refused);
        const bool overflow = reading.outcome == NumberReading::Outcome::overflow;
        const bool mismatch = reading.outcome == NumberReading::Outcome::typeMismatch;
        if (s.redoFromStart != 1) out.add(i, typed, "screen Redo from start", "1", std::to_string(s.redoFromStart));
        if (s.overflowMessage != overflow)
            out.add(i, typed, "screen Overflow before Redo", overflow ? "true" : "false", s.overflowMessage ? "true" : "false");
        if (s.typeMismatchMessage != mismatch)
            out.add(i, typed, "screen Type mismatch before Redo", mismatch ? "true" : "false",
                    s.typeMismatchMessage ? "true" : "false");
        return true;
    }
    // Reached only when no field is refused; a repeated prompt is then itself a disagreement.
    if (s.redoFromStart != 0) out.add(i, typed, "screen Redo from start", "0", std::to_string(s.redoFromStart));
    return false;
}

// The batch's row for a record with a refused field: invalid, the column and
// the text named, nothing assessed.
Row invalidRow(const TypedRecord& typed) {
    Row row;
    // Every output column is filled with an empty text first, so that compareRows finds them all
    // and the batch is held to leaving the assessed columns blank.
    for (const char* c : kOutputColumns) row[c] = "";
    row["status"] = "invalid";
    for (std::size_t k = 0; k < 7; ++k) {
        const std::string refused = refusedText(typed[k]);
        if (refused.empty()) continue;
        // Overflow is the one refusal with its own wording. A refused D of 12x that does not
        // overflow gives: column "D": "12x" is not a number.
        const bool tooLarge = readNumber(refused).outcome == NumberReading::Outcome::overflow;
        row["error"] = std::string("column \"") + kFieldNames[k] + "\": \"" + refused + "\" " +
                       (tooLarge ? "is too large" : "is not a number");
        // Only the first refused field in field order is named, even if a later one is refused
        // too.
        break;
    }
    return row;
}

// Builds the key from calculation, stage and error message, so the summary shows which outcomes
// the random records really reached and how often.
void tally(std::map<std::string, std::size_t>& kinds, const Outcome& o) {
    if (o.ok()) { ++kinds["ok"]; return; }
    ++kinds[std::string(calculationName(calculationOf(o.failedAt))) + " / " + stageName(o.failedAt) + " / " +
            std::string(errorMessage(o.failure.errorNumber))];
}

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv) {
    Options opt = parse(argc, argv);
    setUpArithmetic();
    std::string scratch = opt.scratch;
    if (scratch.empty()) {
        // mkdtemp writes the final name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char dir[] = "/tmp/pipeval-agreement-XXXXXX";
        if (!mkdtemp(dir)) { std::perror("mkdtemp"); return 2; }
        scratch = dir;
    }
    Disagreements out;
    // Holds `out` by reference, so what the batch functions report lands in the same counts as the
    // comparisons made below.
    const Report report = [&](std::size_t i, const std::string& what, const std::string& expected,
                              const std::string& found) { out.add(i, what, expected, found); };
    auto start = std::chrono::steady_clock::now();
    std::vector<TypedRecord> records = generateRecords(opt.records, opt.seed);
    // Must come before both the batch and the interactive run, since each works out the refused
    // fields from these same records.
    refuseSomeFields(records, opt.seed);

    // The batch first: its derived columns are what the operator types for
    // the lists in other units.
    std::vector<Row> batchRows, jsonRows;
    std::vector<DerivedCase> derived;
    std::size_t trimmedFields = 0;
    if (!opt.batch.empty()) {
        batchRows = assessWithBatch(opt.batch, records, scratch, report, trimmedFields);
        jsonRows = assessWithBatchJsonl(opt.batch, records, scratch, report);
        // assessWithBatchJsonl does not compare its own row count, so a short or long output is
        // reported here.
        if (jsonRows.size() != records.size())
            report(0, "jsonl records", std::to_string(records.size()), std::to_string(jsonRows.size()));
        // A quarter as many cases again: 1000 records ask for 250 in other layouts.
        derived = assessDerivedLayouts(opt.batch, opt.records / 4, opt.seed, scratch, report);
    }
    const double batchSeconds = seconds(start);
    // The derived cases go behind the original records. The loop below relies on this: an index
    // under records.size() is an original record, and from there on derived[i - records.size()]
    // belongs to typed[i].
    std::vector<TypedRecord> typed = records;
    for (const DerivedCase& c : derived) typed.push_back(c.typed);
    auto interactiveStart = std::chrono::steady_clock::now();
    std::vector<ScreenReading> screens = typeAtInteractive(opt.interactive, typed, opt.threads, scratch);
    const double interactiveSeconds = seconds(interactiveStart);

    std::map<std::string, std::size_t> kinds;
    std::size_t refusals = 0;
    // Expects one screen reading for each typed record, in the same order.
    for (std::size_t i = 0; i < typed.size(); ++i) {
        std::array<double, 7> v = readValues(typed[i]);
        Outcome o = assess({v[0], v[1], v[2], v[3], v[4], v[5], v[6]});
        tally(kinds, o);
        // ERF is not on the screen: it comes from the engine's Psafe once the
        // screen's text of it agrees (a 17-digit Psafe does not read back
        // from its 16-digit text).
        const bool sameSafe = screens[i].Psafe == o.Psafe.text.str();
        Row screen = rowOfScreen(screens[i], v[0], sameSafe ? o.Psafe.value : readNumber(screens[i].Psafe).value);
        compareRows(i, typed[i], screen, rowOfOutcome(o), "engine", out);
        compareDetails(i, typed[i], screens[i], o, opt.addresses, out);
        // The index test comes first, so derived cases are never checked for refusals.
        const bool refusal = i < records.size() && compareRefusal(i, typed[i], screens[i], out);
        if (refusal) ++refusals;
        // The operator retypes a refused field and gets a result, while the batch calls the record
        // invalid. The screen therefore cannot be the model for such a row, and invalidRow takes
        // its place.
        if (refusal && !opt.batch.empty()) {
            compareRows(i, typed[i], invalidRow(typed[i]), i < batchRows.size() ? batchRows[i] : Row{}, "batch", out);
            compareRows(i, typed[i], invalidRow(typed[i]), i < jsonRows.size() ? jsonRows[i] : Row{}, "batch jsonl", out);
        } else if (i < records.size() && !opt.batch.empty()) {
            compareRows(i, typed[i], screen, i < batchRows.size() ? batchRows[i] : Row{}, "batch", out);
            compareRows(i, typed[i], screen, i < jsonRows.size() ? jsonRows[i] : Row{}, "batch jsonl", out);
        }
        // The layout's name becomes part of the kind, so each layout gets its own three printed
        // lines and its own count.
        if (i >= records.size())
            compareRows(i, typed[i], screen, derived[i - records.size()].batch,
                        "batch (" + derived[i - records.size()].layout + ")", out);
    }

    std::printf("agreement: %zu records in letter columns + %zu in other units and options, seed %llu, "
                "%u session threads; interactive %.1f s, %s\n",
                records.size(), derived.size(), static_cast<unsigned long long>(opt.seed), opt.threads,
                interactiveSeconds, opt.batch.empty() ? "batch not compared" : ("batch " + std::to_string(batchSeconds) + " s").c_str());
    for (const auto& [kind, n] : kinds) std::printf("  %-70s %zu\n", kind.c_str(), n);
    std::map<std::string, std::size_t> layouts;
    for (const DerivedCase& c : derived) ++layouts[c.layout];
    for (const auto& [layout, n] : layouts) std::printf("  records of the %s lists: %zu\n", layout.c_str(), n);
    std::printf("  records with a refused field (invalid in the list, retyped at the prompt): %zu\n", refusals);
    if (trimmedFields)
        std::printf("  note: %zu input fields written back without the spaces around them\n", trimmedFields);
    out.summary();
    std::printf("%s: %zu disagreements\n", out.total() ? "FAILED" : "passed", out.total());
    // After a disagreement the temporary directory stays, with the lists and outputs needed to
    // look into it; a directory named with --scratch is never removed.
    if (opt.scratch.empty() && out.total() == 0) std::system(("rm -rf '" + scratch + "'").c_str());
    return out.total() ? 1 : 0;
}
