#include "batch/record_splitter.h"

#include <csv.h>

#include <algorithm>
#include <cstring>

namespace pipeval::batch {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// No character is trimmed: a field keeps its spaces, so it is written back as
// it came (its value is read without them).
int isSpace(unsigned char) { return 0; }
void ignoreField(void*, std::size_t, void*) {}
void ignoreRecord(int, void*) {}

}  // namespace

// Set up as CsvReader sets up its parser, so that both end records alike.
RecordSplitter::RecordSplitter(char delimiter) : parser_(new csv_parser) {
    csv_init(parser_, 0);
    csv_set_delim(parser_, static_cast<unsigned char>(delimiter));
    csv_set_space_func(parser_, isSpace);
}

RecordSplitter::~RecordSplitter() {
    csv_free(parser_);
    delete parser_;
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

namespace {

// Parses bytes with the callbacks that only note record ends; the number of
// records ended.
std::size_t recordEndsIn(csv_parser* parser, std::string_view bytes) {
    std::size_t ended = 0;
    csv_parse(parser, bytes.data(), bytes.size(), ignoreField,
              [](int, void* count) { ++*static_cast<std::size_t*>(count); }, &ended);
    return ended;
}

bool isLineEnd(char c) { return c == '\r' || c == '\n'; }

}  // namespace

// The parser ends a record only at a CR or an LF (a blank line ends none).
// The new bytes go to it in three calls: up to the last run of line ends,
// that run, and the rest. A record ended in the run ends the piece after it.
// When the run is inside quotes but records ended before it, the bytes since
// the last cut are parsed again, a line at a time, to find the last end.
//
// Bytes without a quote need no parser: there a record ends at every line end
// that follows a byte other than a line end. So while no quote has come since
// the last cut, the parser is left at that cut (where a record ended, so its
// state is the initial one) and the line ends alone place the cut; the first
// quote hands the bytes since the cut to the parser, and a run of line ends
// that ends a record brings it back to this quick way.
void RecordSplitter::scan() {
    const std::string_view fresh = std::string_view(pending_).substr(scanned_);
    if (const void* quote = memrchr(fresh.data(), '"', fresh.size()))
        quoteEnd_ = scanned_ + static_cast<std::size_t>(static_cast<const char*>(quote) - fresh.data()) + 1;
    if (parserAtCut_ && quoteEnd_ <= cut_) return scanWithoutQuotes(fresh);
    if (parserAtCut_) {
        recordEndsIn(parser_, std::string_view(pending_).substr(cut_, scanned_ - cut_));
        parserAtCut_ = false;
    }
    const std::size_t last = fresh.find_last_of("\r\n");
    if (last == std::string_view::npos) {
        recordEndsIn(parser_, fresh);
        scanned_ = pending_.size();
        return;
    }
    std::size_t run = last;
    while (run > 0 && isLineEnd(fresh[run - 1])) --run;
    const bool endedBefore = recordEndsIn(parser_, fresh.substr(0, run)) > 0;
    if (recordEndsIn(parser_, fresh.substr(run, last + 1 - run)) > 0) {
        cut_ = scanned_ + last + 1;
        csv_fini(parser_, ignoreField, ignoreRecord, nullptr);  // a record ended: the initial state
        parserAtCut_ = true;
    } else {
        if (endedBefore) cut_ = lastRecordEnd(scanned_ + run);
        recordEndsIn(parser_, fresh.substr(last + 1));
    }
    scanned_ = pending_.size();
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

std::size_t RecordSplitter::lastRecordEnd(std::size_t upTo) const {
    csv_parser parser;
    csv_init(&parser, 0);
    csv_set_delim(&parser, parser_->delim_char);
    csv_set_space_func(&parser, isSpace);
    std::size_t at = cut_, end = cut_;
    std::string_view rest = std::string_view(pending_).substr(cut_, upTo - cut_);
    while (!rest.empty()) {
        const auto lineEnd = rest.find_first_of("\r\n");
        const std::size_t size = lineEnd == std::string_view::npos ? rest.size() : lineEnd + 1;
        at += size;
        if (recordEndsIn(&parser, rest.substr(0, size)) > 0) end = at;
        rest.remove_prefix(size);
    }
    csv_free(&parser);
    return end;
}

std::string RecordSplitter::cut(std::size_t end, std::size_t& firstLine) {
    firstLine = line_;
    std::string piece = pending_.substr(0, end);
    line_ += static_cast<std::size_t>(std::count(piece.begin(), piece.end(), '\n'));
    pending_.erase(0, end);
    scanned_ -= end;
    cut_ -= end;
    quoteEnd_ = quoteEnd_ > end ? quoteEnd_ - end : 0;
    return piece;
}

std::string RecordSplitter::take(std::size_t& firstLine) { return cut(cut_, firstLine); }

std::string RecordSplitter::takeRest(std::size_t& firstLine) {
    started_ = true;  // fewer bytes than a byte-order mark are not one
    cut_ = pending_.size();
    return cut(pending_.size(), firstLine);
}

}  // namespace pipeval::batch
