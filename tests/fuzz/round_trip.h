#pragma once
// A double's free-format text read back by the number reader, against the
// correctly rounded value of the same text.
#include <cmath>
#include <cstdlib>
#include <string>

#include "numeric/number_reader.h"
#include "numeric/number_text.h"

namespace pipeval::fuzzing {

struct RoundTrip {
    std::string text;         // the free-format text of the value
    NumberReading reading;    // the reader's result for that text
    double correctlyRounded;  // the text's nearest double (infinite past the largest)
    double readBack() const { return reading.value; }
};

// The text with "D" for the exponent, as strtod reads it.
inline double nearestDouble(std::string text) {
    for (char& c : text)
        if (c == 'D') c = 'E';
    return std::strtod(text.c_str(), nullptr);
}

inline RoundTrip roundTrip(double value) {
    RoundTrip trip;
    trip.text = freeFormatText(value).str();
    trip.reading = readNumber(trip.text);
    trip.correctlyRounded = nearestDouble(trip.text);
    return trip;
}

// How many doubles lie between two finite doubles of the same sign (0 if equal).
inline long long ulpsApart(double a, double b) {
    long long steps = 0;
    for (double x = a; x != b && steps < 1000; ++steps) x = std::nextafter(x, b);
    return steps;
}

}  // namespace pipeval::fuzzing
