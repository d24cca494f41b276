#include "console/template.h"

#include "console/console.h"
#include "console/number_text.h"

namespace pipeval {

// Placeholder until the template formats land: free format without the fit rule.
NumberString templateText(const NumericField&, double value) { return numberText(value); }

TemplateWalk::TemplateWalk(std::string_view text) : text_(text) {}

void TemplateWalk::printNumber(double value, Console& console) {
    NumberString text = templateText(NumericField{}, value);
    for (char c : text.view()) console.putChar(static_cast<unsigned char>(c));
}

}  // namespace pipeval
