#pragma once
#include <cstddef>
#include <string>
#include <string_view>

struct csv_parser;

namespace pipeval::batch {

// Cuts a CSV byte stream into pieces that each end where a record ends, so
// that the pieces can be parsed apart (and at the same time) and give the
// same records as the whole. Where quotes are, the record ends are found by
// the reader's own parser (libcsv) run over the bytes without keeping any
// field, so quoting, doubled quotes, line breaks inside quotes and the
// parser's tolerance of stray quotes all cut exactly where the reader ends a
// record; bytes without a quote are cut at their line ends.
class RecordSplitter {
public:
    // The largest record accepted, so that an unclosed quote cannot take the whole input.
    static constexpr std::size_t kMaxRecordBytes = 1 << 20;

    explicit RecordSplitter(char delimiter);
    ~RecordSplitter();
    RecordSplitter(const RecordSplitter&) = delete;
    RecordSplitter& operator=(const RecordSplitter&) = delete;

    // Adds bytes; a UTF-8 byte-order mark at the very start is dropped.
    void add(std::string_view bytes);
    // The bytes up to the last record end seen, and the line they start on;
    // empty when no record has ended since the last take.
    std::string take(std::size_t& firstLine);
    // Everything left, at the end of the input.
    std::string takeRest(std::size_t& firstLine);
    // True when the bytes not yet taken hold a record longer than kMaxRecordBytes.
    bool overlong() const { return pending_.size() - cut_ > kMaxRecordBytes; }
    std::size_t line() const { return line_; }  // the line the untaken bytes start on

private:
    void scan();
    void scanWithoutQuotes(std::string_view fresh);
    std::size_t lastRecordEnd(std::size_t upTo) const;
    std::string cut(std::size_t end, std::size_t& firstLine);

    csv_parser* parser_;
    std::string pending_;
    std::size_t scanned_ = 0;   // bytes of pending_ the state has seen
    std::size_t cut_ = 0;       // the end of the last complete record in pending_
    std::size_t line_ = 1;      // the line pending_ starts on
    std::size_t quoteEnd_ = 0;  // just past the last quote in pending_, 0 for none
    bool parserAtCut_ = true;   // the parser has seen nothing after cut_
    bool started_ = false;
};

}  // namespace pipeval::batch
