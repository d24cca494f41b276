#pragma once
// The CSV the batch reads, written once for the reader, the splitter and the
// run: RFC 4180 as exports write it, and the bounds and messages around it.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pipeval::batch::csv {

// Fields are separated by the delimiter of --delimiter and may be quoted;
// inside quotes a doubled quote stands for one, and the delimiter, CR and LF
// are text. CR, LF and CR LF end a record; a line with nothing on it is no
// record. A field keeps the spaces around it: it is written back as it came
// (its value is read without them). A quote inside an unquoted field is text,
// and so is text after a closing quote, the field staying quoted.
constexpr char kQuote = '"';

// The largest record read, so that a quote not closed cannot take the whole input.
constexpr std::size_t kMaxRecordBytes = 1 << 20;

// A UTF-8 byte-order mark at the very start of the input is dropped.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Holds the first bytes of the input back until they are known to be, or
// not to be, a byte-order mark, and drops the mark.
class ByteOrderMark {
public:
    // `atStart`: false for bytes after the start of the input (nothing is dropped).
    explicit ByteOrderMark(bool atStart = true) : decided_(!atStart) {}
    // The bytes to read on: empty while the start is undecided. The view is
    // good until the next call.
    std::string_view pass(std::string_view bytes);
    // At the end of the input: the bytes still held back (fewer than a mark are none).
    std::string_view end();

private:
    std::string_view decide();
    bool decided_;
    std::string held_;
};

// "line 2: a quote opened here is not closed by the end of the input"
std::string unclosedQuote(std::size_t quoteLine);
// "line 7: a record longer than 1048576 bytes", and where a quote still open was opened.
std::string overlongRecord(std::size_t recordLine, std::optional<std::size_t> openQuoteLine);

// A record whose quoted field holds lines that look like records of the list
// (as many delimiters as the header has) is most likely swallowed by a quote
// not closed. The warning for each such field (without "FILE:LINE: "), e.g.
// "warning: column "Comment" holds line 3, which looks like a record (4
// delimiters, as the header has): is a quote not closed?"; none for most records.
std::vector<std::string> recordLikeLines(const std::vector<std::string>& fields, std::size_t line,
                                         const std::vector<std::string>& header, char delimiter);

}  // namespace pipeval::batch::csv
