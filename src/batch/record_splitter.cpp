#include "batch/record_splitter.h"

#include <csv.h>

#include <algorithm>

namespace pipeval::batch {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

int isSpace(unsigned char c) { return c == ' '; }
void ignoreField(void*, std::size_t, void*) {}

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

void RecordSplitter::onRecordEnd(int, void* self) { static_cast<RecordSplitter*>(self)->recordEnded_ = true; }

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

// The parser ends a record only at a CR or an LF (a blank line ends none),
// so the bytes are given to it in pieces that end at one: when it ended a
// record in a piece, the record ends right after that piece.
void RecordSplitter::scan() {
    std::string_view rest = std::string_view(pending_).substr(scanned_);
    std::size_t at = scanned_;
    while (!rest.empty()) {
        const auto end = rest.find_first_of("\r\n");
        const std::size_t size = end == std::string_view::npos ? rest.size() : end + 1;
        recordEnded_ = false;
        csv_parse(parser_, rest.data(), size, ignoreField, onRecordEnd, this);
        at += size;
        if (recordEnded_) cut_ = at;
        rest.remove_prefix(size);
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
    started_ = true;  // fewer bytes than a byte-order mark are not one
    cut_ = pending_.size();
    return cut(pending_.size(), firstLine);
}

}  // namespace pipeval::batch
