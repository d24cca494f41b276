#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "batch/record.h"

struct csv_parser;

namespace pipeval::batch {

// A streaming RFC 4180 reader (libcsv): feed it bytes in pieces of any size;
// each complete record goes to the callback with the line it starts on.
// A UTF-8 byte-order mark at the start is dropped, LF and CRLF both end a
// record, blank lines are skipped.
class CsvReader {
public:
    using RecordCallback = std::function<void(InputRecord&&)>;
    // The largest record accepted, so that an unclosed quote cannot take the whole input.
    static constexpr std::size_t kMaxRecordBytes = 1 << 20;

    // `firstLine`: the line the bytes start on; `dropByteOrderMark`: false
    // for a piece after the start of the input.
    CsvReader(char delimiter, RecordCallback onRecord, std::size_t firstLine = 1, bool dropByteOrderMark = true);
    ~CsvReader();
    CsvReader(const CsvReader&) = delete;
    CsvReader& operator=(const CsvReader&) = delete;

    // False on a fault (error() says which); nothing more is read after one.
    bool feed(std::string_view bytes);
    bool finish();  // the end of the input
    const std::string& error() const { return error_; }

private:
    static void onField(void* data, std::size_t size, void* self);
    static void onRecordEnd(int terminator, void* self);
    bool parse(std::string_view bytes);
    bool parseSegment(std::string_view segment);
    bool fail(std::string message);

    csv_parser* parser_;
    RecordCallback onRecord_;
    InputRecord current_;
    std::size_t bytesInRecord_ = 0;  // fed since the last record ended
    std::size_t width_ = 8;          // fields of the widest record so far
    std::size_t line_ = 1;           // the line being read
    std::string start_;              // the first bytes, until a byte-order mark is ruled in or out
    bool started_ = false;
    bool failed_ = false;
    std::string error_;
};

}  // namespace pipeval::batch
