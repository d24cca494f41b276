#include "batch/csv/tokenizer.h"

#include <algorithm>
#include <cstring>

#include "batch/csv/dialect.h"

namespace pipeval::batch::csv {

namespace {

bool endsRecord(char c) { return c == '\n' || c == '\r'; }

}  // namespace

void Tokenizer::reset(std::size_t firstLine) {
    state_ = State::betweenRecords;
    quoted_ = false;
    line_ = firstLine;
    recordLine_ = quoteLine_ = 0;
    consumed_ = fedBefore_ = 0;
    entry_.clear();
}

std::string_view Tokenizer::text(const char* end) {
    if (entry_.empty()) return {run_, static_cast<std::size_t>(end - run_)};
    entry_.append(run_, end);
    return entry_;
}

void Tokenizer::endField(std::string_view text, TokenHandler& handler) {
    handler.field(text);
    entry_.clear();
    quoted_ = false;
    state_ = State::beforeField;
}

void Tokenizer::endRecord(const char* terminator, TokenHandler& handler) {
    if (terminator != nullptr) consumed_ = fedBefore_ + static_cast<std::size_t>(terminator + 1 - piece_);
    state_ = State::betweenRecords;
    handler.recordEnd();
}

// Before a field: a line end ends the record (or is a blank line), a
// delimiter ends an empty field, a quote opens a quoted field.
const char* Tokenizer::startField(const char* p, TokenHandler& handler) {
    const char c = *p;
    if (endsRecord(c)) {
        if (c == '\n') ++line_;
        if (state_ == State::beforeField) {  // after a delimiter: the last field is empty
            endField({}, handler);
            endRecord(p, handler);
        }
        return p + 1;
    }
    if (state_ == State::betweenRecords) recordLine_ = line_;
    if (c == delimiter_) {
        endField({}, handler);
        return p + 1;
    }
    state_ = State::inField;
    if (c == kQuote) {
        quoted_ = true;
        quoteLine_ = line_;
        run_ = p + 1;
        return p + 1;
    }
    run_ = p;
    return p;
}

// An unquoted field runs to the delimiter or the line end; a quote in it is text.
const char* Tokenizer::unquotedField(const char* p, const char* end, TokenHandler& handler) {
    const char delimiter = delimiter_;
    const char* q = p;
    while (q < end && *q != delimiter && !endsRecord(*q)) ++q;
    if (q == end) return end;
    endField(text(q), handler);
    if (*q != delimiter) {
        if (*q == '\n') ++line_;
        endRecord(q, handler);
    }
    return q + 1;
}

// A quoted field runs to the next quote, which closes it or is the first of a doubled quote.
const char* Tokenizer::quotedField(const char* p, const char* end) {
    const auto* quote = static_cast<const char*>(std::memchr(p, kQuote, static_cast<std::size_t>(end - p)));
    const char* q = quote != nullptr ? quote : end;
    line_ += static_cast<std::size_t>(std::count(p, q, '\n'));
    if (q == end) return end;
    state_ = State::afterQuote;
    return q + 1;
}

// After a quote inside quotes: the field ends (without its closing quote), or
// the quote was doubled, or it was text and the field goes on, still quoted.
const char* Tokenizer::afterQuote(const char* p, TokenHandler& handler) {
    const char c = *p;
    if (c == delimiter_ || endsRecord(c)) {
        std::string_view field = text(p);
        field.remove_suffix(1);
        endField(field, handler);
        if (c != delimiter_) {
            if (c == '\n') ++line_;
            endRecord(p, handler);
        }
        return p + 1;
    }
    state_ = State::inField;
    if (c == kQuote) {  // doubled: the first quote, kept, stands for both
        entry_.append(run_, p);
        run_ = p + 1;
        return p + 1;
    }
    return p;
}

void Tokenizer::feed(std::string_view bytes, TokenHandler& handler) {
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    piece_ = run_ = p;
    fedBefore_ = consumed_;
    while (p < end) {
        switch (state_) {
            case State::betweenRecords:
            case State::beforeField: p = startField(p, handler); break;
            case State::inField: p = quoted_ ? quotedField(p, end) : unquotedField(p, end, handler); break;
            case State::afterQuote: p = afterQuote(p, handler); break;
        }
    }
    if (state_ == State::inField || state_ == State::afterQuote) entry_.append(run_, end);
    consumed_ = fedBefore_ + bytes.size();
    piece_ = run_ = nullptr;
}

void Tokenizer::finish(TokenHandler& handler) {
    if (state_ == State::afterQuote) entry_.pop_back();  // the closing quote
    if (state_ != State::betweenRecords) {
        endField(entry_, handler);
        endRecord(nullptr, handler);
    }
}

}  // namespace pipeval::batch::csv
