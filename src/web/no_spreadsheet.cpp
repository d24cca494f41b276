// The browser build has no spreadsheet writer (libxlsxwriter is a native
// library): --format xlsx fails with a clear message there, nothing else changes.
#include "report/xlsx_writer.h"

namespace pipeval::report {

class XlsxWriter::RowSpool {};
struct XlsxWriter::Spooled {};

void SheetRows::clear() {}
void SheetRows::encode(std::string&) const {}
bool SheetRows::decode(std::string_view) { return false; }

XlsxWriter::XlsxWriter(const std::string&, std::vector<std::string>, std::vector<bool>, std::vector<bool>, unsigned) {}
XlsxWriter::~XlsxWriter() = default;
void XlsxWriter::setProbabilityColumns(std::vector<bool>) {}
void XlsxWriter::addRecord(std::span<const std::string>) {}
void XlsxWriter::appendRow(SheetRows&, std::span<const std::string>) const {}
void XlsxWriter::addRows(const SheetRows&) {}
bool XlsxWriter::close(const DigCollector&, std::string& error) {
    error = "the spreadsheet cannot be written in the browser: choose CSV or JSONL";
    return false;
}
bool XlsxWriter::close(const char*, const std::vector<std::vector<std::string>>&, std::string& error) {
    return close(DigCollector{}, error);
}

}  // namespace pipeval::report
