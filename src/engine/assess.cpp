// One assessment as a pure function: the calculations in the order the
// screens run them, the printed values and their texts, and the first
// failure with the stage it stops at.
#include <array>

#include "engine/calculations.h"
#include "engine/constants.h"
#include "engine/steps.h"
#include "numeric/number_text.h"
#include "numeric/template_text.h"

namespace pipeval {

namespace {

struct StepInfo {
    Stage stage;
    ErrorLocation location;
};

// The report address of each step: segment 1A60 for the calculations of the
// result screen, 1B24 for the allowable depth, 1C08 for the allowable length;
// offsets rise through each calculation. Fixed: a report reads the same in
// every build and version.
constexpr std::array<StepInfo, static_cast<std::size_t>(Step::count)> kSteps = {{
    {Stage::pressures, {0x1A60, 0x0042}},        // designPressure
    {Stage::pressures, {0x1A60, 0x0071}},        // factorA
    {Stage::pressures, {0x1A60, 0x0093}},        // factorATruncated
    {Stage::pressures, {0x1A60, 0x00C8}},        // shortN
    {Stage::pressures, {0x1A60, 0x00F2}},        // shortS
    {Stage::pressures, {0x1A60, 0x0127}},        // shortQ
    {Stage::pressures, {0x1A60, 0x015B}},        // shortSafePressure
    {Stage::pressures, {0x1A60, 0x01A0}},        // longSafePressure
    {Stage::pressures, {0x1A60, 0x01C4}},        // safePressureCap
    {Stage::shownA, {0x1A60, 0x0315}},           // shownA
    {Stage::allowableDepth, {0x1B24, 0x0034}},   // depthS
    {Stage::allowableDepth, {0x1B24, 0x008E}},   // shortDepth
    {Stage::allowableDepth, {0x1B24, 0x00B1}},   // shortDepthTruncated
    {Stage::allowableDepth, {0x1B24, 0x00DA}},   // shortDepthCap
    {Stage::allowableDepth, {0x1B24, 0x0119}},   // longDepth
    {Stage::allowableDepth, {0x1B24, 0x0142}},   // longDepthCap
    {Stage::shownDepth, {0x1B24, 0x01E7}},       // shownDepth
    {Stage::shownDepthA, {0x1B24, 0x0236}},      // shownDepthA
    {Stage::allowableLength, {0x1C08, 0x0021}},  // infiniteFactor
    {Stage::allowableLength, {0x1C08, 0x0057}},  // infiniteSafePressure
    {Stage::allowableLength, {0x1C08, 0x007B}},  // infiniteSafePressureCap
    {Stage::allowableLength, {0x1C08, 0x00A6}},  // depthTerm
    {Stage::allowableLength, {0x1C08, 0x00D9}},  // lengthR
    {Stage::allowableLength, {0x1C08, 0x00F5}},  // lengthQ
    {Stage::allowableLength, {0x1C08, 0x0124}},  // lengthFactor
    {Stage::allowableLength, {0x1C08, 0x0150}},  // lengthFactorRounded
    {Stage::allowableLength, {0x1C08, 0x01B3}},  // checkPressure
    {Stage::allowableLength, {0x1C08, 0x01D7}},  // checkPressureCap
    {Stage::allowableLength, {0x1C08, 0x0206}},  // lengthFactorCap
    {Stage::shownLength, {0x1C08, 0x02C1}},      // shownLength
    {Stage::shownLengthA, {0x1C08, 0x0318}},     // shownLengthA
}};

const StepInfo& infoOf(Step step) { return kSteps[static_cast<std::size_t>(step)]; }

// The numeric fields of the three templates the screens print through.
NumericField fieldOf(std::string_view text) {
    std::size_t i = 0;
    return readNumericField(text, i);
}
const NumericField kFactorField = fieldOf("##.###");
const NumericField kDepthField = fieldOf("#.####");
const NumericField kWideField = fieldOf("###.###");

NumberString withoutSpaces(const NumberString& text) {
    std::string_view v = text.view();
    while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
    while (!v.empty() && v.back() == ' ') v.remove_suffix(1);
    NumberString trimmed;
    trimmed.append(v);
    return trimmed;
}

Figure freeFormat(double value) { return {value, withoutSpaces(freeFormatText(value))}; }
Figure throughTemplate(const NumericField& field, double value) {
    return {value, withoutSpaces(templateText(field, value))};
}

// The result screen: the factor, the pressures and the verdict. The factor
// is printed before the pressures, so a failure there leaves them unshown.
void pressures(Record& r, Outcome& o) {
    evaluatePressures(r);
    o.shownA = truncatedThousandths(r.A, Step::shownA);
    o.A = {r.A, throughTemplate(kFactorField, o.shownA).text};
    o.P = freeFormat(r.P);
    o.Psafe = freeFormat(r.Psafe);
    o.shortDefect = r.A <= K_A_LIMIT;
    o.safeAtMAOP = r.Psafe >= r.MAOP;
    o.reduce = r.MAOP > r.Psafe;
    o.maopAboveP = r.MAOP > r.P;
}

// The depth line: the allowable depth and the factor, both rounded to thousandths.
void allowableDepth(Record& r, Outcome& o) {
    calculateAllowableDepth(r);
    o.dAllow = r.dAllow;
    o.depthAllowed = throughTemplate(kDepthField, roundedThousandths(r.dAllow, Step::shownDepth));
    o.depthAllowedA = throughTemplate(o.shortDefect ? kFactorField : kWideField,
                                      roundedThousandths(r.A, Step::shownDepthA));
}

// The length line: the infinite length shows the factor as it stands, a
// finite one the length and the truncated factor.
void allowableLength(Record& r, Outcome& o) {
    o.lengthInfinite = calculateAllowableLength(r);
    o.aAllow = r.aAllow;
    if (o.lengthInfinite) {
        o.lengthAllowedA = throughTemplate(kWideField, r.aAllow);
        return;
    }
    o.lengthAllowed = throughTemplate(kWideField, allowableLength(r));
    o.lengthAllowedA = throughTemplate(kWideField, truncatedThousandths(r.aAllow, Step::shownLengthA));
}

}  // namespace

Stage stageOf(Step step) { return infoOf(step).stage; }

ErrorLocation errorLocationOf(Step step) { return infoOf(step).location; }

Calculation calculationOf(Stage stage) {
    if (stage <= Stage::shownA) return Calculation::pressures;
    if (stage <= Stage::shownDepthA) return Calculation::allowableDepth;
    return Calculation::allowableLength;
}

std::string_view calculationName(Calculation c) {
    switch (c) {
        case Calculation::pressures: return "pressures";
        case Calculation::allowableDepth: return "allowable depth";
        case Calculation::allowableLength: return "allowable length";
    }
    return "";
}

Outcome assess(const Inputs& inputs) {
    Outcome o;
    o.inputs = inputs;
    Record r(inputs);
    o.depthOver80 = depthExceedsDeepLimit(r);
    o.depthUnder10 = depthWithinShallowLimit(r);
    try {
        pressures(r, o);
        allowableDepth(r, o);
        allowableLength(r, o);
    } catch (const StepFailed& failed) {
        o.failure = {failed.step, failed.errorNumber};
        o.failedAt = stageOf(failed.step);
    }
    return o;
}

}  // namespace pipeval
