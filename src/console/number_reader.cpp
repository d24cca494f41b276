#include "console/number_reader.h"

#include <cstdlib>
#include <string>

namespace pipeval {

// Placeholder until the exact reader lands.
NumberReading readNumber(std::string_view line) {
    std::string s(line);
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    if (end && *end != '\0') return {NumberReading::Outcome::refused, 0.0};
    return {NumberReading::Outcome::accepted, v};
}

}  // namespace pipeval
