/*
 * Turns an assessment into what Python shows: status and error texts, optional figures, and a text
 * of several lines for the repr. The functions that may have nothing to give first test ok() or
 * reached() and then return nullopt. screenSummary() builds its text from the append helpers,
 * which write whole lines and leave the stage tests to it. Nothing here changes the Outcome or
 * keeps state between calls.
 */
#include "python/outcome_object.h"

#include <cstdio>
#include <limits>

#include "numeric/number_text.h"

namespace pipeval::python {
namespace {

// Strips spaces only, and a text of nothing but spaces becomes empty. The view points into text,
// so the result is copied out.
std::string trimmed(const NumberString& text) {
    std::string_view v = text.view();
    while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
    while (!v.empty() && v.back() == ' ') v.remove_suffix(1);
    return std::string(v);
}

std::string free(double v) { return trimmed(freeFormatText(v)); }

void appendInputs(std::string& out, const Inputs& in) {
    out += "MAOP=" + free(in.MAOP) + " D=" + free(in.D) + " t=" + free(in.t) + " SMYS=" + free(in.SMYS) +
           " F=" + free(in.F) + " d=" + free(in.d) + " L=" + free(in.L) + "\n";
}

void appendPressures(std::string& out, const Outcome& o) {
    out += "  INTERMEDIATE FACTOR  (A)= " + o.A.text.str() + "\n";
    out += "  DESIGN PRESS.(P)= " + o.P.text.str() + " PSI  SAFE PRESS.(P') = " + o.Psafe.text.str() +
           " PSI\n";
    // The flags are tested independently, so one outcome can print several of these lines.
    if (o.depthOver80) out += "  REPAIR OF REPLACE PIPE BECAUSE CORROSION DEPTH EXCEEDS .8t.\n";
    if (o.safeAtMAOP) out += "  PIPE MAY BE OPERATED SAFELY AT MAOP, " + free(o.inputs.MAOP) + " PSI\n";
    if (o.maopAboveP) out += "  MAOP EXCEEDS DESIGN PRESSURE (P). VERIFY THAT THIS VARIANCE IS VALID.\n";
    if (o.reduce) out += "  REDUCE OPERATING PRESSURE SO IT WILL NOT EXCEED " + o.Psafe.text.str() + " PSI\n";
}

void appendDepth(std::string& out, const Outcome& o) {
    out += "  MAXIMUM DEPTH IS " + o.depthAllowed.text.str() + " In.  A = " + o.depthAllowedA.text.str() + "\n";
}

void appendLength(std::string& out, const Outcome& o) {
    if (o.lengthInfinite)
        out += "  MAX. LENGTH IS INFINITY.  A = " + o.lengthAllowedA.text.str() + "\n";
    else
        out += "  MAX. LENGTH IS " + o.lengthAllowed.text.str() + " In.  A = " + o.lengthAllowedA.text.str() + "\n";
}

}  // namespace

const char* statusOf(const Outcome& o) { return o.ok() ? "ok" : "runtime-error"; }

std::optional<std::string> errorMessageOf(const Outcome& o) {
    if (o.ok()) return std::nullopt;
    return std::string(errorMessage(o.failure.errorNumber));
}

std::optional<std::string> errorLocationOf(const Outcome& o) {
    if (o.ok()) return std::nullopt;
    // The qualifier selects the engine's function for a step, not the one being defined here.
    const ErrorLocation at = pipeval::errorLocationOf(o.failure.step);
    char text[16];
    // Segment 0x1C08 and offset 0x0124 give "1C08:0124".
    std::snprintf(text, sizeof text, "%04X:%04X", unsigned{at.segment}, unsigned{at.offset});
    return std::string(text);
}

std::optional<std::string> failedCalculationOf(const Outcome& o) {
    if (o.ok()) return std::nullopt;
    return std::string(calculationName(calculationOf(o.failedAt)));
}

std::optional<double> shownDepthOf(const Outcome& o) {
    if (!o.reached(Stage::shownDepth)) return std::nullopt;
    return o.depthAllowed.value;
}

std::optional<double> shownLengthOf(const Outcome& o) {
    // Tested first, because an infinite length is known from the calculation and has no printed
    // figure.
    if (o.lengthInfinite && o.reached(Stage::allowableLength)) return std::numeric_limits<double>::infinity();
    if (!o.reached(Stage::shownLength)) return std::nullopt;
    return o.lengthAllowed.value;
}

std::string screenSummary(const Outcome& o) {
    std::string out = "pipeval.Outcome: ";
    appendInputs(out, o.inputs);
    if (o.reached(Stage::shownA)) appendPressures(out, o);
    if (o.reached(Stage::shownDepthA)) appendDepth(out, o);
    if (o.reached(Stage::shownLengthA) || (o.lengthInfinite && o.reached(Stage::allowableLength)))
        appendLength(out, o);
    // The three optionals hold a value whenever ok() is false, so dereferencing them is valid
    // here.
    if (!o.ok())
        out += "  " + *errorMessageOf(o) + " in the " + *failedCalculationOf(o) + " calculation (" +
               *errorLocationOf(o) + ")\n";
    // Drops the final newline; appendInputs() has written at least one line.
    out.pop_back();
    return out;
}

}  // namespace pipeval::python
