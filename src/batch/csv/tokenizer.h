#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace pipeval::batch::csv {

// What the tokenizer hands on as it reads: each field as it ends (the view is
// good during the call only), then the end of its record.
class TokenHandler {
public:
    virtual void field(std::string_view text) = 0;
    virtual void recordEnd() = 0;

protected:
    ~TokenHandler() = default;
};

// The CSV of dialect.h cut into fields and records, from bytes fed in pieces
// of any size; the same fields and records however the bytes are cut. Lines
// are counted by LF.
class Tokenizer {
public:
    explicit Tokenizer(char delimiter, std::size_t firstLine = 1) : delimiter_(delimiter), line_(firstLine) {}

    void feed(std::string_view bytes, TokenHandler& handler);
    // The end of the input: a field begun ends there, and so does its record.
    void finish(TokenHandler& handler);
    // Back to the start of an input that starts on `firstLine`.
    void reset(std::size_t firstLine);

    std::size_t line() const { return line_; }              // the line being read
    std::size_t recordLine() const { return recordLine_; }  // the line the last record begun starts on
    // The bytes fed since the start; during recordEnd(), up to the byte that ended the record.
    std::size_t consumed() const { return consumed_; }
    // Nothing read since the last record ended but line ends.
    bool betweenRecords() const { return state_ == State::betweenRecords; }
    // A quoted field is open: its closing quote has not come.
    bool insideQuotes() const { return state_ == State::inField && quoted_; }
    std::size_t quoteLine() const { return quoteLine_; }  // the line its opening quote is on

private:
    enum class State : unsigned char { betweenRecords, beforeField, inField, afterQuote };

    const char* startField(const char* p, TokenHandler& handler);
    const char* unquotedField(const char* p, const char* end, TokenHandler& handler);
    const char* quotedField(const char* p, const char* end);
    const char* afterQuote(const char* p, TokenHandler& handler);
    void endField(std::string_view text, TokenHandler& handler);
    void endRecord(const char* terminator, TokenHandler& handler);
    std::string_view text(const char* end);

    char delimiter_;
    State state_ = State::betweenRecords;
    bool quoted_ = false;
    std::size_t line_;
    std::size_t recordLine_ = 0;
    std::size_t quoteLine_ = 0;
    std::size_t consumed_ = 0;
    std::size_t fedBefore_ = 0;  // consumed_ when the piece being fed began
    // The field so far: entry_, then the bytes from run_ in the piece being
    // fed, not yet copied (a field that ends in the piece it began in is
    // handed on without a copy).
    std::string entry_;
    const char* run_ = nullptr;
    const char* piece_ = nullptr;  // the piece being fed
};

}  // namespace pipeval::batch::csv
