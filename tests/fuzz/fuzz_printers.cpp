// The free-format and template printers on any double and any template.
//
// Input bytes: [8 bytes: the double] [integer positions] [point and decimals]
// [template text, up to 64 bytes]. Checks:
// - decimalDigits against the exact decimal expansion rounded half up at the
//   16th digit, and numberText against the fixed and exponent forms built from
//   those digits (at most 23 characters);
// - templateText in the numeric field given by the two bytes: the same as
//   through the value's 16 digits (templateTextByDigits); exactly the field
//   width when the value fits, "%" and the fixed form 1 to 4 characters wider,
//   or "%" and the exponent form, each chosen by the value's size, and showing
//   the value to the field's last decimal;
// - a print statement with the template text: prints, or ends the program with
//   "Illegal function call" or "Type mismatch" only.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "console/console.h"
#include "numeric/number_text.h"
#include "numeric/template_text.h"
#include "console/template.h"
#include "fuzz/fuzz_check.h"
#include "runtime/runtime.h"
#include "runtime/session.h"
#include "support/recording_host.h"
#include "support/scripted_keyboard.h"

namespace {

using namespace pipeval;

constexpr std::size_t kMaxTemplate = 64;

struct Digits {
    bool negative = false;
    std::string digits;  // no trailing zeros; "0" for zero
    int exponent = 0;    // magnitude = digits x 10^exponent
};

// The exact decimal expansion of a finite double (at most 767 significant
// digits), rounded half up to 16 significant digits.
Digits referenceDigits(double value) {
    Digits out;
    out.negative = std::signbit(value) && value != 0.0;
    if (value == 0.0) {
        out.digits = "0";
        return out;
    }
    static char text[1024];
    std::snprintf(text, sizeof text, "%.800e", std::fabs(value));
    std::string all;
    const char* p = text;
    for (; *p != 'e'; ++p)
        if (*p != '.') all.push_back(*p);
    int decade = std::atoi(p + 1);
    std::string kept = all.substr(0, 16);
    if (all[16] >= '5') {
        int i = 15;
        while (i >= 0 && kept[i] == '9') kept[i--] = '0';
        if (i < 0) {
            kept = "1" + std::string(15, '0');
            ++decade;
        } else {
            ++kept[i];
        }
    }
    out.exponent = decade - 15;
    while (kept.size() > 1 && kept.back() == '0') {
        kept.pop_back();
        ++out.exponent;
    }
    out.digits = kept;
    return out;
}

std::string referenceNumberText(const Digits& d) {
    std::string text = d.negative ? "-" : " ";
    const int n = static_cast<int>(d.digits.size());
    const int e = d.exponent;
    if (std::abs(e) <= 16 && n + e <= 16) {
        if (n + e <= 0) return text + "." + std::string(-(n + e), '0') + d.digits;
        if (n + e < n) return text + d.digits.substr(0, n + e) + "." + d.digits.substr(n + e);
        return text + d.digits + std::string(e, '0');
    }
    const int x = n + e - 1;
    text += d.digits.substr(0, 1);
    if (n > 1) text += "." + d.digits.substr(1);
    char exponent[16];
    std::snprintf(exponent, sizeof exponent, "D%c%02d", x < 0 ? '-' : '+', std::abs(x));
    return text + exponent;
}

void checkFreeFormat(double value) {
    const Digits expected = referenceDigits(value);
    const DecimalDigits got = decimalDigits(value);
    FUZZ_CHECK(got.negative == expected.negative && got.exponent == expected.exponent &&
                   std::string(got.digits, static_cast<std::size_t>(got.count)) == expected.digits,
               "decimalDigits of %a: %.*s e%d, expected %s e%d", value, got.count, got.digits, got.exponent,
               expected.digits.c_str(), expected.exponent);
    const std::string text = freeFormatText(value).str();
    FUZZ_CHECK(text.size() <= 23, "freeFormatText of %a is %zu characters", value, text.size());
    FUZZ_CHECK(text == referenceNumberText(expected), "freeFormatText of %a is '%s', expected '%s'", value,
               text.c_str(), referenceNumberText(expected).c_str());
}

// ---- template text in a numeric field ---------------------------------------------

// Where |value|, rounded to the field's decimals, stands against 10^m: -1 below,
// +1 at or above, 0 too close to tell from the binary value.
int sideOf(long double magnitude, int m, int decimals) {
    const long double boundary = std::pow(10.0L, m) - 0.5L * std::pow(10.0L, -decimals);
    if (magnitude < boundary * (1 - 1e-12L)) return -1;
    if (magnitude > boundary * (1 + 1e-12L)) return 1;
    return 0;
}

// The number a fixed-form text shows ("%", spaces and the placeholder "0" aside).
long double shownValue(std::string_view text) {
    std::string plain;
    for (char c : text)
        if (c != '%' && c != ' ') plain.push_back(c);
    return std::strtold(plain.c_str(), nullptr);
}

void checkTemplateText(double value, const NumericField& field) {
    const std::string text = templateText(field, value).str();
    FUZZ_CHECK(text == templateTextByDigits(field, value).str(), "templateText of %a is '%s', through its digits '%s'",
               value, text.c_str(), templateTextByDigits(field, value).str().c_str());
    const int width = field.width();
    const int I = field.integerPositions;
    const int d = field.decimalPositions;
    const bool negative = value < 0;
    const int s = negative ? 1 : 0;
    const long double magnitude = std::fabs(static_cast<long double>(value));
    const bool overflowMark = !text.empty() && text[0] == '%';
    const bool exponentForm = text.find('D') != std::string::npos;
    const char* what = text.c_str();

    // Fits when its integer digits and sign take at most I positions; the "%"
    // with the fixed form takes up to 4 more.
    const int fits = I - s < 0 ? 1 : sideOf(magnitude, I - s, d);
    const int fitsWider = sideOf(magnitude, I - s + 4, d);
    if (!overflowMark) {
        FUZZ_CHECK(static_cast<int>(text.size()) == width, "'%s' in a field of %d", what, width);
        FUZZ_CHECK(fits <= 0, "%a shown without '%%' in %d.%d as '%s'", value, I, d, what);
    } else if (!exponentForm) {
        FUZZ_CHECK(static_cast<int>(text.size()) >= width + 2 && static_cast<int>(text.size()) <= width + 5,
                   "'%s' for a field of %d", what, width);
        FUZZ_CHECK(fits >= 0 && fitsWider <= 0, "%a in %d.%d as '%s'", value, I, d, what);
    } else {
        const bool doublePercent = text.size() > 1 && text[1] == '%';
        const int expected = doublePercent ? width + 7 : width + 5;
        FUZZ_CHECK(static_cast<int>(text.size()) == expected, "'%s' for a field of %d", what, width);
        FUZZ_CHECK(fitsWider >= 0, "%a in %d.%d as '%s'", value, I, d, what);
    }
    if (!exponentForm) {
        const long double shown = shownValue(text);
        const long double tolerance = 0.5L * std::pow(10.0L, -d) * (1 + 1e-9L) + magnitude * 1e-15L;
        FUZZ_CHECK(std::fabs(shown - static_cast<long double>(value)) <= tolerance, "%a in %d.%d as '%s'", value,
                   I, d, what);
    }
}

NumericField fieldOf(std::uint8_t integerByte, std::uint8_t decimalByte) {
    NumericField field;
    field.point = (decimalByte & 0x80) != 0;
    field.decimalPositions = field.point ? (decimalByte & 0x7F) % (kMaxFieldWidth) : 0;
    const int room = kMaxFieldWidth - (field.point ? 1 : 0) - field.decimalPositions;
    field.integerPositions = integerByte % (room + 1);
    if (field.integerPositions == 0 && field.decimalPositions == 0) field.integerPositions = 1;
    return field;
}

// ---- a print statement with any template ------------------------------------------

void checkTemplateStatement(double value, std::string_view templateText, bool asText) {
    RecordingHost host;
    ScriptedKeyboard noKeys;
    Session session(noKeys, host);
    SessionScope installed(session);
    Console& c = session.console;
    try {
        c.setTemplate(templateText);
        if (asText) c.printText("text item", ItemEnd::noLineEnd);
        c.printNumber(value, ItemEnd::noLineEnd);
        c.printNumber(-value, ItemEnd::withLineEnd);
        FUZZ_CHECK(host.output.empty(), "printed and reported '%s'", host.output.c_str());
    } catch (const ProgramEnded& ended) {
        const bool known = ended.errorNumber == kIllegalFunctionCall || ended.errorNumber == kTypeMismatch ||
                           (ended.errorNumber == kOverflow && !std::isfinite(value));
        FUZZ_CHECK(known, "template ended the program with error %d: '%s'", ended.errorNumber,
                   host.output.c_str());
        FUZZ_CHECK(host.output.find(" in module PIPEVAL  at address ") != std::string::npos, "report '%s'",
                   host.output.c_str());
    }
    FUZZ_CHECK(c.cursorRow() >= 1 && c.cursorRow() <= kTextAreaRows, "cursor on row %d", c.cursorRow());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < sizeof(double) + 2) return 0;
    double value;
    std::memcpy(&value, data, sizeof value);
    const std::size_t textLength = std::min(size - sizeof(double) - 2, kMaxTemplate);
    const std::string_view templateText(reinterpret_cast<const char*>(data + sizeof(double) + 2), textLength);

    if (std::isfinite(value)) {
        checkFreeFormat(value);
        checkTemplateText(value, fieldOf(data[8], data[9]));
    }
    checkTemplateStatement(value, templateText, (data[9] & 1) != 0);
    return 0;
}
