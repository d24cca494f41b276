#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "batch/csv/dialect.h"
#include "batch/csv/tokenizer.h"

namespace pipeval::batch {

// Cuts a CSV byte stream into pieces that each end where a record ends, so
// that the pieces can be parsed apart (and at the same time) and give the
// same records as the whole. Where quotes are, the record ends are found by
// the reader's own tokenizer run over the bytes without keeping any field,
// so quoting, doubled quotes, line breaks inside quotes and the tolerance of
// stray quotes all cut exactly where the reader ends a record; bytes without
// a quote are cut at their line ends.
class RecordSplitter : private csv::TokenHandler {
public:
    explicit RecordSplitter(char delimiter) : tokenizer_(delimiter) {}
    RecordSplitter(const RecordSplitter&) = delete;
    RecordSplitter& operator=(const RecordSplitter&) = delete;

    // Adds bytes; a UTF-8 byte-order mark at the very start is dropped.
    void add(std::string_view bytes);
    // The bytes up to the last record end seen, and the line they start on;
    // empty when no record has ended since the last take.
    std::string take(std::size_t& firstLine);
    // Everything left, at the end of the input.
    std::string takeRest(std::size_t& firstLine);
    // The same into `bytes`, which keeps what it has allocated.
    void take(std::string& bytes, std::size_t& firstLine);
    void takeRest(std::string& bytes, std::size_t& firstLine);
    // True when the bytes not yet taken hold a record longer than csv::kMaxRecordBytes.
    bool overlong() const { return pending_.size() - cut_ > csv::kMaxRecordBytes; }
    // What is wrong when overlong(): where the record starts, and the quote left open.
    std::string overlongError() const;
    std::size_t line() const { return line_; }  // the line the untaken bytes start on

private:
    void field(std::string_view) override {}
    void recordEnd() override;
    void scan();
    void scanWithoutQuotes(std::string_view fresh);
    void tokenize(std::size_t from, std::size_t to);
    std::size_t lineAt(std::size_t at) const;
    void cut(std::size_t end, std::string& bytes, std::size_t& firstLine);

    csv::Tokenizer tokenizer_;
    csv::ByteOrderMark mark_;
    std::string pending_;
    std::size_t erased_ = 0;         // bytes cut off the front of pending_ so far
    std::size_t scanned_ = 0;        // bytes of pending_ the state has seen
    std::size_t cut_ = 0;            // the end of the last complete record in pending_
    std::size_t line_ = 1;           // the line pending_ starts on
    std::size_t quoteEnd_ = 0;       // just past the last quote in pending_, 0 for none
    std::size_t tokenizerStart_ = 0; // where the tokenizer began, counted from the start of the input
    bool tokenizerAtCut_ = true;     // the tokenizer has seen nothing after cut_ (but line ends)
};

}  // namespace pipeval::batch
