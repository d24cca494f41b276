#pragma once
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "report/dig_list.h"

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

namespace pipeval::report {

// The batch output as a spreadsheet: a sheet of every output record, with
// number cells that show the CSV's digits (a text of more than the 15
// significant digits a spreadsheet holds stays a text cell, exact), columns
// as wide as their header and content, a frozen header, an autofilter and
// coloured verdicts and actions; then a sheet with the dig list. Rows go out
// as they come (constant memory); the workbook is assembled on close().
class XlsxWriter {
public:
    // numeric[i]: column i holds numbers (a text that is not one stays text).
    // coloured[i]: column i is a verdict or an action ("safe", "reduce",
    // "repair", or "true" for a depth above 80 %), its cells coloured.
    XlsxWriter(const std::string& path, std::vector<std::string> header, std::vector<bool> numeric,
               std::vector<bool> coloured);
    ~XlsxWriter();
    XlsxWriter(const XlsxWriter&) = delete;
    XlsxWriter& operator=(const XlsxWriter&) = delete;

    void addRecord(std::span<const std::string> fields);
    // Writes the dig sheet and the file; false (with the library's message) when that fails.
    bool close(const DigCollector& dig, std::string& error);

private:
    struct Layout {  // what a sheet's columns are and how wide they have to be
        std::vector<bool> numeric, coloured;
        std::vector<double> widths;  // in characters
    };
    void startSheet();
    void writeHeader(lxw_worksheet* sheet, const std::vector<std::string>& header, Layout& layout);
    void writeRow(lxw_worksheet* sheet, std::uint32_t row, std::span<const std::string> fields, Layout& layout);
    void finishSheet(lxw_worksheet* sheet, std::uint32_t rows, const Layout& layout);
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
};

// The spreadsheet number format that shows a number as this text shows it:
// "1440" -> "0", "0.2020" -> "0.0000", ".72" -> "#.00", "1.5E-07" -> "0.0E+00".
// Empty when no number format shows the text as it stands: it stays text.
std::string numberFormatOf(std::string_view text);

// The significant digits of a number's text: "0.2020" 4, "1440" 4, ".3740157480314961" 16.
int significantDigits(std::string_view text);
constexpr int kSpreadsheetDigits = 15;  // what a spreadsheet keeps of a number

}  // namespace pipeval::report
