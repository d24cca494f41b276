#pragma once
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "batch/units.h"
#include "engine/methods/effective_area.h"

namespace pipeval::batch {

struct BatchOptions;

// The river-bottom profiles of --profile FILE: a CSV of one station a row,
// anomaly ID, axial position and depth, in the list's units unless the
// header's brackets say otherwise. A header row is optional: without one
// the columns are ID, position, depth in that order.
struct Profiles {
    std::string fileName;
    // The depth's unit from the header; none: the unit of the list's d.
    Unit depthUnit = Unit::none;
    struct Profile {
        std::vector<methods::Station> stations;  // x in inches, depth as given; in axial order
        std::string fault;  // "profile.csv:12: column \"depth\": \"x\" is not a number"; no stations then
    };
    std::unordered_map<std::string, Profile> byId;

    // The profile of an anomaly ID (its text without the spaces around it), or null.
    const Profile* find(std::string_view id) const;
};

// Reads a profile file's text. The positions convert at once; the depths
// keep their unit (depthUnit). nullopt with a message when the file cannot
// be a profile (no column of an ID, a position or a depth, a CSV fault);
// a bad field spoils the profile of its ID only, as its `fault` says.
std::optional<Profiles> readProfiles(std::string_view text, const std::string& fileName, const BatchOptions& options,
                                     std::string& error);

// The stations of a profile in inches: percent of the wall taken of t.
// nullopt when a depth leaves the range of a double.
std::optional<std::vector<methods::Station>> stationsInInches(const Profiles::Profile& profile, Unit depthUnit,
                                                              double t);

}  // namespace pipeval::batch
