// The way from CSV bytes to output records: the reader, the header matching,
// the record step and the output, on any bytes.
//
// Input bytes: the first selects the delimiter (, ; tab), the decimal comma
// and the carried wall; the second the size of the pieces the rest is fed in.
// Checks: the pieces do not change the records or their line numbers, nor
// does cutting the input where records end and parsing each piece apart; line
// numbers do not fall; every output record has as many fields as the output header;
// an invalid or skipped record says why; every assessed value's text reads
// back to the value; and the CSV written reads back to the same fields.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "batch/csv_reader.h"
#include "batch/output.h"
#include "batch/record_splitter.h"
#include "batch/record.h"
#include "batch/shortest_text.h"
#include "engine/arithmetic_setup.h"
#include "fuzz/fuzz_check.h"
#include "numeric/number_reader.h"

namespace {

using namespace pipeval;
using namespace pipeval::batch;

struct Parsed {
    std::vector<InputRecord> records;
    bool ok = true;
};

Parsed parse(std::string_view text, char delimiter, std::size_t piece) {
    Parsed p;
    CsvReader reader(delimiter, [&](InputRecord&& r) { p.records.push_back(std::move(r)); });
    for (std::size_t i = 0; i < text.size() && p.ok; i += piece) p.ok = reader.feed(text.substr(i, piece));
    if (p.ok) p.ok = reader.finish();
    return p;
}

// The input cut where the splitter says records end, each piece parsed on its own.
Parsed parseSplit(std::string_view text, char delimiter, std::size_t block) {
    Parsed p;
    RecordSplitter splitter(delimiter);
    auto parsePiece = [&](const std::string& piece, std::size_t line) {
        CsvReader reader(delimiter, [&](InputRecord&& r) { p.records.push_back(std::move(r)); }, line, false);
        if (p.ok) p.ok = reader.feed(piece) && reader.finish();
    };
    std::size_t line = 0;
    for (std::size_t i = 0; i < text.size(); i += block) {
        splitter.add(text.substr(i, block));
        const std::string piece = splitter.take(line);
        if (!piece.empty()) parsePiece(piece, line);
    }
    const std::string rest = splitter.takeRest(line);
    if (!rest.empty()) parsePiece(rest, line);
    return p;
}

BatchOptions optionsOf(std::uint8_t selector) {
    BatchOptions o;
    const char delimiters[] = {',', ';', '\t', ','};
    o.delimiter = delimiters[selector & 3];
    o.decimalComma = (selector & 4) != 0 && o.delimiter != ',';
    o.carryWall = (selector & 8) == 0;
    if ((selector & 16) != 0) o.lengthUnit = LengthUnit::mm;
    if ((selector & 32) != 0) o.pressureUnit = PressureUnit::bar;
    o.pipeWide = {"1000", "24", ".375", "52000", ".72", std::nullopt, std::nullopt};
    return o;
}

void checkSameRecords(const Parsed& whole, const Parsed& pieces) {
    FUZZ_CHECK(whole.ok == pieces.ok, "whole %d, pieces %d", whole.ok, pieces.ok);
    if (!whole.ok) return;
    FUZZ_CHECK(whole.records.size() == pieces.records.size(), "%zu records whole, %zu in pieces",
               whole.records.size(), pieces.records.size());
    std::size_t line = 0;
    for (std::size_t i = 0; i < whole.records.size(); ++i) {
        FUZZ_CHECK(whole.records[i].fields == pieces.records[i].fields, "record %zu differs in pieces", i);
        FUZZ_CHECK(whole.records[i].line == pieces.records[i].line, "record %zu: line %zu whole, %zu in pieces", i,
                   whole.records[i].line, pieces.records[i].line);
        // Lines are counted by LF: after a lone CR the next record starts on the same line.
        FUZZ_CHECK(whole.records[i].line >= line && whole.records[i].line >= 1,
                   "record %zu starts on line %zu after line %zu", i, whole.records[i].line, line);
        line = whole.records[i].line;
    }
}

void checkValuesReadBack(const AssessedRecord& r) {
    const double values[] = {r.inputs.MAOP, r.inputs.D, r.inputs.t, r.inputs.SMYS, r.inputs.F, r.inputs.d, r.inputs.L};
    for (std::size_t i = 0; i < kQuantityCount; ++i) {
        if (!r.known[i]) continue;
        const NumberReading back = readNumber(shortestText(values[i]));
        FUZZ_CHECK(back.outcome == NumberReading::Outcome::accepted && back.value == values[i],
                   "%s = %.17g does not read back", letterOf(kQuantities[i]), values[i]);
    }
}

void checkOutput(const std::vector<InputRecord>& records, const BatchOptions& options) {
    const HeaderMatch match = matchHeader(records[0].fields, options);
    if (!match.errors.empty()) return;
    const std::vector<std::string> names = outputColumnNames(match.map, options);
    std::string written;
    appendCsvLine(written, names, options.delimiter);
    std::vector<std::vector<std::string>> expected{names};
    std::optional<double> carried;
    for (std::size_t i = 1; i < records.size(); ++i) {
        const std::optional<double> before = carried;
        carried = carriedWallAfter(records[i], match.map, options, carried);
        const AssessedRecord r = assessRecord(records[i], match.map, options, before);
        FUZZ_CHECK(r.status == RecordStatus::ok || !r.reason.empty(), "record %zu: status %s without a reason", i,
                   statusName(r.status));
        if (r.assessed()) {
            for (bool known : r.known) FUZZ_CHECK(known, "record %zu assessed with a value missing", i);
            checkValuesReadBack(r);
        }
        std::vector<std::string> fields = outputFields(r, match.map, options);
        FUZZ_CHECK(fields.size() == names.size(), "record %zu: %zu fields, %zu names", i, fields.size(), names.size());
        appendCsvLine(written, fields, options.delimiter);
        expected.push_back(std::move(fields));
    }
    const Parsed back = parse(written, options.delimiter, written.size() + 1);
    FUZZ_CHECK(back.ok, "the output does not read back");
    FUZZ_CHECK(back.records.size() == expected.size(), "%zu records written, %zu read back", expected.size(),
               back.records.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        FUZZ_CHECK(back.records[i].fields == expected[i], "output record %zu reads back otherwise", i);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = (setUpArithmetic(), true);
    (void)ready;
    if (size < 2) return 0;
    const BatchOptions options = optionsOf(data[0]);
    const std::size_t piece = 1 + data[1] % 64;
    const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);
    const Parsed whole = parse(text, options.delimiter, text.size() + 1);
    checkSameRecords(whole, parse(text, options.delimiter, piece));
    checkSameRecords(whole, parseSplit(text, options.delimiter, piece));
    if (whole.ok && !whole.records.empty()) checkOutput(whole.records, options);
    return 0;
}
