#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "batch/csv/dialect.h"
#include "batch/csv/tokenizer.h"
#include "batch/record.h"

namespace pipeval::batch {

// A streaming reader of the CSV of csv/dialect.h: feed it bytes in pieces of
// any size; each complete record goes to the callback with the line it
// starts on. A byte-order mark at the start is dropped, blank lines are
// skipped; a record longer than csv::kMaxRecordBytes, and a quote still open
// at the end of the input, are faults.
class CsvReader : private csv::TokenHandler {
public:
    using RecordCallback = std::function<void(InputRecord&&)>;

    // `firstLine`: the line the bytes start on; `dropByteOrderMark`: false
    // for a piece after the start of the input.
    CsvReader(char delimiter, RecordCallback onRecord, std::size_t firstLine = 1, bool dropByteOrderMark = true);
    CsvReader(const CsvReader&) = delete;
    CsvReader& operator=(const CsvReader&) = delete;

    // False on a fault (error() says which); nothing more is read after one.
    bool feed(std::string_view bytes);
    bool finish();  // the end of the input
    const std::string& error() const { return error_; }

private:
    void field(std::string_view text) override;
    void recordEnd() override;
    bool parse(std::string_view bytes);
    bool fail(std::string message);

    csv::Tokenizer tokenizer_;
    csv::ByteOrderMark mark_;
    RecordCallback onRecord_;
    InputRecord current_;
    std::size_t recordStart_ = 0;  // bytes consumed when the last record ended
    std::size_t width_ = 8;        // fields of the widest record so far
    bool failed_ = false;
    std::string error_;
};

}  // namespace pipeval::batch
