#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace pipeval::batch {

// Cuts a CSV byte stream into pieces that each end where a record ends, so
// that the pieces can be parsed apart (and at the same time) and give the
// same records as the whole. It follows the reader's quoting: a quote opens
// a quoted field only at the start of a field, a doubled quote stays inside
// it, and a line break inside one does not end the record.
class RecordSplitter {
public:
    // The largest record accepted, so that an unclosed quote cannot take the whole input.
    static constexpr std::size_t kMaxRecordBytes = 1 << 20;

    explicit RecordSplitter(char delimiter) : delimiter_(delimiter) {}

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
    enum class State : unsigned char { fieldStart, unquoted, quoted, quoteInQuoted };
    void scan();
    std::string cut(std::size_t end, std::size_t& firstLine);

    char delimiter_;
    std::string pending_;
    std::size_t scanned_ = 0;   // bytes of pending_ the state has seen
    std::size_t cut_ = 0;       // the end of the last complete record in pending_
    std::size_t line_ = 1;      // the line pending_ starts on
    State state_ = State::fieldStart;
    bool started_ = false;
};

}  // namespace pipeval::batch
