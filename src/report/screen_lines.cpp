/*
 * Rebuilds the console's result rows from an Outcome, as far as its calculation got. Both
 * functions test the stages reached before they use the figures, and Row assembles a line from
 * fixed text, free-format numbers and template numbers. A row is finished with done(), also when a
 * missing stage cuts it short.
 */
#include "report/screen_lines.h"

#include <string_view>

#include "numeric/number_text.h"
#include "numeric/template_text.h"

namespace pipeval::report {

namespace {

// One row as the console builds it: texts, free-format numbers (sign
// position, digits, one space after) and template numbers.
class Row {
public:
    Row& text(std::string_view s) {
        row_ += s;
        return *this;
    }
    Row& number(double v) {
        row_ += freeFormatText(v).view();
        row_ += ' ';
        return *this;
    }
    // Parses the numeric field at the start of the pattern and formats the value by it; any text
    // after that field would not be printed.
    Row& templated(std::string_view pattern, double v) {
        std::size_t i = 0;
        row_ += templateText(readNumericField(pattern, i), v).view();
        return *this;
    }
    std::string done() {
        while (!row_.empty() && row_.back() == ' ') row_.pop_back();
        // Moves the text out, so done() is the last call on a Row.
        return std::move(row_);
    }

private:
    std::string row_;
};

}  // namespace

// The conditions are tested independently, so one outcome can give several verdicts, in this
// order.
std::vector<std::string> verdictLines(const Outcome& o) {
    std::vector<std::string> lines;
    if (!o.reached(Stage::shownA)) return lines;
    if (o.depthOver80) lines.push_back("REPAIR OF REPLACE PIPE BECAUSE CORROSION DEPTH EXCEEDS .8t.");
    if (o.safeAtMAOP)
        lines.push_back(Row().text("PIPE MAY BE OPERATED SAFELY AT MAOP,").number(o.inputs.MAOP).text("PSI").done());
    if (o.maopAboveP) lines.push_back("MAOP EXCEEDS DESIGN PRESSURE (P). VERIFY THAT THIS VARIANCE IS VALID.");
    if (o.reduce) {
        lines.push_back(Row().text("REDUCE OPERATING PRESSURE SO IT WILL NOT EXCEED").number(o.Psafe.value)
                            .text("PSI, SO THAT PIPE").done());
        lines.push_back("WILL OPERATE LEGEALLY AND SAFELY.");
    }
    return lines;
}

std::vector<std::string> allowableLines(const Outcome& o) {
    std::vector<std::string> lines;
    if (!o.reached(Stage::shownA) || !o.reached(Stage::allowableDepth)) return lines;
    Row depth;
    depth.text("WITH CORR.LNGTH.").number(o.inputs.L).text(o.shortDefect ? "In., MAXIMUM DEPTH IS " : "In., MAX.DEPTH IS ");
    // The comma expression adds the partial row and then returns the list. Here the row ends after
    // "DEPTH IS", its trailing space dropped by done().
    if (!o.reached(Stage::shownDepth)) return lines.push_back(depth.done()), lines;
    depth.templated("#.####", o.depthAllowed.value).text(o.shortDefect ? " In.   A = " : " Inch.  A = ");
    if (!o.reached(Stage::shownDepthA)) return lines.push_back(depth.done()), lines;
    lines.push_back(depth.templated(o.shortDefect ? "##.###" : "###.###", o.depthAllowedA.value).done());
    if (!o.reached(Stage::allowableLength)) return lines;
    // An unlimited length takes three rows: a blank one, the label ending in "A =", and the area
    // on its own.
    if (o.lengthInfinite) {
        lines.push_back("");
        lines.push_back(Row().text("  WITH CORR.DEPTH").number(o.inputs.d).text("In., MAX. LENGTH IS INFINITY.  A = ").done());
        lines.push_back(Row().templated("###.###", o.aAllow).done());
    } else {
        Row length;
        length.text("WITH CORR.DEPTH").number(o.inputs.d).text("In., MAX. LENGTH IS ");
        if (!o.reached(Stage::shownLength)) return lines.push_back(length.done()), lines;
        length.templated("###.###", o.lengthAllowed.value).text(" In. A = ");
        if (!o.reached(Stage::shownLengthA)) return lines.push_back(length.done()), lines;
        lines.push_back(length.templated("###.###", o.lengthAllowedA.value).done());
    }
    // Reached after both allowable results are complete; any earlier cut has already returned.
    if (o.depthOver80)
        lines.push_back(Row().text("!!! BUT").number(o.inputs.d).text(" Inch EXCEEDS ALLOWABLE CORROSION DEPTH !!!").done());
    return lines;
}

}  // namespace pipeval::report
