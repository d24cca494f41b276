#include "batch/csv_reader.h"

#include <csv.h>

#include <algorithm>
#include <cstring>

namespace pipeval::batch {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// No character is trimmed: a field keeps its spaces, so it is written back as
// it came (its value is read without them).
int isSpace(unsigned char) { return 0; }

}  // namespace

CsvReader::CsvReader(char delimiter, RecordCallback onRecord, std::size_t firstLine, bool dropByteOrderMark)
    : parser_(new csv_parser), onRecord_(std::move(onRecord)), line_(firstLine), started_(!dropByteOrderMark) {
    csv_init(parser_, 0);
    csv_set_delim(parser_, static_cast<unsigned char>(delimiter));
    csv_set_space_func(parser_, isSpace);
}

CsvReader::~CsvReader() {
    csv_free(parser_);
    delete parser_;
}

bool CsvReader::fail(std::string message) {
    failed_ = true;
    error_ = std::move(message);
    return false;
}

void CsvReader::onField(void* data, std::size_t size, void* self) {
    auto& reader = *static_cast<CsvReader*>(self);
    const char* text = static_cast<const char*>(data);
    if (reader.current_.fields.empty()) {
        reader.current_.fields.reserve(reader.width_);  // one allocation for a record like the last
        // The line the record starts on: the line this field ends on, less its own line breaks.
        const auto breaks = static_cast<std::size_t>(std::count(text, text + size, '\n'));
        reader.current_.line = reader.line_ - breaks;
    }
    reader.current_.fields.emplace_back(text == nullptr ? "" : std::string(text, size));
}

void CsvReader::onRecordEnd(int, void* self) {
    auto& reader = *static_cast<CsvReader*>(self);
    InputRecord record = std::move(reader.current_);
    reader.width_ = std::max(reader.width_, record.fields.size());
    reader.current_ = InputRecord{};
    reader.bytesInRecord_ = 0;
    const bool blank = record.fields.empty() || (record.fields.size() == 1 && record.fields[0].empty());
    if (!blank) reader.onRecord_(std::move(record));
}

// One piece that ends at a line feed (or at the end of what was fed): the
// fields completed in it end on line_.
bool CsvReader::parseSegment(std::string_view segment) {
    if (csv_parse(parser_, segment.data(), segment.size(), onField, onRecordEnd, this) != segment.size())
        return fail("line " + std::to_string(line_) + ": " + csv_strerror(csv_error(parser_)));
    bytesInRecord_ += segment.size();
    if (bytesInRecord_ > kMaxRecordBytes)
        return fail("line " + std::to_string(line_) + ": a record longer than " +
                    std::to_string(kMaxRecordBytes) + " bytes (a quote not closed?)");
    return true;
}

bool CsvReader::parse(std::string_view bytes) {
    while (!bytes.empty()) {
        const auto end = bytes.find('\n');
        const std::size_t size = end == std::string_view::npos ? bytes.size() : end + 1;
        if (!parseSegment(bytes.substr(0, size))) return false;
        if (end != std::string_view::npos) ++line_;
        bytes.remove_prefix(size);
    }
    return true;
}

bool CsvReader::feed(std::string_view bytes) {
    if (failed_) return false;
    if (started_) return parse(bytes);
    // Holds the first bytes back until they are known to be, or not to be, a byte-order mark.
    start_.append(bytes);
    if (start_.size() < kByteOrderMark.size() && kByteOrderMark.substr(0, start_.size()) == start_) return true;
    started_ = true;
    std::string_view first = start_;
    if (first.substr(0, kByteOrderMark.size()) == kByteOrderMark) first.remove_prefix(kByteOrderMark.size());
    const bool ok = parse(first);
    start_.clear();
    start_.shrink_to_fit();
    return ok;
}

bool CsvReader::finish() {
    if (failed_) return false;
    if (!started_) {
        started_ = true;
        std::string_view first = start_;
        if (first.substr(0, kByteOrderMark.size()) == kByteOrderMark) first.remove_prefix(kByteOrderMark.size());
        if (!parse(first)) return false;
    }
    if (csv_fini(parser_, onField, onRecordEnd, this) != 0)
        return fail("line " + std::to_string(line_) + ": " + csv_strerror(csv_error(parser_)));
    return true;
}

}  // namespace pipeval::batch
