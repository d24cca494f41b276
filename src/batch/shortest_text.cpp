#include "batch/shortest_text.h"

#include <algorithm>
#include <charconv>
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

// The decimal's text into `out` (room for 48 characters): fixed unless that
// needs more than a few zeros beyond the digits; its end.
char* writeText(char* out, const Decimal& d) {
    char digits[24];
    const int n = static_cast<int>(std::to_chars(digits, digits + sizeof digits, d.digits).ptr - digits);
    const int point = n + d.exponent;  // digits before the decimal point
    char* p = out;
    if (d.negative) *p++ = '-';
    auto put = [&p](const char* from, int count) {
        std::memcpy(p, from, static_cast<std::size_t>(count));
        p += count;
    };
    if (point >= -4 && point <= 16) {
        if (d.exponent >= 0) {
            put(digits, n);
            p = std::fill_n(p, d.exponent, '0');
        } else if (point > 0) {
            put(digits, point);
            *p++ = '.';
            put(digits + point, n - point);
        } else {
            *p++ = '.';
            p = std::fill_n(p, -point, '0');
            put(digits, n);
        }
        return p;
    }
    *p++ = digits[0];
    if (n > 1) {
        *p++ = '.';
        put(digits + 1, n - 1);
    }
    *p++ = 'E';
    return std::to_chars(p, p + 8, point - 1).ptr;
}

}  // namespace

std::string decimalText(const Decimal& d) {
    char text[48];
    return std::string(text, writeText(text, d));
}

namespace {

std::string textOf(const Decimal& d) { return decimalText(d); }

}  // namespace

Decimal shortestDecimal(double v) {
    if (v == 0) return Decimal{std::signbit(v), 0, 0};
    for (int p = 1; p < 17; ++p) {
        const Decimal d = decimalWithDigits(v, p);
        if (readsBackTo(textOf(d), v)) return d;
    }
    return decimalWithDigits(v, 17);
}

namespace {

// The digits and exponent of a scientific text "d.ddde+x" (no sign), every digit kept.
struct Scientific {
    std::uint64_t digits = 0;
    int exponent = 0;
};
Scientific scientificOf(const char* c, const char* end) {
    Scientific s;
    int count = 0;
    for (; c != end && *c != 'e'; ++c) {
        if (*c == '.') continue;
        s.digits = s.digits * 10 + static_cast<std::uint64_t>(*c - '0');
        ++count;
    }
    const char* e = c == end ? end : c + 1;
    if (e != end && *e == '+') ++e;
    std::from_chars(e, end, s.exponent);
    s.exponent -= count - 1;
    return s;
}

Decimal decimalOf(Scientific s, bool negative) {
    while (s.digits != 0 && s.digits % 10 == 0) {
        s.digits /= 10;
        ++s.exponent;
    }
    return Decimal{negative, s.digits, s.exponent};
}

double strtodOf(Scientific s) {
    char text[48];
    std::snprintf(text, sizeof text, "%llue%d", static_cast<unsigned long long>(s.digits), s.exponent);
    return std::strtod(text, nullptr);
}

}  // namespace

Decimal roundTripDecimalBySearch(double v) {
    const double magnitude = std::fabs(v);
    for (int p = 1; p <= 17; ++p) {
        char buffer[48];
        const int n = std::snprintf(buffer, sizeof buffer, "%.*e", p - 1, magnitude);
        const Scientific nearest = scientificOf(buffer, buffer + n);
        const double read = strtodOf(nearest);
        if (read == magnitude) return decimalOf(nearest, std::signbit(v));
        // Else the decimal of p digits on v's other side: at a power of two
        // the doubles below lie closer than those above.
        const Scientific other{read < magnitude ? nearest.digits + 1 : nearest.digits - 1, nearest.exponent};
        if (other.digits != 0 && strtodOf(other) == magnitude) return decimalOf(other, std::signbit(v));
    }
    return {};  // not reached: 17 digits always read back
}

Decimal roundTripDecimal(double v) {
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
    char buffer[32];
    const double magnitude = std::fabs(v);
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific).ptr;
    return decimalOf(scientificOf(buffer, end), std::signbit(v));
#else
    return roundTripDecimalBySearch(v);  // a library without std::to_chars of doubles (the browser's)
#endif
}

std::string roundTripText(double v) {
    std::string text;
    appendRoundTripText(text, v);
    return text;
}

void appendRoundTripText(std::string& out, double v) {
    if (v == 0) {
        out += '0';
        return;
    }
    char text[48];
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
    // From 1E-4 up to 1E16 the text is std::to_chars' own fixed form, but
    // for its leading zero: the common case, without taking it apart.
    const double magnitude = std::fabs(v);
    if (magnitude >= 1e-4 && magnitude < 1e16) {
        char* end = std::to_chars(text, text + sizeof text, v).ptr;
        if (std::find(text, end, 'e') == end) {
            char* begin = text;
            const bool negative = *begin == '-';
            if (begin[negative] == '0') {  // "0.25", "-0.25": ".25", "-.25"
                if (negative) out += '-';
                begin += negative + 1;
            }
            out.append(begin, end);
            return;
        }
    }
#endif
    out.append(text, writeText(text, roundTripDecimal(v)));
}

std::string shortestText(double v) {
    if (v == 0) return std::signbit(v) && readsBackTo("-0", v) ? "-0" : "0";
    return textOf(shortestDecimal(v));
}

}  // namespace pipeval::batch
