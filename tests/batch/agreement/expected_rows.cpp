/*
 * Builds one assessed record's row of output-column texts by two routes, from a screen reading and
 * from an engine outcome, so that the two can be compared text by text. Both start with every
 * column empty and fill groups of columns as far as the calculation got, so a failure leaves the
 * later groups empty. For a screen, the stopping stage is worked out from the first text that is
 * missing; an engine outcome carries its own.
 */
#include "expected_rows.h"

#include <cstdio>
#include <vector>


namespace pipeval::agreement {

const char* const kOutputColumns[15] = {
    "P", "A", "P_safe", "verdict", "ERF", "depth_over_80", "depth_under_10", "maop_above_P",
    "depth_allowed", "depth_allowed_A", "length_allowed", "length_allowed_A", "status", "error", "error_in"};

namespace {

const char* flag(bool b) { return b ? "true" : "false"; }

// Each column gets a key even without a value, so rows from both routes hold the same keys.
Row emptyRow() {
    Row row;
    for (const char* c : kOutputColumns) row[c] = "";
    return row;
}

}  // namespace

// The quotient as a double, rounded to thousandths half away from zero: from
// its exact decimal expansion, the fourth decimal decides.
std::string erfText(double MAOP, double Psafe) {
    if (Psafe == 0) return "";
    std::vector<char> exact(1600);
    // A finite double has at most 309 digits before the point and 1074 after it, so 1100 decimals
    // print it in full and the digit tested is not itself a rounded one.
    std::snprintf(exact.data(), exact.size(), "%.1100f", MAOP / Psafe);
    std::string s = exact.data();
    const std::size_t point = s.find('.');
    const bool up = s[point + 4] >= '5';
    s.erase(point + 4);
    if (up) {
        // Carries the round-up leftwards across the point: 9.9996 is cut to 9.999, each 9 becomes
        // 0, and a 1 goes in front, giving 10.000.
        std::size_t i = s.size();
        while (i-- > 0) {
            if (s[i] == '.') continue;
            if (s[i] == '-') { s.insert(i + 1, "1"); break; }
            if (s[i] != '9') { ++s[i]; break; }
            s[i] = '0';
            if (i == 0) { s.insert(0, "1"); break; }
        }
    }
    return s == "-0.000" ? "0.000" : s;  // a quotient that rounds to zero has no sign
}

// The tests follow the order in which the screen is written, so the first missing text names the
// stage: with A read but no depth line it is allowableDepth. An infinite length has no length text
// and must not count as missing.
Stage stageOfScreen(const ScreenReading& s) {
    if (s.menuPrompt) return Stage::complete;
    if (!s.resultScreen) return Stage::pressures;
    if (s.A.empty()) return Stage::shownA;
    if (!s.depthLine) return Stage::allowableDepth;
    if (s.depth.empty()) return Stage::shownDepth;
    if (s.depthA.empty()) return Stage::shownDepthA;
    if (!s.lengthLine) return Stage::allowableLength;
    if (s.length.empty() && !s.lengthInfinite) return Stage::shownLength;
    return Stage::shownLengthA;
}

std::string stageName(Stage stage) {
    // Indexed by the numeric value of Stage, so the names must keep the order of its enumerators.
    static const char* const names[] = {"pressures",       "shownA",      "allowableDepth",
                                        "shownDepth",      "shownDepthA", "allowableLength",
                                        "shownLength",     "shownLengthA", "complete"};
    return names[static_cast<int>(stage)];
}

Row rowOfScreen(const ScreenReading& s, double MAOP, double Psafe) {
    Row row = emptyRow();
    const Stage stage = stageOfScreen(s);
    row["depth_over_80"] = flag(s.deepPrompt);
    row["depth_under_10"] = flag(s.shallowPrompt);
    if (stage > Stage::shownA) {
        row["P"] = s.P;
        row["A"] = s.A;
        row["P_safe"] = s.Psafe;
        // Both lines or neither give "?", which rowOfOutcome never writes, so such a screen cannot
        // match an engine row.
        row["verdict"] = s.safeLine && !s.reduceLine ? "safe" : s.reduceLine && !s.safeLine ? "reduce" : "?";
        row["ERF"] = erfText(MAOP, Psafe);
        row["maop_above_P"] = flag(s.aboveDesignLine);
    }
    if (stage > Stage::shownDepthA) {
        row["depth_allowed"] = s.depth;
        row["depth_allowed_A"] = s.depthA;
    }
    if (stage == Stage::complete) {
        row["length_allowed"] = s.lengthInfinite ? "infinite" : s.length;
        row["length_allowed_A"] = s.lengthA;
    }
    // Completion is tested before the report, so a report that follows the menu prompt does not
    // turn a finished record into an error.
    if (stage == Stage::complete) {
        row["status"] = "ok";
    } else if (s.reportMessage) {
        row["status"] = "runtime-error";
        row["error"] = *s.reportMessage;
        row["error_in"] = std::string(calculationName(calculationOf(stage)));
    } else {
        row["status"] = "?";  // the transcript ended without a report
    }
    return row;
}

Row rowOfOutcome(const Outcome& o) {
    Row row = emptyRow();
    row["depth_over_80"] = flag(o.depthOver80);
    row["depth_under_10"] = flag(o.depthUnder10);
    if (o.reached(Stage::shownA)) {
        row["P"] = o.P.text.str();
        row["A"] = o.A.text.str();
        row["P_safe"] = o.Psafe.text.str();
        row["verdict"] = o.reduce ? "reduce" : "safe";
        row["ERF"] = erfText(o.inputs.MAOP, o.Psafe.value);
        row["maop_above_P"] = flag(o.maopAboveP);
    }
    if (o.reached(Stage::shownDepthA)) {
        row["depth_allowed"] = o.depthAllowed.text.str();
        row["depth_allowed_A"] = o.depthAllowedA.text.str();
    }
    if (o.ok()) {
        row["length_allowed"] = o.lengthInfinite ? "infinite" : o.lengthAllowed.text.str();
        row["length_allowed_A"] = o.lengthAllowedA.text.str();
        row["status"] = "ok";
    } else {
        row["status"] = "runtime-error";
        row["error"] = std::string(errorMessage(o.failure.errorNumber));
        row["error_in"] = std::string(calculationName(calculationOf(o.failedAt)));
    }
    return row;
}

}  // namespace pipeval::agreement
