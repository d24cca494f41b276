/*
 * Turns pieces of input into records: feed passes bytes through mark_ to tokenizer_, which calls
 * back field and recordEnd to fill current_ and hand it to onRecord_. The first fault sets
 * failed_, and later calls return false without reading.
 */
#include "batch/csv_reader.h"

#include <algorithm>

namespace pipeval::batch {

CsvReader::CsvReader(char delimiter, RecordCallback onRecord, std::size_t firstLine, bool dropByteOrderMark)
    : tokenizer_(delimiter, firstLine), mark_(dropByteOrderMark), onRecord_(std::move(onRecord)) {}

bool CsvReader::fail(std::string message) {
    failed_ = true;
    error_ = std::move(message);
    return false;
}

void CsvReader::field(std::string_view text) {
    if (current_.fields.empty()) {
        current_.fields.reserve(width_);  // one allocation for a record like the last
        current_.line = tokenizer_.recordLine();
    }
    current_.fields.emplace_back(text);
}

void CsvReader::recordEnd() {
    InputRecord record = std::move(current_);
    width_ = std::max(width_, record.fields.size());
    current_ = InputRecord{};
    // Exact even in mid-piece: for "a,b\nc" this is 4, and parse then sees 5 - 4 = 1 byte of open
    // record.
    recordStart_ = tokenizer_.consumed();
    // A line holding only "" gives one empty field and is dropped too.
    const bool blank = record.fields.empty() || (record.fields.size() == 1 && record.fields[0].empty());
    if (!blank) onRecord_(std::move(record));
}

bool CsvReader::parse(std::string_view bytes) {
    tokenizer_.feed(bytes, *this);
    if (!tokenizer_.betweenRecords() && tokenizer_.consumed() - recordStart_ > csv::kMaxRecordBytes) {
        const bool open = tokenizer_.insideQuotes();
        return fail(csv::overlongRecord(tokenizer_.recordLine(),
                                        open ? std::optional<std::size_t>(tokenizer_.quoteLine()) : std::nullopt));
    }
    return true;
}

bool CsvReader::feed(std::string_view bytes) {
    if (failed_) return false;
    return parse(mark_.pass(bytes));
}

bool CsvReader::finish() {
    if (failed_) return false;
    if (!parse(mark_.end())) return false;
    // Must precede tokenizer_.finish, which would end the open field and deliver the cut-off
    // record.
    if (tokenizer_.insideQuotes()) return fail(csv::unclosedQuote(tokenizer_.quoteLine()));
    tokenizer_.finish(*this);
    return true;
}

}  // namespace pipeval::batch
