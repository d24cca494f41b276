#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "numeric/template_text.h"

namespace pipeval {

class Console;

// The template of a print statement in progress and its walk position.
class TemplateWalk {
public:
    explicit TemplateWalk(std::string_view text);
    // Prints literals up to the next field, the value formatted in it, and the
    // literals after it, through the console's character output. Refusals end the
    // program: no field in the template (5), a field wider than 24 (5), a text
    // field (13).
    void printNumber(double value, Console& console);
    // A text item walks to the next field the same way: a text field shows it
    // ("!" its first character, "&" all of it, "\  \" as many characters as the
    // field is wide, padded with spaces); a numeric field refuses it (13).
    void printText(std::string_view text, Console& console);

private:
    // Walks to the next field, restarting at the end; the field's kind is refused
    // when there is none.
    void walkToField(Console& console);
    void printLiteralsToField(Console& console);

    std::string text_;
    std::size_t position_ = 0;
};

}  // namespace pipeval
