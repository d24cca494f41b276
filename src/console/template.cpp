#include "console/template.h"

#include "console/console.h"
#include "console/fault.h"

namespace pipeval {

// ---- walking the template ---------------------------------------------------

namespace {

enum class FieldKind { none, numeric, text };

bool startsWith(std::string_view text, std::size_t at, std::string_view prefix) {
    if (at > text.size() || text.size() - at < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (text[at + i] != prefix[i]) return false;
    return true;
}

bool opensNumericFieldWithoutSign(std::string_view t, std::size_t i) {
    return startsWith(t, i, "#") || startsWith(t, i, ".#") || startsWith(t, i, "$$") ||
           startsWith(t, i, "**");
}

// A pair of backslashes with only spaces between them.
bool opensSpacedTextField(std::string_view t, std::size_t i) {
    if (!startsWith(t, i, "\\")) return false;
    std::size_t j = i + 1;
    while (j < t.size() && t[j] == ' ') ++j;
    return j < t.size() && t[j] == '\\';
}

FieldKind fieldAt(std::string_view t, std::size_t i) {
    if (opensNumericFieldWithoutSign(t, i)) return FieldKind::numeric;
    if (startsWith(t, i, "+") && opensNumericFieldWithoutSign(t, i + 1)) return FieldKind::numeric;
    if (startsWith(t, i, "!") || startsWith(t, i, "&") || opensSpacedTextField(t, i))
        return FieldKind::text;
    return FieldKind::none;
}

void putText(std::string_view text, Console& console) {
    for (char c : text) console.putChar(static_cast<std::uint8_t>(c));
}

}  // namespace

TemplateWalk::TemplateWalk(std::string_view text) : text_(text) {}

// Prints the characters that open no field, "_" printing the character after
// it as it is, and stops at the next field or at the end of the template.
void TemplateWalk::printLiteralsToField(Console& console) {
    std::string_view t = text_;
    while (position_ < t.size() && fieldAt(t, position_) == FieldKind::none) {
        if (t[position_] == '_' && position_ + 1 < t.size()) ++position_;
        console.putChar(static_cast<std::uint8_t>(t[position_]));
        ++position_;
    }
}

void TemplateWalk::walkToField(Console& console) {
    // A further item after the walk has reached the end starts it again; the
    // walk stops only at a field or at the end, so a field not found now means
    // the template has none.
    if (position_ >= text_.size()) position_ = 0;
    printLiteralsToField(console);
    if (fieldAt(text_, position_) == FieldKind::none) console.fault(kIllegalFunctionCall, fault_site::kTemplateNoField);
}

void TemplateWalk::printText(std::string_view text, Console& console) {
    walkToField(console);
    std::string_view t = text_;
    if (fieldAt(t, position_) == FieldKind::numeric)
        console.fault(kTypeMismatch, fault_site::kTemplateTextInNumericField);
    std::size_t width = 1;
    if (t[position_] == '&') {
        width = text.size();
    } else if (t[position_] == '\\') {
        width = t.find('\\', position_ + 1) - position_ + 1;
    }
    position_ += t[position_] == '\\' ? width : 1;
    for (std::size_t i = 0; i < width; ++i)
        console.putChar(static_cast<std::uint8_t>(i < text.size() ? text[i] : ' '));
    printLiteralsToField(console);
}

void TemplateWalk::printNumber(double value, Console& console) {
    std::string_view t = text_;
    walkToField(console);
    if (fieldAt(t, position_) == FieldKind::text) console.fault(kTypeMismatch, fault_site::kTemplateNumberInTextField);
    NumericField field = readNumericField(t, position_);
    if (field.width() > kMaxFieldWidth) console.fault(kIllegalFunctionCall, fault_site::kTemplateFieldTooWide);
    putText(templateText(field, value).view(), console);
    printLiteralsToField(console);
}

}  // namespace pipeval
