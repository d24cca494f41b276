#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "report/dig_list.h"

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

namespace pipeval::report {

// The rows of a run of records as the sheet's XML, made on any thread
// (XlsxWriter::appendRow) and added in input order (XlsxWriter::addRows):
// the XML the library writes for the same cells, with holes where the row
// numbers and the cells' styles go, filled once the rows' place and the
// formats are known.
struct SheetRows {
    struct Hole {
        std::uint32_t at;     // where in xml
        std::uint32_t value;  // the record's index (a row number) or the format's (a style)
        bool style;
    };
    // A cell format, by the text that makes it: a verdict's, or a number format.
    struct Format {
        bool verdict = false;
        std::string key;
        bool operator==(const Format&) const = default;
    };
    struct Record {
        std::uint32_t hole = 0;  // where its row starts in holes and xml
        std::uint32_t at = 0;
        std::uint32_t columns = 0;  // 1 + the last column the sheet's dimension counts it in; 0: none
        std::uint32_t widths = 0;   // where its fields' widths start in `widths`
    };
    std::string xml;
    std::vector<Hole> holes;
    std::vector<std::uint32_t> widths;  // each record's fields, in characters (0: empty), for the columns' widths
    std::vector<Format> formats;  // in the order the rows first use them
    std::vector<Record> records;
    std::vector<std::uint32_t> lastFormat;  // by column: the last format its cells used, a quick look-up

    void clear();
    // The rows as bytes and back (a piece's block carries them from the worker to the writer).
    void encode(std::string& bytes) const;
    bool decode(std::string_view bytes);
};

// The batch output as a spreadsheet: a sheet of every output record, with
// number cells that show the CSV's digits (a text of more than the 15
// significant digits a spreadsheet holds stays a text cell, exact), columns
// as wide as their header and content, a frozen header, an autofilter and
// coloured verdicts and actions; then a sheet with the dig list. Rows go out
// as they come (constant memory); the workbook is assembled on close(). The
// library writes the workbook; the rows of addRows and of the dig list are
// made as it makes them, compressed on many threads, and put into its sheets
// once it has closed the file (addRecord writes through the library alone: a
// writer takes its records one way or the other).
class XlsxWriter {
public:
    // numeric[i]: column i holds numbers (a text that is not one stays text).
    // coloured[i]: column i is a verdict or an action ("safe", "reduce",
    // "repair", or "true" for a depth above 80 %), its cells coloured.
    // jobs: the threads the rows are compressed on (0: every core).
    XlsxWriter(const std::string& path, std::vector<std::string> header, std::vector<bool> numeric,
               std::vector<bool> coloured, unsigned jobs = 0);
    ~XlsxWriter();
    XlsxWriter(const XlsxWriter&) = delete;
    XlsxWriter& operator=(const XlsxWriter&) = delete;

    // probability[i]: column i holds probabilities, printed "6.04e-05" below
    // 0.001: that form is a number too (a lowercase exponent stays text
    // elsewhere, as it always has). Before the first record.
    void setProbabilityColumns(std::vector<bool> probability);

    void addRecord(std::span<const std::string> fields);
    // The row of one record's fields, as addRecord writes it, appended to
    // `rows`: on any thread, at the same time as other calls of appendRow.
    void appendRow(SheetRows& rows, std::span<const std::string> fields) const;
    // The rows appendRow made, after those added so far. Their XML is
    // completed and compressed on other threads as the run goes, and put in
    // the file by close().
    void addRows(const SheetRows& rows);
    // Writes the dig sheet and the file; false (with the library's message) when that fails.
    bool close(const DigCollector& dig, std::string& error);
    // Writes a second sheet named `sheet` of rows with the first sheet's
    // columns (in place of the dig sheet), and the file.
    bool close(const char* sheet, const std::vector<std::vector<std::string>>& rows, std::string& error);

private:
    struct Layout {  // what a sheet's columns are and how wide they have to be
        std::vector<bool> numeric, coloured, probability;
        std::vector<double> widths;  // in characters
    };
    class RowSpool;
    struct Spooled;
    void startSheet();
    void writeSheet(const char* name, const std::vector<std::string>& header, Layout& layout,
                    std::span<const std::vector<std::string>> lines);
    bool closeBook(std::string& error);
    void writeHeader(lxw_worksheet* sheet, const std::vector<std::string>& header, Layout& layout);
    void writeRow(lxw_worksheet* sheet, std::uint32_t row, std::span<const std::string> fields, Layout& layout);
    void appendRow(const Layout& layout, SheetRows& rows, std::span<const std::string> fields) const;
    std::vector<std::uint32_t> stylesOf(const SheetRows& rows);
    void addRowsTo(Spooled& sheet, Layout& layout, const SheetRows& rows, const std::vector<std::uint32_t>& styles,
                   std::size_t first, std::size_t end, std::uint32_t row);
    void finishSheet(lxw_worksheet* sheet, std::uint32_t rows, const Layout& layout);
    lxw_format* verdictFormat(const std::string& verdict);
    bool spliceRows(std::string& error);
    lxw_format* numberFormat(const std::string& pattern);

    lxw_workbook* book_ = nullptr;
    lxw_worksheet* sheet_ = nullptr;
    std::uint32_t row_ = 0;
    int sheets_ = 0;
    std::vector<std::string> header_;
    Layout records_;
    lxw_format* headerFormat_ = nullptr;
    std::map<std::string, lxw_format*> verdictFormats_;
    std::map<std::string, lxw_format*> numberFormats_;
    std::vector<std::string> columnNames_;  // "A", "B", ...
    std::string path_;
    std::unique_ptr<RowSpool> spool_;
    std::vector<std::unique_ptr<Spooled>> spooled_;  // the sheets whose rows went apart, in order
};

// The spreadsheet number format that shows a number as this text shows it:
// "1440" -> "0", "0.2020" -> "0.0000", ".72" -> "#.00", "1.5E-07" -> "0.0E+00".
// Empty when no number format shows the text as it stands: it stays text.
// With `lowercaseExponent` also "6.04e-05" -> "0.00e+00".
std::string numberFormatOf(std::string_view text, bool lowercaseExponent = false);

// The columns that hold probabilities (POE_80, POE_MAOP, ...): by their names.
bool isProbabilityColumn(std::string_view name);

// The significant digits of a number's text: "0.2020" 4, "1440" 4, ".3740157480314961" 16.
int significantDigits(std::string_view text);
constexpr int kSpreadsheetDigits = 15;  // what a spreadsheet keeps of a number

}  // namespace pipeval::report
