/*
 * Strips a leading byte-order mark from input that comes in pieces, and words the messages for
 * faulty quotes and records. ByteOrderMark gathers the first bytes in held_ until they complete
 * the mark or differ from it; decide settles this once, and from then on pass returns its argument
 * unchanged. recordLikeLines searches the fields of a finished record for lines with the header's
 * delimiter count.
 */
#include "batch/csv/dialect.h"

#include <algorithm>

#include "batch/text.h"

namespace pipeval::batch::csv {

std::string_view ByteOrderMark::pass(std::string_view bytes) {
    if (decided_) {
        // The view from decide points into held_, so the buffer can be released only now, a call
        // later.
        if (!held_.empty()) std::string().swap(held_);
        return bytes;
    }
    held_.append(bytes);
    // Fed EF, then BB BF 61: the first piece is a prefix of the mark and yields nothing; the
    // second makes four bytes, and decide returns 61 alone.
    if (held_.size() < kByteOrderMark.size() && kByteOrderMark.substr(0, held_.size()) == held_) return {};
    return decide();
}

std::string_view ByteOrderMark::end() {
    if (!decided_) return decide();
    std::string().swap(held_);
    return {};
}

std::string_view ByteOrderMark::decide() {
    decided_ = true;
    std::string_view start = held_;
    if (start.substr(0, kByteOrderMark.size()) == kByteOrderMark) start.remove_prefix(kByteOrderMark.size());
    return start;
}

std::string unclosedQuote(std::size_t quoteLine) {
    return "line " + std::to_string(quoteLine) + ": a quote opened here is not closed by the end of the input";
}

std::string overlongRecord(std::size_t recordLine, std::optional<std::size_t> openQuoteLine) {
    std::string message =
        "line " + std::to_string(recordLine) + ": a record longer than " + std::to_string(kMaxRecordBytes) + " bytes";
    if (openQuoteLine) message += " (the quote opened on line " + std::to_string(*openQuoteLine) + " is not closed)";
    return message;
}

std::vector<std::string> recordLikeLines(const std::vector<std::string>& fields, std::size_t line,
                                         const std::vector<std::string>& header, char delimiter) {
    std::vector<std::string> warnings;
    // Zero for a header of one column or none, and then no line counts as record-like.
    const std::size_t delimiters = header.empty() ? 0 : header.size() - 1;
    std::size_t lineHere = line;  // the line the field's text is on
    for (std::size_t i = 0; i < fields.size(); ++i) {
        std::string_view rest = fields[i];
        std::size_t first = 0, more = 0;
        // Each line that starts inside the field: the text after a line end, up to the next.
        for (auto end = rest.find('\n'); end != std::string_view::npos; end = rest.find('\n')) {
            rest.remove_prefix(end + 1);
            ++lineHere;
            const std::string_view text = rest.substr(0, rest.find('\n'));
            if (delimiters == 0 || static_cast<std::size_t>(std::count(text.begin(), text.end(), delimiter)) != delimiters)
                continue;
            // 0 can mean "none yet" because lineHere was raised before this.
            if (first == 0) first = lineHere;
            else ++more;
        }
        if (first == 0) continue;
        const std::string column = i < header.size() ? "column " + quoted(header[i]) : "field " + std::to_string(i + 1);
        const std::string count = std::to_string(delimiters) + (delimiters == 1 ? " delimiter" : " delimiters");
        warnings.push_back("warning: " + column + " holds line " + std::to_string(first) +
                           (more == 0 ? ", which looks like a record"
                                      : " and " + std::to_string(more) + " more that look like records") +
                           " (" + count + ", as the header has): is a quote not closed?");
    }
    return warnings;
}

}  // namespace pipeval::batch::csv
