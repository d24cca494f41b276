#include "batch/options.h"

namespace pipeval::batch {

namespace {
constexpr std::array<const char*, kQuantityCount> kLetters = {"MAOP", "D", "t", "SMYS", "F", "d", "L"};
}

const char* letterOf(Quantity q) { return kLetters[static_cast<std::size_t>(q)]; }

std::optional<Quantity> quantityOfLetter(std::string_view letter) {
    for (Quantity q : kQuantities)
        if (letter == letterOf(q)) return q;
    return std::nullopt;
}

const std::vector<std::string>& defaultAssessTypes() {
    static const std::vector<std::string> types = {
        "metal loss", "ML", "corrosion", "corrosion cluster", "metal loss cluster",
        "external metal loss", "internal metal loss", "external corrosion", "internal corrosion",
        "general corrosion", "pitting", "pitting corrosion"};
    return types;
}

const std::vector<std::string>& girthWeldTypes() {
    static const std::vector<std::string> types = {"girth weld", "GW", "GWLD", "weld", "circumferential weld"};
    return types;
}

}  // namespace pipeval::batch
