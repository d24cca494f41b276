#include "batch/record_splitter.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace pipeval::batch {

void RecordSplitter::add(std::string_view bytes) {
    const std::string_view passed = mark_.pass(bytes);
    if (passed.empty()) return;
    pending_.append(passed);
    scan();
}

void RecordSplitter::recordEnd() { cut_ = tokenizerStart_ + tokenizer_.consumed() - erased_; }

std::size_t RecordSplitter::lineAt(std::size_t at) const {
    return line_ + static_cast<std::size_t>(std::count(pending_.begin(), pending_.begin() + at, '\n'));
}

// The tokenizer over pending_[from, to): each record that ends there moves the cut.
void RecordSplitter::tokenize(std::size_t from, std::size_t to) {
    tokenizer_.feed(std::string_view(pending_).substr(from, to - from), *this);
}

// Bytes without a quote need no tokenizer: there a record ends at every line
// end that follows a byte other than a line end. So while no quote has come
// since the last cut, the tokenizer is left at that cut (where a record
// ended, so its state is the initial one) and the line ends alone place the
// cut; the first quote hands the bytes since the cut to the tokenizer, and a
// record end with nothing after it but line ends brings it back to this
// quick way.
void RecordSplitter::scan() {
    const std::string_view fresh = std::string_view(pending_).substr(scanned_);
    if (const void* quote = memrchr(fresh.data(), csv::kQuote, fresh.size()))
        quoteEnd_ = scanned_ + static_cast<std::size_t>(static_cast<const char*>(quote) - fresh.data()) + 1;
    if (tokenizerAtCut_ && quoteEnd_ <= cut_) return scanWithoutQuotes(fresh);
    if (tokenizerAtCut_) {
        tokenizer_.reset(lineAt(cut_));
        tokenizerStart_ = erased_ + cut_;
        tokenize(cut_, scanned_);
        tokenizerAtCut_ = false;
    }
    tokenize(scanned_, pending_.size());
    scanned_ = pending_.size();
    tokenizerAtCut_ = tokenizer_.betweenRecords();
}

void RecordSplitter::scanWithoutQuotes(std::string_view fresh) {
    const std::size_t last = fresh.find_last_of("\r\n");
    if (last != std::string_view::npos) {
        const std::size_t end = scanned_ + last + 1;
        if (std::string_view(pending_).substr(cut_, end - cut_).find_first_not_of("\r\n") != std::string_view::npos)
            cut_ = end;
    }
    scanned_ = pending_.size();
}

std::string RecordSplitter::overlongError() const {
    const bool open = !tokenizerAtCut_ && tokenizer_.insideQuotes();
    return csv::overlongRecord(line_, open ? std::optional<std::size_t>(tokenizer_.quoteLine()) : std::nullopt);
}

void RecordSplitter::cut(std::size_t end, std::string& bytes, std::size_t& firstLine) {
    firstLine = line_;
    bytes.assign(pending_, 0, end);
    line_ += static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n'));
    pending_.erase(0, end);
    erased_ += end;
    scanned_ -= end;
    cut_ -= end;
    quoteEnd_ = quoteEnd_ > end ? quoteEnd_ - end : 0;
}

void RecordSplitter::take(std::string& bytes, std::size_t& firstLine) { cut(cut_, bytes, firstLine); }

void RecordSplitter::takeRest(std::string& bytes, std::size_t& firstLine) {
    pending_.append(mark_.end());  // fewer bytes than a byte-order mark are not one
    cut_ = scanned_ = pending_.size();
    cut(pending_.size(), bytes, firstLine);
}

std::string RecordSplitter::take(std::size_t& firstLine) {
    std::string bytes;
    take(bytes, firstLine);
    return bytes;
}

std::string RecordSplitter::takeRest(std::size_t& firstLine) {
    std::string bytes;
    takeRest(bytes, firstLine);
    return bytes;
}

}  // namespace pipeval::batch
