#pragma once
#include <optional>
#include <span>
#include <string_view>

namespace pipeval::methods {

// A line-pipe grade with its specified minima (psi).
struct Grade {
    std::string_view name;  // "B", "X42", ...
    double SMYS = 0;
    double SMTS = 0;
};

// The API 5L PSL1 grades and their minimum yield and tensile strengths
// (ksi): B 35/60, X42 42/60, X46 46/63, X52 52/66, X56 56/71, X60 60/75,
// X65 65/77, X70 70/82, X80 80/90.
std::span<const Grade> api5lPsl1Grades();

// The grade a text names: "X52", "x52", "X-52", "API 5L X52", "5L X52",
// "Grade B", "Gr. B", "X52 PSL1" (case, spaces, dots and dashes aside);
// nullopt for any other text.
std::optional<Grade> gradeNamed(std::string_view text);

}  // namespace pipeval::methods
