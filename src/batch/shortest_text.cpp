#include "batch/shortest_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "numeric/number_reader.h"

namespace pipeval::batch {

namespace {

bool readsBackTo(const std::string& text, double v) {
    const NumberReading r = readNumber(text);
    return r.outcome == NumberReading::Outcome::accepted && std::memcmp(&r.value, &v, sizeof v) == 0;
}

// v to p significant digits, trailing zeros dropped.
Decimal decimalWithDigits(double v, int p) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*e", p - 1, std::fabs(v));
    Decimal d;
    d.negative = std::signbit(v);
    const char* c = buffer;
    int count = 0;
    for (; *c != 'e'; ++c) {
        if (*c == '.') continue;
        d.digits = d.digits * 10 + static_cast<std::uint64_t>(*c - '0');
        ++count;
    }
    d.exponent = std::atoi(c + 1) - (count - 1);
    while (d.digits != 0 && d.digits % 10 == 0) {
        d.digits /= 10;
        ++d.exponent;
    }
    return d;
}

std::string textOf(const Decimal& d) {
    const std::string digits = std::to_string(d.digits);
    const int n = static_cast<int>(digits.size());
    const int point = n + d.exponent;  // digits before the decimal point
    std::string fixed;
    if (d.exponent >= 0) fixed = digits + std::string(static_cast<std::size_t>(d.exponent), '0');
    else if (point > 0) fixed = digits.substr(0, static_cast<std::size_t>(point)) + "." +
                                digits.substr(static_cast<std::size_t>(point));
    else fixed = std::string(".").append(static_cast<std::size_t>(-point), '0').append(digits);
    std::string scientific = digits.substr(0, 1);
    if (n > 1) scientific.append(".").append(digits, 1);
    scientific.append("E").append(std::to_string(point - 1));
    // Fixed unless that needs more than a few zeros beyond the digits.
    const bool useFixed = point >= -4 && point <= 16;
    const std::string& text = useFixed ? fixed : scientific;
    return d.negative ? "-" + text : text;
}

}  // namespace

Decimal shortestDecimal(double v) {
    if (v == 0) return Decimal{std::signbit(v), 0, 0};
    for (int p = 1; p < 17; ++p) {
        const Decimal d = decimalWithDigits(v, p);
        if (readsBackTo(textOf(d), v)) return d;
    }
    return decimalWithDigits(v, 17);
}

std::string shortestText(double v) {
    if (v == 0) return std::signbit(v) && readsBackTo("-0", v) ? "-0" : "0";
    return textOf(shortestDecimal(v));
}

}  // namespace pipeval::batch
