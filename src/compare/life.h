#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/outcome.h"

namespace pipeval::compare {

// A time from the new run: years, none within the horizon, or the
// engine's failure.
struct Years {
    enum class Kind : std::uint8_t { years, none, failed };
    Kind kind = Kind::none;
    double value = 0;
    Failure failure;  // kind failed
    static Years of(double y) { return {Kind::years, y, {}}; }
};

struct LifeOptions {
    double horizon = 100;  // years
};

// The remaining life of one anomaly of the new run growing at `rate`
// (inches of depth per year) and `lengthRate` (inches of length per year).
//
// T80: the years until the depth reaches the engine's 80 % of the wall,
// (K_DEEP*t - d)/rate in the working format, rounded once; 0 when the depth
// is already above it.
// T_MAOP: the least T, in whole hundredths of a year, at which the engine's
// Psafe for the depth d + rate*T (and the length L + lengthRate*T), each a
// double, is below MAOP: at T_MAOP - 0.01 it is not. 0 when it is already
// below. The depth is taken no deeper than the wall (or d when d is deeper):
// a defect that holds MAOP with the whole wall gone has none.
// Either is none beyond the horizon, or when the rate is not above 0.
// The remaining life is the smaller of the two, the engine's failure when
// T_MAOP could not be had.
struct Life {
    Years t80, tMAOP, remaining;
    bool holdsThroughWall = false;  // T_MAOP is none because Psafe holds MAOP at the whole wall
};
Life remainingLife(const Inputs& inputs, double rate, double lengthRate, const LifeOptions& options);

// Dates as days since 1970-01-01.
std::optional<int> parseDate(std::string_view yyyyMmDd);  // nullopt unless a valid YYYY-MM-DD
std::string dateText(int days);
double yearsBetween(int fromDays, int toDays);  // days / 365.25
// The date `years` after `days`, counting whole days down (never later);
// none past 9999-12-31, the last date that YYYY-MM-DD writes.
std::optional<int> daysAfter(int days, double years);

}  // namespace pipeval::compare
