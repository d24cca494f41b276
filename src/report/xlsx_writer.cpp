#include "report/xlsx_writer.h"

#include <xlsxwriter.h>

#include <cctype>
#include <cmath>

#include "numeric/number_reader.h"
#include "report/text.h"

namespace pipeval::report {

namespace {

constexpr std::uint32_t kMaxRows = 1048576;  // rows of a sheet, the header included

// Fill colours of the verdict cells (light tints of the charts' colours).
std::uint32_t verdictFill(std::string_view verdict) {
    if (verdict.find("reduce") != std::string_view::npos) return 0xF6D3BD;
    if (verdict == "true") return 0xEFD3E5;  // depth above 80 % of the wall
    if (verdict.find("safe") != std::string_view::npos) return 0xC6DDF0;
    if (verdict == "false") return 0xFFFFFF;
    return 0xF2F2B0;  // run-time error, invalid
}

}  // namespace

XlsxWriter::XlsxWriter(const std::string& path, std::vector<std::string> header, std::vector<bool> numeric,
                       std::vector<bool> coloured)
    : header_(std::move(header)), numeric_(std::move(numeric)), coloured_(std::move(coloured)) {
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

void XlsxWriter::startSheet() {
    std::string name = sheets_ == 0 ? "assessed" : "assessed " + std::to_string(sheets_ + 1);
    sheet_ = workbook_add_worksheet(book_, name.c_str());
    ++sheets_;
    worksheet_freeze_panes(sheet_, 1, 0);
    for (std::size_t c = 0; c < header_.size(); ++c)
        worksheet_write_string(sheet_, 0, lxw_col_t(c), validUtf8(header_[c]).c_str(), headerFormat_);
    row_ = 1;
}

lxw_format* XlsxWriter::numberFormat(const std::string& pattern) {
    auto it = numberFormats_.find(pattern);
    if (it != numberFormats_.end()) return it->second;
    lxw_format* f = workbook_add_format(book_);
    format_set_num_format(f, pattern.c_str());
    return numberFormats_[pattern] = f;
}

void XlsxWriter::writeRow(lxw_worksheet* sheet, std::uint32_t row, std::span<const std::string> fields) {
    for (std::size_t c = 0; c < fields.size(); ++c) {
        const std::string& text = fields[c];
        if (text.empty()) continue;
        lxw_col_t col = lxw_col_t(c);
        if (c < coloured_.size() && coloured_[c]) {
            lxw_format*& f = verdictFormats_[text];
            if (!f) {
                f = workbook_add_format(book_);
                format_set_bg_color(f, verdictFill(text));
            }
            worksheet_write_string(sheet, row, col, validUtf8(text).c_str(), f);
            continue;
        }
        if (c < numeric_.size() && numeric_[c]) {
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

void XlsxWriter::finishSheet(lxw_worksheet* sheet, std::uint32_t rows, std::size_t columns) {
    if (columns == 0) return;
    worksheet_autofilter(sheet, 0, 0, rows > 1 ? rows - 1 : 1, lxw_col_t(columns - 1));
}

void XlsxWriter::addRecord(std::span<const std::string> fields) {
    if (!book_) return;
    if (row_ == kMaxRows) {
        finishSheet(sheet_, row_, header_.size());
        startSheet();
    }
    writeRow(sheet_, row_++, fields);
}

bool XlsxWriter::close(const std::vector<ReportCollector::DigRow>& dig,
                       const std::vector<ReportCollector::DigRow>& errors, std::string& error, const char* secondSheet) {
    if (!book_) {
        error = "cannot create the workbook";
        return false;
    }
    finishSheet(sheet_, row_, header_.size());
    lxw_worksheet* digSheet = workbook_add_worksheet(book_, secondSheet);
    worksheet_freeze_panes(digSheet, 1, 0);
    for (std::size_t c = 0; c < header_.size(); ++c)
        worksheet_write_string(digSheet, 0, lxw_col_t(c), validUtf8(header_[c]).c_str(), headerFormat_);
    std::uint32_t row = 1;
    for (const auto* list : {&dig, &errors})
        for (const auto& r : *list)
            if (row < kMaxRows) writeRow(digSheet, row++, r.fields);
    finishSheet(digSheet, row, header_.size());
    lxw_error result = workbook_close(book_);
    book_ = nullptr;
    if (result != LXW_NO_ERROR) {
        error = lxw_strerror(result);
        return false;
    }
    return true;
}

}  // namespace pipeval::report
