// templateText's shorter way against the way through the 16 digits, on the
// values the screens print (whole thousandths and ten-thousandths, their
// neighbouring doubles, halves between them) and on scattered doubles, in
// fields with every kind of sign, fill and separator.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "numeric/template_text.h"

namespace {

using namespace pipeval;

std::vector<NumericField> fields() {
    std::vector<NumericField> all;
    for (const char* text : {"##.###", "#.####", "###.###", "###", "#", ".##", "#.#", "+##.##", "##.##-", "##.##+",
                             "**$#,###.##", "$$#,###", "**##.####", ",", "##,###,###.#"}) {
        std::size_t i = 0;
        all.push_back(readNumericField(text, i));
    }
    return all;
}

void expectSameTexts(double value) {
    for (const NumericField& field : fields()) {
        ASSERT_EQ(templateText(field, value).str(), templateTextByDigits(field, value).str())
            << "value " << std::hexfloat << value << std::defaultfloat << " (" << value << ") in a field of "
            << field.integerPositions << "." << field.decimalPositions;
    }
}

void expectSameTextsAround(double value) {
    expectSameTexts(value);
    expectSameTexts(-value);
    expectSameTexts(std::nextafter(value, 0.0));
    expectSameTexts(std::nextafter(value, 1e300));
}

TEST(TemplateText, ShortWayGivesTheDigitsWayOnPrintedValues) {
    for (int n = 0; n <= 20000; ++n) {
        expectSameTextsAround(n * 0.001);
        expectSameTextsAround(n * 0.0001);
        expectSameTextsAround((n + 0.5) * 0.001);   // halfway: the 16 digits decide
        expectSameTextsAround((n + 0.5) * 0.0001);
        expectSameTextsAround(static_cast<double>(n) / 1000);
    }
}

TEST(TemplateText, ShortWayGivesTheDigitsWayOnScatteredDoubles) {
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> exponent(-30, 12);
    for (int i = 0; i < 200000; ++i) expectSameTexts(std::pow(10.0, exponent(random)) * (i % 2 ? -1 : 1));
    for (double edge : {0.0, -0.0, 1e9, 999999999.99995, 999999999.9999, 5e-324, 2.2250738585072014e-308, 0.00005,
                        0.0005, 0.49995, 0.99995, 9.9995, 1e-5, 4.99999999999999e-5, HUGE_VAL, -HUGE_VAL, static_cast<double>(NAN)})
        expectSameTextsAround(edge);
}

}  // namespace
