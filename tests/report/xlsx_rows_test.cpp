// The spreadsheet's rows made apart from the library (on the workers, then
// compressed on many threads and put into the library's package) against the
// same rows written through the library: every part of the two workbooks the
// same, byte for byte.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "batch/columns.h"
#include "batch/record.h"
#include "engine/arithmetic_setup.h"
#include "report/dig_list.h"
#include "report/xlsx_writer.h"
#include "report/zip_file.h"

namespace pipeval::report {
namespace {

namespace fs = std::filesystem;
using Row = std::vector<std::string>;

const Row kHeader = {"Comment", "WT [in]", "Depth [in]", "verdict", "note", "L [in]", ""};
const std::vector<bool> kNumeric = {false, true, true, false, false, true, true};
const std::vector<bool> kColoured = {false, false, false, true, false, false, false};

std::vector<Row> trickyRows() {
    return {
        {"a&b<c>d\"e'f", "1440", "0.2020", "reduce", " lead", ".72", "1.5E-07"},
        {"x\x01y\x1fz\x7f", "-3", "abc", "safe", "trail ", "007", "+5"},
        {"", "", "", "", "", "", ""},  // no cell: no row, though it takes a row
        {"new\nline\r", "1e3", "99999999999999999", "true", "\t", "0", "-0.000"},
        {std::string(40000, 'x'), "12", "", "false", "\xC3\xA9 \xC3\xBC", "5E+300", "0.1"},  // too long a text
        {"\xFF\xFE not UTF-8", "", "4", "reduce", "", "1.797693134862316E+308", "_x0041_"},
        {"wider", "1", "2", "", "", "3", "4", "beyond the header"},
        {"", "", "", "", std::string(32768, 'y'), "", ""},  // counted in the dimension alone
        {"", "", "", "", "", "", ""},
    };
}

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The parts of a workbook, inflated, but the date it was made.
std::map<std::string, std::string> partsOf(const std::string& path) {
    const std::string bytes = slurp(path);
    std::vector<ZipEntry> entries;
    std::string error;
    EXPECT_TRUE(readZipEntries(bytes, entries, error)) << path << ": " << error;
    std::map<std::string, std::string> parts;
    for (const ZipEntry& e : entries) {
        if (e.name == "docProps/core.xml") continue;
        EXPECT_TRUE(inflateEntry(bytes, e, parts[e.name])) << e.name;  // its CRC checked too
    }
    return parts;
}

class XlsxRowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::path(::testing::TempDir()) / ("pipeval_xlsx_rows_" + std::to_string(getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    fs::path dir_;
};

TEST_F(XlsxRowsTest, RowsMadeApartAreTheRowsTheLibraryWrites) {
    std::vector<Row> rows;
    for (int copy = 0; copy < 300; ++copy)
        for (Row r : trickyRows()) {
            if (copy % 7 == 3 && !r[1].empty()) r[1] += "5";  // formats that first come later
            rows.push_back(std::move(r));
        }
    // A dig list of a few anomalies (its sheet is made the same way in both).
    setUpArithmetic();
    batch::BatchOptions options;
    options.pipeWide[0] = "1000";
    options.pipeWide[1] = "24";
    options.pipeWide[3] = "52000";
    options.pipeWide[4] = ".72";
    const batch::HeaderMatch match = batch::matchHeader({"Feature ID", "WT [in]", "d", "L"}, options);
    ASSERT_TRUE(match.errors.empty());
    DigCollector dig;
    dig.begin(match.map, options);
    for (std::size_t i = 0; i < 40; ++i)
        dig.add(batch::assessRecord({{"F" + std::to_string(i), ".375", "." + std::to_string(10 + i % 20), "40"}, i + 2},
                                    match.map, options, std::nullopt));
    dig.finish();

    const std::string reference = path("library.xlsx");
    {
        XlsxWriter writer(reference, kHeader, kNumeric, kColoured);
        for (const Row& r : rows) writer.addRecord(r);
        std::string error;
        ASSERT_TRUE(writer.close(dig, error)) << error;
    }
    const auto expected = partsOf(reference);
    ASSERT_TRUE(expected.count("xl/worksheets/sheet1.xml"));

    for (unsigned jobs : {1u, 4u}) {
        SCOPED_TRACE("jobs " + std::to_string(jobs));
        const std::string apart = path("apart" + std::to_string(jobs) + ".xlsx");
        {
            XlsxWriter writer(apart, kHeader, kNumeric, kColoured, jobs);
            // In runs of different lengths, each through the bytes that carry it from a worker.
            for (std::size_t first = 0, n = 1; first < rows.size(); first += n, n = n * 3 % 257 + 1) {
                SheetRows made;
                for (std::size_t i = first; i < std::min(rows.size(), first + n); ++i) writer.appendRow(made, rows[i]);
                std::string bytes;
                made.encode(bytes);
                SheetRows carried;
                ASSERT_TRUE(carried.decode(bytes));
                writer.addRows(carried);
            }
            std::string error;
            ASSERT_TRUE(writer.close(dig, error)) << error;
        }
        const auto parts = partsOf(apart);
        ASSERT_EQ(parts.size(), expected.size());
        for (const auto& [name, bytes] : expected) {
            ASSERT_TRUE(parts.count(name)) << name;
            EXPECT_TRUE(parts.at(name) == bytes) << name << ": " << parts.at(name).size() << " bytes against "
                                                 << bytes.size();
        }
    }
}

}  // namespace
}  // namespace pipeval::report
