#include "report/xlsx_writer.h"

#include <xlsxwriter.h>

#include <cctype>
#include <cmath>

#include "numeric/number_reader.h"
#include "report/text.h"

namespace pipeval::report {

namespace {

constexpr std::uint32_t kMaxRows = 1048576;  // rows of a sheet, the header included
constexpr double kMaxWidth = 48;  // characters: a longer text is cut at the next cell's edge
constexpr double kMinWidth = 4;

// Fill colours of the verdict cells (light tints of the charts' colours).
std::uint32_t verdictFill(std::string_view verdict) {
    if (verdict.find("reduce") != std::string_view::npos) return 0xF6D3BD;
    if (verdict == "true" || verdict == "repair") return 0xEFD3E5;  // depth above 80 % of the wall
    if (verdict.find("safe") != std::string_view::npos) return 0xC6DDF0;
    if (verdict == "false") return 0xFFFFFF;
    return 0xF2F2B0;  // run-time error, invalid
}

}  // namespace

XlsxWriter::XlsxWriter(const std::string& path, std::vector<std::string> header, std::vector<bool> numeric,
                       std::vector<bool> coloured)
    : header_(std::move(header)) {
    records_.numeric = std::move(numeric);
    records_.coloured = std::move(coloured);
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.use_zip64 = LXW_TRUE;
    book_ = workbook_new_opt(path.c_str(), &options);
    if (!book_) return;
    headerFormat_ = workbook_add_format(book_);
    format_set_bold(headerFormat_);
    format_set_bg_color(headerFormat_, 0xE8E8E8);
    startSheet();
}

XlsxWriter::~XlsxWriter() {
    if (book_) {
        // Closed without close(): write nothing the caller did not ask for.
        lxw_workbook_free(book_);
    }
}

// The width a text takes in a column, in characters of the default font:
// a UTF-8 sequence is one character.
double textWidth(std::string_view text) {
    double n = 0;
    for (char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

void XlsxWriter::startSheet() {
    std::string name = sheets_ == 0 ? "assessed" : "assessed " + std::to_string(sheets_ + 1);
    sheet_ = workbook_add_worksheet(book_, name.c_str());
    ++sheets_;
    writeHeader(sheet_, header_, records_);
    row_ = 1;
}

void XlsxWriter::writeHeader(lxw_worksheet* sheet, const std::vector<std::string>& header, Layout& layout) {
    worksheet_freeze_panes(sheet, 1, 0);
    layout.widths.assign(header.size(), kMinWidth);
    for (std::size_t c = 0; c < header.size(); ++c) {
        worksheet_write_string(sheet, 0, lxw_col_t(c), validUtf8(header[c]).c_str(), headerFormat_);
        // Bold, and the autofilter's button beside it.
        layout.widths[c] = std::max(layout.widths[c], textWidth(header[c]) * 1.1 + 3);
    }
}

lxw_format* XlsxWriter::numberFormat(const std::string& pattern) {
    auto it = numberFormats_.find(pattern);
    if (it != numberFormats_.end()) return it->second;
    lxw_format* f = workbook_add_format(book_);
    format_set_num_format(f, pattern.c_str());
    return numberFormats_[pattern] = f;
}

void XlsxWriter::writeRow(lxw_worksheet* sheet, std::uint32_t row, std::span<const std::string> fields,
                          Layout& layout) {
    for (std::size_t c = 0; c < fields.size(); ++c) {
        const std::string& text = fields[c];
        if (text.empty()) continue;
        lxw_col_t col = lxw_col_t(c);
        if (c < layout.widths.size()) layout.widths[c] = std::max(layout.widths[c], textWidth(text) + 1.5);
        if (c < layout.coloured.size() && layout.coloured[c]) {
            lxw_format*& f = verdictFormats_[text];
            if (!f) {
                f = workbook_add_format(book_);
                format_set_bg_color(f, verdictFill(text));
            }
            worksheet_write_string(sheet, row, col, validUtf8(text).c_str(), f);
            continue;
        }
        // A number of more digits than the spreadsheet keeps stays the exact text.
        if (c < layout.numeric.size() && layout.numeric[c] && significantDigits(text) <= kSpreadsheetDigits) {
            std::string pattern = numberFormatOf(text);
            NumberReading reading = readNumber(text);
            if (!pattern.empty() && reading.outcome == NumberReading::Outcome::accepted) {
                worksheet_write_number(sheet, row, col, reading.value, numberFormat(pattern));
                continue;
            }
        }
        worksheet_write_string(sheet, row, col, validUtf8(text).c_str(), nullptr);
    }
}

void XlsxWriter::finishSheet(lxw_worksheet* sheet, std::uint32_t rows, const Layout& layout) {
    const std::size_t columns = layout.widths.size();
    if (columns == 0) return;
    for (std::size_t c = 0; c < columns; ++c)
        worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), std::min(layout.widths[c], kMaxWidth), nullptr);
    worksheet_autofilter(sheet, 0, 0, rows > 1 ? rows - 1 : 1, lxw_col_t(columns - 1));
}

void XlsxWriter::addRecord(std::span<const std::string> fields) {
    if (!book_) return;
    if (row_ == kMaxRows) {
        finishSheet(sheet_, row_, records_);
        startSheet();
    }
    writeRow(sheet_, row_++, fields, records_);
}

bool XlsxWriter::close(const DigCollector& dig, std::string& error) {
    if (!book_) {
        error = "cannot create the workbook";
        return false;
    }
    finishSheet(sheet_, row_, records_);
    lxw_worksheet* digSheet = workbook_add_worksheet(book_, "dig list");
    const std::vector<std::string> digHeader = digListHeader(dig.context());
    Layout layout;
    layout.numeric = digListNumbers();
    layout.numeric.resize(digHeader.size());
    layout.coloured.assign(digHeader.size(), false);
    if (kDigActionColumn < digHeader.size()) layout.coloured[kDigActionColumn] = true;
    writeHeader(digSheet, digHeader, layout);
    std::uint32_t row = 1;
    forEachDigLine(dig, [&](DigLine&& line) {
        if (row < kMaxRows) writeRow(digSheet, row++, line.cells, layout);
    });
    finishSheet(digSheet, row, layout);
    lxw_error result = workbook_close(book_);
    book_ = nullptr;
    if (result != LXW_NO_ERROR) {
        error = lxw_strerror(result);
        return false;
    }
    return true;
}

}  // namespace pipeval::report
