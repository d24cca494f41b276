/*
 * Tests how numbers and text are printed through a template. The first tests look at a single
 * number field and use printed, which builds a new Console for each value. The Walk tests keep one
 * console and send several items through a template, to show where the walk stops, when it starts
 * again and when the template is dropped. Refused items end the program with ProgramEnded and
 * leave a message in the recording host.
 */
#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "runtime/runtime.h"
#include "support/test_session.h"

namespace pipeval {
namespace {

// Prints one template number item at the top left of a fresh console and
// returns what it printed.
std::string printed(std::string_view templateText, double value) {
    Console c;
    c.setTemplate(templateText);
    c.printNumber(value, ItemEnd::noLineEnd);
    c.endPrint();
    EXPECT_EQ(c.cursorRow(), 1);
    return c.rowText(1).substr(0, c.cursorColumn() - 1);
}

// Widening the float keeps its error, so 1786 * kMilli lies slightly above 1.786 and still has to
// print as 1.786.
const double kMilli = static_cast<double>(0.001f);

// One value with the text expected from each of three templates, leading spaces and "%" included.
struct TableRow {
    double value;
    const char* twoThree;    // "##.###"
    const char* oneFour;     // "#.####"
    const char* threeThree;  // "###.###"
};

TEST(TemplateNumber, ProgramTemplatesTable) {
    // A number too long for its field gets "%" in front and is printed in full while it needs up
    // to four positions too many; from five on it changes to D notation. So 234567.5 is plain in
    // "##.###" but 0.2346D+06 in "#.####". A minus sign takes a position too, which is why
    // -1234567 changes in "###.###" and 1234567 does not. An exponent above 99 shows "%" and its
    // last digit, so 299 becomes %9.
    const TableRow rows[] = {
        {1786 * kMilli, " 1.786", "1.7860", "  1.786"},
        {146 * kMilli, " 0.146", "0.1460", "  0.146"},
        {5, " 5.000", "5.0000", "  5.000"},
        {0, " 0.000", "0.0000", "  0.000"},
        {0.72, " 0.720", "0.7200", "  0.720"},
        {2.0005, " 2.001", "2.0005", "  2.001"},
        {1.0005, " 1.001", "1.0005", "  1.001"},  // binary value just below 1.0005
        {0.0004, " 0.000", "0.0004", "  0.000"},
        {0.0005, " 0.001", "0.0005", "  0.001"},
        {9.9996, "10.000", "9.9996", " 10.000"},
        {12.3456, "12.346", "%12.3456", " 12.346"},
        {99.9996, "%100.000", "%99.9996", "100.000"},
        {123.4, "%123.400", "%123.4000", "123.400"},
        {23456.5, "%23456.500", "%23456.5000", "%23456.500"},
        {234567.5, "%234567.500", "%0.2346D+06", "%234567.500"},
        {1234567, "% 1.235D+06", "%0.1235D+07", "%1234567.000"},
        {12345678, "% 1.235D+07", "%0.1235D+08", "% 12.346D+06"},
        {-0.5, "-0.500", "-.5000", " -0.500"},
        {-1.5, "-1.500", "%-1.5000", " -1.500"},
        {-12.5, "%-12.500", "%-12.5000", "-12.500"},
        {-0.0001, "-0.000", "-.0001", " -0.000"},
        {-1234567, "%-1.235D+06", "%-.1235D+07", "%-12.346D+05"},
        {1e300, "% 1.000D+%0", "%0.1000D+%1", "% 10.000D+%9"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(printed("##.###", r.value), r.twoThree) << r.value;
        EXPECT_EQ(printed("#.####", r.value), r.oneFour) << r.value;
        EXPECT_EQ(printed("###.###", r.value), r.threeThree) << r.value;
    }
}

TEST(TemplateNumber, FurtherEdges) {
    struct Case {
        const char* templateText;
        double value;
        const char* text;
    };
    // Rounding can change the size of a number. For -9999999.5 the mantissa 9.9999995 rounds to
    // 10.000, so it is written as 1.000 and the exponent goes from 6 to 7.
    const Case cases[] = {
        {"##.###", -0.0, " 0.000"},       // negative zero has no sign
        {"##.###", -0.00049, "-0.000"},   // shown as zero, keeps its "-"
        {"##.###", 0.00001, " 0.000"},    // k < 0: zero without rounding
        {"##.###", 99.99949, "99.999"},
        {"##.###", 9999.5, "%9999.500"},  // excess 2
        {"##.###", 99999.5, "%99999.500"},  // excess 3
        {"##.###", 999999.5, "%999999.500"},  // excess 4
        {"##.###", -9999999.5, "%-1.000D+07"},  // carry through nines in the mantissa
        {"##.###", 1e100, "% 1.000D+%0"},
        {"##.###", -1e300, "%-1.000D+%0"},
        {"##", 7.5, " 8"},
        {"##", -7.4, "-7"},
        {"#", 12345678, "%1D+07"},   // no point: one mantissa digit, no spaces
        {"#", -12345678, "%%-1D+07"},  // single "#" and negative: a second "%"
        {".##", 0.255, ".26"},
        {".##", -0.5, "%-.50"},
        {"##.", 3.5, " 4."},
        {"########################", 1e20, "   100000000000000000000"},  // width 24
    };
    for (const auto& c : cases)
        EXPECT_EQ(printed(c.templateText, c.value), c.text) << c.templateText << " " << c.value;
}

TEST(TemplateNumber, TemplateTextOfAField) {
    // Two digits before the point, a point and three after it, the same field as "##.###", here
    // formatted without a console.
    NumericField f{2, true, 3};
    EXPECT_EQ(templateText(f, 1.786).str(), " 1.786");
    EXPECT_EQ(templateText(f, 123.4).str(), "%123.400");
}

// ---- the walk -----------------------------------------------------------------

struct Walk : ::testing::Test {
    testing_support::TestSession<> session;
    Console& c = session.console();
    RecordingHost& host = session.host;
    std::string row(int r) { return c.rowText(r).substr(0, 20); }
    // Runs one template number item that must end the program; returns the error number.
    int failingItem(std::string_view templateText, double value) {
        // The template is set outside the try block, so only an end caused by the item itself is
        // caught. A result of 0 means the item printed without ending the program.
        c.setTemplate(templateText);
        try {
            c.printNumber(value, ItemEnd::noLineEnd);
        } catch (const ProgramEnded& ended) {
            return ended.errorNumber;
        }
        return 0;
    }
};

TEST_F(Walk, LiteralsBeforeAndAfterTheField) {
    c.setTemplate("P=##.# psi");
    c.printNumber(1.25, ItemEnd::withLineEnd);
    EXPECT_EQ(row(1), "P= 1.3 psi          ");
    EXPECT_EQ(c.cursorRow(), 2);
    EXPECT_EQ(c.cursorColumn(), 1);
}

// Each item prints its field and the literals after it, up to the next field or the end of the
// template. The third item begins the template again with "<", and endPrint leaves the last ">"
// unprinted because the walk is still waiting at the second field.
TEST_F(Walk, FurtherItemsUseTheNextFieldThenStartAgain) {
    c.setTemplate("<#x#>");
    c.printNumber(1, ItemEnd::noLineEnd);
    EXPECT_EQ(row(1).substr(0, 3), "<1x");  // the walk waits at the second field
    c.printNumber(2, ItemEnd::noLineEnd);
    c.printNumber(3, ItemEnd::noLineEnd);
    c.endPrint();
    EXPECT_EQ(row(1), "<1x2><3x            ");
}

TEST_F(Walk, TwoItemsThroughOneFieldStandSideBySide) {
    c.setTemplate("##.###");
    c.printNumber(1, ItemEnd::noLineEnd);
    c.printNumber(-2, ItemEnd::withLineEnd);
    EXPECT_EQ(row(1), " 1.000-2.000        ");
}

TEST_F(Walk, UnderscorePrintsTheNextCharacterAsItIs) {
    // The pairs _#, __ and _! give #, _ and !, and ## between them is the field. The last
    // underscore has no character after it and prints as itself.
    c.setTemplate("_#__##_!_");
    c.printNumber(42, ItemEnd::withLineEnd);
    EXPECT_EQ(row(1), "#_42!_              ");
}

// Each of these characters can be part of a field, but here the +, * and $ are not followed by
// what a field needs, the backslash has no partner, and the carets follow no digit field.
TEST_F(Walk, CharactersThatOpenNoFieldAreLiterals) {
    c.setTemplate("a+b*c$d.e, \\x^^^^ #");
    c.printNumber(5, ItemEnd::withLineEnd);
    EXPECT_EQ(row(1), "a+b*c$d.e, \\x^^^^ 5 ");
}

// The field is six wide and only columns 78 to 80 are free, so it is split after the point and the
// digits 786 open row 2.
TEST_F(Walk, WrapsAtColumn80WithoutTheFitRule) {
    c.printText(std::string(77, 'x'), ItemEnd::noLineEnd);
    c.setTemplate("##.###");
    c.printNumber(1786 * kMilli, ItemEnd::noLineEnd);
    EXPECT_EQ(c.rowText(1).substr(77), " 1.");
    EXPECT_EQ(row(2).substr(0, 4), "786 ");
    EXPECT_EQ(c.cursorRow(), 2);
    EXPECT_EQ(c.cursorColumn(), 4);
}

// endPrint drops the template, so the second 0.72 prints as " .72", without the zero in front and
// without padding to a field.
TEST_F(Walk, NextStatementPrintsInFreeFormat) {
    c.printText("F=", ItemEnd::noLineEnd);
    c.setTemplate("##.###");
    c.printNumber(0.72, ItemEnd::noLineEnd);
    c.endPrint();
    c.printText("x", ItemEnd::noLineEnd);
    c.printNumber(0.72, ItemEnd::withLineEnd);
    c.setTemplate("#.#");
    c.printNumber(1, ItemEnd::withLineEnd);  // a line end drops the template too
    c.printNumber(1, ItemEnd::withLineEnd);
    EXPECT_EQ(row(1), "F= 0.720x .72       ");
    EXPECT_EQ(row(2), "1.0                 ");
    EXPECT_EQ(row(3), " 1                  ");
}

TEST_F(Walk, RefusalsAndTheirNumbers) {
    struct Case {
        const char* templateText;
        int error;
        const char* printedFirst;
    };
    // The point counts towards the width, so 12 + 1 + 12 is refused as 25 just like 25 number
    // signs. A number that meets a text field is a type mismatch. Literals before the failing
    // place are already on the screen, as printedFirst records.
    const Case cases[] = {
        {"", kIllegalFunctionCall, ""},
        {"no field", kIllegalFunctionCall, "no field"},
        {"#########################", kIllegalFunctionCall, ""},  // 25 wide
        {"############.############", kIllegalFunctionCall, ""},
        {"a!", kTypeMismatch, "a"},
        {"&", kTypeMismatch, ""},
        {"b\\  \\", kTypeMismatch, "b"},
        {"\\\\", kTypeMismatch, ""},
    };
    for (const auto& k : cases) {
        // The cases share one session, so the screen and the recorded output are cleared, or an
        // earlier message could satisfy the search below.
        c.reset();
        host.output.clear();
        EXPECT_EQ(failingItem(k.templateText, 1), k.error) << k.templateText;
        // One column more than the expected text is compared, to show that nothing was printed
        // after it.
        EXPECT_EQ(c.rowText(1).substr(0, std::string_view(k.printedFirst).size() + 1),
                  std::string(k.printedFirst) + " ")
            << k.templateText;
        std::string message(errorMessage(k.error));
        EXPECT_NE(host.output.find(message + " in module PIPEVAL  at address "), std::string::npos)
            << host.output;
    }
}

// Eleven positions, the point and twelve decimals make 24, the widest field accepted. Ten blanks
// come before the zero.
TEST_F(Walk, FieldOfWidth24IsAccepted) {
    c.setTemplate("###########.############");
    c.printNumber(0.5, ItemEnd::withLineEnd);
    EXPECT_EQ(c.rowText(1).substr(0, 25), "          0.500000000000 ");
}

TEST_F(Walk, FieldAfterTheFirstItemIsNotRefused) {
    // Only the first item of a template without a field fails; a template whose
    // field comes last restarts cleanly.
    c.setTemplate("ab#");
    c.printNumber(1, ItemEnd::noLineEnd);
    c.printNumber(2, ItemEnd::withLineEnd);
    EXPECT_EQ(row(1), "ab1ab2              ");
}

// ---- characters the program does not use ------------------------------------

TEST(TemplateExtras, SignDollarFillSeparatorsAndExponentFields) {
    struct Case {
        const char* templateText;
        double value;
        const char* text;
    };
    // Each character of a field adds to its width: "**" gives two positions that are filled with
    // stars, and a minus takes one of them, so -1.5 prints as "*-1.50". With four carets one
    // position before the point is kept for the sign, hence " 1.23D+03". A fifth caret makes room
    // for a three-digit exponent, so 1e300 needs no "%".
    const Case cases[] = {
        {"+##.##", 1.5, " +1.50"},
        {"+##.##", -1.5, " -1.50"},
        {"+#.##", 0.5, "+0.50"},
        {"##.##-", 1.5, " 1.50 "},
        {"##.##-", -1.5, " 1.50-"},
        {"##.##+", 1.5, " 1.50+"},
        {"##.##+", -1.5, " 1.50-"},
        {"**#.##", 1.5, "**1.50"},
        {"**#.##", -1.5, "*-1.50"},
        {"$$#.##", 1.5, " $1.50"},
        {"$$#.##", -1.5, "-$1.50"},
        {"**$#.##", 1.5, "**$1.50"},
        {"#,###.##", 1234.5, "1,234.50"},
        {"##,###,###", 1234567, " 1,234,567"},
        {"#,###", 12, "   12"},
        {"##.##^^^^", 1234.5, " 1.23D+03"},
        {"##.##^^^^", -0.000123, "-1.23D-04"},
        {"##.##^^^^^", 1e300, " 1.00D+300"},
        {"##.##^^^^", 1e300, " 1.00D+%0"},
        {"##.##^^^^", 0, " 0.00D+00"},
        {"+.##^^^^", 5, "+.50D+01"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(printed(c.templateText, c.value), c.text) << c.templateText << " " << c.value;
}

}  // namespace
}  // namespace pipeval

namespace pipeval {
namespace {

class TextThroughTemplate : public ::testing::Test {
protected:
    Console& console() { return session.console(); }
    testing_support::TestSession<> session;
    // Bound to the session declared above it, so the two must keep this order.
    RecordingHost& host = session.host;
};

TEST_F(TextThroughTemplate, TextFieldsShowTheText) {
    Console& c = console();
    // The "!" field takes the first character, "&" the whole text, and the backslash pair as many
    // characters as it is wide. With two spaces between them that is four, so "fghij" loses its j.
    c.setTemplate("[!][&][\\  \\]");
    c.printText("abc", ItemEnd::noLineEnd);
    c.printText("de", ItemEnd::noLineEnd);
    c.printText("fghij", ItemEnd::withLineEnd);
    EXPECT_EQ(c.rowText(1).substr(0, 14), "[a][de][fghi] ");
}

TEST_F(TextThroughTemplate, TextMeetingANumericFieldIsTypeMismatch) {
    console().setTemplate("##.###");
    EXPECT_THROW(console().printText("x", ItemEnd::withLineEnd), ProgramEnded);
    EXPECT_NE(host.output.find("Type mismatch in module PIPEVAL "), std::string::npos);
}

}  // namespace
}  // namespace pipeval
