#include "batch/record_splitter.h"

#include <algorithm>

namespace pipeval::batch {

namespace {
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
}

void RecordSplitter::add(std::string_view bytes) {
    if (!started_) {
        // Holds the first bytes until they are known to be a byte-order mark or not.
        pending_.append(bytes);
        if (pending_.size() < kByteOrderMark.size() && kByteOrderMark.substr(0, pending_.size()) == pending_) return;
        started_ = true;
        if (std::string_view(pending_).substr(0, kByteOrderMark.size()) == kByteOrderMark)
            pending_.erase(0, kByteOrderMark.size());
    } else {
        pending_.append(bytes);
    }
    scan();
}

// The reader's states, as far as they decide where a record ends: CR and LF
// end one outside quotes (CR LF ends it at the CR, and the LF is a blank line).
void RecordSplitter::scan() {
    const char quote = '"';
    for (std::size_t i = scanned_; i < pending_.size(); ++i) {
        const char c = pending_[i];
        const bool ends = c == '\n' || c == '\r';
        switch (state_) {
            case State::fieldStart:
                if (c == quote) state_ = State::quoted;
                else if (c != ' ' && c != delimiter_ && !ends) state_ = State::unquoted;
                break;
            case State::unquoted:
                if (c == delimiter_ || ends) state_ = State::fieldStart;
                break;
            case State::quoted:
                if (c == quote) state_ = State::quoteInQuoted;
                break;
            case State::quoteInQuoted:
                if (c == delimiter_ || ends) state_ = State::fieldStart;
                else if (c != ' ') state_ = State::quoted;  // a doubled quote, or text after the closing one
                break;
        }
        if (ends && state_ == State::fieldStart) cut_ = i + 1;
    }
    scanned_ = pending_.size();
}

std::string RecordSplitter::cut(std::size_t end, std::size_t& firstLine) {
    firstLine = line_;
    std::string piece = pending_.substr(0, end);
    line_ += static_cast<std::size_t>(std::count(piece.begin(), piece.end(), '\n'));
    pending_.erase(0, end);
    scanned_ -= end;
    cut_ -= end;
    return piece;
}

std::string RecordSplitter::take(std::size_t& firstLine) { return cut(cut_, firstLine); }

std::string RecordSplitter::takeRest(std::size_t& firstLine) {
    if (!started_) {
        started_ = true;
        if (pending_ == kByteOrderMark.substr(0, pending_.size())) pending_.clear();
    }
    cut_ = pending_.size();
    return cut(pending_.size(), firstLine);
}

}  // namespace pipeval::batch
