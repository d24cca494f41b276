// The spreadsheet number format of a figure's text, apart from the
// spreadsheet writer: the HTML report uses it too, also where no spreadsheet
// library is linked (the browser build).
#include <cctype>
#include <string>
#include <string_view>

#include "report/xlsx_writer.h"

namespace pipeval::report {

std::string numberFormatOf(std::string_view text, bool lowercaseExponent) {
    // Only texts that a number format reproduces exactly: an optional "-",
    // digits without a leading zero, a point and decimals, and an exponent
    // "E+nn" or "E-nn". Anything else ("+5", "007", "1e3", "1D+16") stays text.
    auto digits = [&](std::size_t& i) {
        std::size_t start = i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
        return i - start;
    };
    std::size_t i = 0;
    if (i < text.size() && text[i] == '-') ++i;
    std::size_t wholeStart = i, whole = digits(i), decimals = 0;
    if (whole > 1 && text[wholeStart] == '0') return "";
    bool point = i < text.size() && text[i] == '.';
    if (point) ++i, decimals = digits(i);
    if (whole + decimals == 0) return "";
    std::string format = whole == 0 ? "#" : "0";
    if (point) format.append(".").append(decimals, '0');
    if (i == text.size()) return format;
    const bool lower = lowercaseExponent && text[i] == 'e';
    if ((text[i] != 'E' && !lower) || i + 1 >= text.size() || (text[i + 1] != '+' && text[i + 1] != '-')) return "";
    i += 2;
    std::size_t exponent = digits(i);
    if (exponent == 0 || i != text.size() || whole == 0) return "";
    return format + (lower ? "e+" : "E+") + std::string(exponent, '0');
}

bool isProbabilityColumn(std::string_view name) { return name.starts_with("POE_") && name != "POE_note"; }

}  // namespace pipeval::report

namespace pipeval::report {

int significantDigits(std::string_view text) {
    std::size_t end = text.find_first_of("EeDd");
    if (end == std::string_view::npos) end = text.size();
    int digits = 0;
    bool started = false;
    for (char c : text.substr(0, end)) {
        if (c < '0' || c > '9') continue;
        started = started || c != '0';
        digits += started ? 1 : 0;
    }
    return digits;
}

}  // namespace pipeval::report
