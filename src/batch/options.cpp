#include "batch/options.h"

namespace pipeval::batch {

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
