/*
 * Turns a double into decimal digits with a power of ten, or into text led by a minus sign or a
 * space, both by printing the magnitude with snprintf.
 */
#include "console/number_text.h"

#include <cstdio>
#include <cstring>

namespace pipeval {

// Placeholder until the exact conversion lands: 16 significant digits via printf.
DecimalDigits decimalDigits(double value) {
    DecimalDigits r;
    r.negative = value < 0;
    if (value == 0) return r;
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.15e", value < 0 ? -value : value);
    int n = 0;
    for (const char* p = buf; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9') r.digits[n++] = *p;
    int exp10 = 0;
    std::sscanf(std::strchr(buf, 'e') + 1, "%d", &exp10);
    while (n > 1 && r.digits[n - 1] == '0') --n;
    r.count = n;
    // The digits are read as a whole number: 2.5 leaves digits 25, count 2 and exponent 0 - 1 =
    // -1.
    r.exponent = exp10 - (n - 1);
    return r;
}

NumberString numberText(double value) {
    NumberString s;
    char buf[40];
    std::snprintf(buf, sizeof buf, "%c%.16G", value < 0 ? '-' : ' ', value < 0 ? -value : value);
    s.append(buf);
    return s;
}

}  // namespace pipeval
