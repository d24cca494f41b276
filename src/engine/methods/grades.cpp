/*
 * Looks up line-pipe grades in one fixed table: typed text is reduced to a bare upper-case key,
 * which must then equal a table name exactly.
 */
#include "engine/methods/grades.h"

#include <array>
#include <string>

namespace pipeval::methods {

namespace {

constexpr std::array<Grade, 9> kGrades = {{
    {"B", 35000, 60000},
    {"X42", 42000, 60000},
    {"X46", 46000, 63000},
    {"X52", 52000, 66000},
    {"X56", 56000, 71000},
    {"X60", 60000, 75000},
    {"X65", 65000, 77000},
    {"X70", 70000, 82000},
    {"X80", 80000, 90000},
}};

std::string_view withoutPrefix(std::string_view s, std::string_view prefix) {
    return s.starts_with(prefix) ? s.substr(prefix.size()) : s;
}

}  // namespace

std::span<const Grade> api5lPsl1Grades() { return kGrades; }

std::optional<Grade> gradeNamed(std::string_view text) {
    std::string key;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '.' || c == '-' || c == '_') continue;
        key.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
    }
    std::string_view k = key;
    // API is cut before 5L because each is removed only at the front: "API 5L X52" arrives as
    // API5LX52, then becomes 5LX52, then X52.
    k = withoutPrefix(withoutPrefix(k, "API"), "5L");
    // GRADE is tried before GR, which would leave ADEB of GRADEB.
    k = k.starts_with("GRADE") ? k.substr(5) : withoutPrefix(k, "GR");
    if (k.ends_with("PSL1")) k.remove_suffix(4);
    for (const Grade& g : kGrades)
        if (g.name == k) return g;
    return std::nullopt;
}

}  // namespace pipeval::methods
