#include "numeric/number_reader.h"

#include <cstddef>
#include <cstdint>

#include "numeric/decimal_scale.h"

namespace pipeval {
namespace {

using Outcome = NumberReading::Outcome;

constexpr NumberReading refusal(Outcome outcome) { return {outcome, 0.0}; }
constexpr NumberReading acceptance(double value) { return {Outcome::accepted, value}; }

// Walks the edit line one byte at a time; past the end it sees '\0' (a byte
// the line may also hold, but then it is never accepted by anything).
class LineCursor {
public:
    explicit LineCursor(std::string_view line) : line_(line) {}

    bool atEnd() const { return pos_ >= line_.size(); }
    char peek() const { return atEnd() ? '\0' : line_[pos_]; }
    void advance() { ++pos_; }
    void skipSpaces() {
        while (!atEnd() && line_[pos_] == ' ') ++pos_;
    }

private:
    std::string_view line_;
    std::size_t pos_ = 0;
};

bool isDecimalDigit(char c) { return c >= '0' && c <= '9'; }
bool isTypeSuffix(char c) { return c == '#' || c == '!' || c == '%' || c == '&'; }
bool isExponentLetter(char c) { return c == 'E' || c == 'e' || c == 'D' || c == 'd'; }

// Takes an optional "+" or "-"; true for "-".
bool takeSign(LineCursor& cursor) {
    const char c = cursor.peek();
    if (c != '+' && c != '-') return false;
    cursor.advance();
    return c == '-';
}

struct LineTail {
    bool wellFormed = false;  // only spaces after the suffix
    char suffix = '\0';       // '\0' for none
};

// Takes an optional type suffix, then trailing spaces; the line must end there.
LineTail takeSuffixAndEnd(LineCursor& cursor) {
    LineTail tail;
    if (isTypeSuffix(cursor.peek())) {
        tail.suffix = cursor.peek();
        cursor.advance();
    }
    cursor.skipSpaces();
    tail.wellFormed = cursor.atEnd();
    return tail;
}

bool suffixAcceptsInteger(char suffix, std::int64_t value) {
    if (suffix == '%') return value >= -32768 && value <= 32767;
    if (suffix == '&') return value >= -2147483648LL && value <= 2147483647LL;
    return true;
}

// ---- Decimal numbers ----------------------------------------------------

constexpr int kMantissaDigits = 18;  // significant digits a read keeps
constexpr int kExponentHold = 32767;
constexpr int kScaleMin = -346;
constexpr int kScaleMax = 314;
// Larger than any value a "%" or "&" suffix accepts; the integer value stops
// growing here so it cannot overflow.
constexpr std::int64_t kIntegerCeiling = 10'000'000'000LL;

struct DecimalNumber {
    bool negative = false;
    // Digit counts are 64-bit so that no line, however long, can overflow them.
    std::int64_t digitCount = 0;         // all digits of the mantissa
    std::int64_t digitsBeforePoint = 0;  // digits standing before the decimal point
    std::int64_t leadingZeros = 0;       // digits before the first non-zero digit
    std::int64_t significantCount = 0;   // digits from the first non-zero digit on
    std::uint64_t leadingDigits = 0;  // the first 18 significant digits, as read
    std::int64_t integerValue = 0;    // the significant digits, held at kIntegerCeiling
    bool hasPoint = false;
    bool hasExponentLetter = false;
    int exponent = 0;  // signed, magnitude held at 32767
    char suffix = '\0';
};

void addMantissaDigit(DecimalNumber& number, char c) {
    const int digit = c - '0';
    ++number.digitCount;
    if (!number.hasPoint) ++number.digitsBeforePoint;
    if (number.significantCount == 0 && digit == 0) {
        ++number.leadingZeros;
        return;
    }
    ++number.significantCount;
    if (number.significantCount <= kMantissaDigits) number.leadingDigits = number.leadingDigits * 10 + digit;
    if (number.integerValue < kIntegerCeiling) number.integerValue = number.integerValue * 10 + digit;
}

// Digits with at most one decimal point. A second point ends the mantissa; it
// belongs to the mantissa only when no digit came before it.
void readMantissa(LineCursor& cursor, DecimalNumber& number) {
    for (;;) {
        cursor.skipSpaces();
        const char c = cursor.peek();
        if (isDecimalDigit(c)) {
            addMantissaDigit(number, c);
        } else if (c == '.' && !number.hasPoint) {
            number.hasPoint = true;
        } else {
            if (c == '.' && number.digitCount == 0) cursor.advance();
            return;
        }
        cursor.advance();
    }
}

// "E" or "D", an optional sign and digits; the letter alone means 0.
void readExponent(LineCursor& cursor, DecimalNumber& number) {
    cursor.skipSpaces();
    if (!isExponentLetter(cursor.peek())) return;
    cursor.advance();
    number.hasExponentLetter = true;
    cursor.skipSpaces();
    const bool negative = takeSign(cursor);
    int magnitude = 0;
    for (;;) {
        cursor.skipSpaces();
        const char c = cursor.peek();
        if (!isDecimalDigit(c)) break;
        magnitude = magnitude * 10 + (c - '0');
        if (magnitude > kExponentHold) magnitude = kExponentHold;
        cursor.advance();
    }
    number.exponent = negative ? -magnitude : magnitude;
}

bool isPlainInteger(const DecimalNumber& number) {
    return number.digitCount > 0 && !number.hasPoint && !number.hasExponentLetter;
}

bool decimalSuffixAccepted(const DecimalNumber& number) {
    if (number.suffix != '%' && number.suffix != '&') return true;
    if (!isPlainInteger(number)) return false;
    const std::int64_t value = number.negative ? -number.integerValue : number.integerValue;
    return suffixAcceptsInteger(number.suffix, value);
}

// M: the first 18 significant digits, zeros appended up to 18 digits.
std::uint64_t eighteenDigitMantissa(const DecimalNumber& number) {
    std::uint64_t m = number.leadingDigits;
    for (std::int64_t i = number.significantCount; i < kMantissaDigits; ++i) m *= 10;
    return m;
}

// k with M * 10^k = the mantissa truncated to 18 significant digits times
// 10^exponent, clamped to the range the scale factors cover.
int decimalScale(const DecimalNumber& number) {
    const std::int64_t k =
        number.digitsBeforePoint - number.leadingZeros - kMantissaDigits + number.exponent;
    if (k < kScaleMin) return kScaleMin;
    if (k > kScaleMax) return kScaleMax;
    return static_cast<int>(k);
}

NumberReading decimalValue(const DecimalNumber& number) {
    if (number.significantCount == 0) return acceptance(0.0);
    const DecimalMagnitude magnitude =
        decimalMagnitude<WorkingFormat>(eighteenDigitMantissa(number), decimalScale(number));
    if (magnitude.overflow) return refusal(Outcome::overflow);
    return acceptance(number.negative ? -magnitude.value : magnitude.value);
}

NumberReading readDecimal(LineCursor& cursor) {
    DecimalNumber number;
    cursor.skipSpaces();
    number.negative = takeSign(cursor);
    readMantissa(cursor, number);
    readExponent(cursor, number);
    cursor.skipSpaces();
    const LineTail tail = takeSuffixAndEnd(cursor);
    if (!tail.wellFormed) return refusal(Outcome::refused);
    number.suffix = tail.suffix;
    if (!decimalSuffixAccepted(number)) return refusal(Outcome::typeMismatch);
    return decimalValue(number);
}

// ---- Hexadecimal and octal numbers -------------------------------------

int digitValue(char c, int base) {
    int value = 99;
    if (c >= '0' && c <= '9') value = c - '0';
    else if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
    return value < base ? value : -1;
}

// "&H" for base 16, "&O" for base 8, "&" before anything else for base 8
// with that character as the first digit. The "&" is already taken.
int takeBasePrefix(LineCursor& cursor) {
    const char c = cursor.peek();
    if (c == 'H' || c == 'h') {
        cursor.advance();
        return 16;
    }
    if (c == 'O' || c == 'o') cursor.advance();
    return 8;
}

// A 16-bit value when the upper half of the pattern is clear, otherwise the
// pattern as a signed 32-bit value.
std::int64_t integerFromPattern(std::uint32_t pattern) {
    if ((pattern >> 16) == 0) return static_cast<std::int16_t>(static_cast<std::uint16_t>(pattern));
    return static_cast<std::int32_t>(pattern);
}

NumberReading readBasedInteger(LineCursor& cursor) {
    cursor.advance();  // the "&"
    const int base = takeBasePrefix(cursor);
    const bool negative = takeSign(cursor);
    std::uint64_t magnitude = 0;
    bool beyond32Bits = false;
    for (int digit; (digit = digitValue(cursor.peek(), base)) >= 0; cursor.advance()) {
        if (!beyond32Bits) magnitude = magnitude * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
        if (magnitude > 0xFFFFFFFFu) beyond32Bits = true;
    }
    const LineTail tail = takeSuffixAndEnd(cursor);
    if (!tail.wellFormed) return refusal(Outcome::refused);
    // Digits that need more than 32 bits are out of range, as a decimal number
    // past the largest double is.
    if (beyond32Bits) return refusal(Outcome::overflow);
    std::uint32_t pattern = static_cast<std::uint32_t>(magnitude);
    if (negative) pattern = 0u - pattern;  // 32-bit two's complement
    const std::int64_t value = integerFromPattern(pattern);
    if (!suffixAcceptsInteger(tail.suffix, value)) return refusal(Outcome::typeMismatch);
    return acceptance(static_cast<double>(value));
}

}  // namespace

NumberReading readNumber(std::string_view line) {
    LineCursor cursor(line);
    cursor.skipSpaces();
    if (cursor.peek() == '&') return readBasedInteger(cursor);
    return readDecimal(cursor);
}

}  // namespace pipeval
