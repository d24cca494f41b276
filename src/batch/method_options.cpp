/*
 * Turns the typed options of the extra assessment methods into a checked MethodOptions.
 * setMethodOptions drives the work: it parses the method list first, since the other options are
 * judged against it, then the governing choice, the plain values and last the profiles. It stops
 * at the first fault, with a message that starts with the option's name as the front end spells
 * it. The result is built aside and handed to the batch options only after the last check has
 * passed.
 */
#include "batch/method_options.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "batch/options.h"
#include "batch/profiles.h"
#include "batch/text.h"
#include "engine/methods/grades.h"
#include "numeric/number_reader.h"

namespace pipeval::batch {

using methods::Method;

namespace {

std::string methodNames() {
    std::string names;
    for (Method m : methods::kMethods) names += std::string(methods::methodName(m)) + ", ";
    return names + "all";
}

}  // namespace

// The classic method counts as chosen although the list leaves it out; whether there are extra
// methods at all is what any() tells.
bool MethodOptions::chosen(Method m) const {
    return m == Method::classic || std::find(methods.begin(), methods.end(), m) != methods.end();
}

std::optional<std::vector<Method>> parseMethodList(std::string_view list, std::string& error) {
    // One flag per method, indexed by its enum value, absorbs duplicates and typing order:
    // "dnv,dnv,classic" sets two flags, and the pass over kMethods below then returns dnv alone.
    std::vector<bool> named(methods::kMethodCount, false);
    while (true) {
        const std::size_t comma = list.find(',');
        const std::string_view word = trimmed(list.substr(0, comma));
        if (word == "all") {
            named.assign(methods::kMethodCount, true);
        } else if (const auto m = methods::methodNamed(word)) {
            named[static_cast<std::size_t>(*m)] = true;
        } else {
            error = "\"" + std::string(word) + "\" is not a method (" + methodNames() + ")";
            return std::nullopt;
        }
        // With no comma left, substr has taken the whole rest. The loop must end before
        // remove_prefix, where npos + 1 would wrap to 0 and the same word would be read forever.
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
    std::vector<Method> beside;
    for (Method m : methods::kMethods)
        if (m != Method::classic && named[static_cast<std::size_t>(m)]) beside.push_back(m);
    return beside;
}

std::optional<Governing> parseGoverning(std::string_view text, std::string& error) {
    text = trimmed(text);
    // The method stored with the least policy is a filler, as chooseGoverning compares results
    // there and does not look at it.
    if (text == "least") return Governing{GoverningPolicy::least, Method::classic};
    if (text == "classic") return Governing{};
    if (const auto m = methods::methodNamed(text)) return Governing{GoverningPolicy::method, *m};
    error = "\"" + std::string(text) + "\" is neither classic, least nor a method";
    return std::nullopt;
}

namespace {

std::string readFile(const std::string& path, bool& ok) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // A file that did not open has its failbit set and gives false. An empty file still counts as
    // read: inserting nothing sets the failbit of `text`, not of `in`.
    ok = in.good() || in.eof();
    return text.str();
}

std::string prefixed(const char* option, const std::string& message) { return std::string(option) + ": " + message; }

}  // namespace

std::string setMethodOptions(const MethodTexts& t, const MethodNames& n, BatchOptions& options) {
    MethodOptions m;
    std::string error;
    if (!t.methods.empty()) {
        const auto list = parseMethodList(t.methods, error);
        if (!list) return prefixed(n.methods, error);
        m.methods = *list;
    }
    // A text in hand counts as given even when it is empty, because the optional is tested and not
    // its content.
    const bool profileGiven = !t.profileFile.empty() || t.profileText;
    // The list "classic" leaves m.methods as empty as no list does, so these options are refused
    // then too. The order of the pairs decides which one is named when several are given.
    for (const auto& [option, given] :
         {std::pair{n.governing, !t.governing.empty()}, std::pair{n.smts, !t.smts.empty()},
          std::pair{n.grade, !t.grade.empty()}, std::pair{n.dnvModelFactor, !t.dnvModelFactor.empty()},
          std::pair{n.profile, profileGiven}})
        if (given && !m.any()) return std::string(option) + " needs " + n.methods + " with a method beside the classic one";
    if (!t.governing.empty()) {
        const auto governing = parseGoverning(t.governing, error);
        if (!governing) return prefixed(n.governing, error);
        m.governing = *governing;
        // Without this check the policy could point at a result slot that assessMethods does not
        // fill.
        if (governing->policy == GoverningPolicy::method && !m.chosen(governing->method))
            return prefixed(n.governing, std::string(methods::methodName(governing->method)) +
                                             " is not among the methods of " + n.methods);
    }
    if (!t.smts.empty()) {
        if (readNumber(t.smts).outcome != NumberReading::Outcome::accepted)
            return prefixed(n.smts, "\"" + t.smts + "\" is not a number");
        // Only the form is checked here. The text is kept because matchMethodColumns converts it
        // later, with the unit that applies to SMYS.
        m.smts = t.smts;
    }
    if (!t.grade.empty()) {
        if (!methods::gradeNamed(t.grade))
            return prefixed(n.grade, "\"" + t.grade + "\" is not an API 5L PSL1 grade (B, X42, X46, X52, X56, X60, X65, "
                                                  "X70, X80)");
        m.grade = t.grade;
    }
    if (!t.dnvModelFactor.empty()) {
        const NumberReading r = readNumber(t.dnvModelFactor);
        // The negated range also turns away NaN, for which both comparisons are false; 1 passes
        // and 0 does not.
        if (r.outcome != NumberReading::Outcome::accepted || !(r.value > 0 && r.value <= 1))
            return prefixed(n.dnvModelFactor, "\"" + t.dnvModelFactor + "\" is not a factor above 0 and at most 1");
        m.dnvModelFactor = r.value;
    }
    if (profileGiven) {
        if (!m.chosen(Method::effectiveArea)) return std::string(n.profile) + " needs effective-area among " + n.methods;
        bool read = true;
        // Only readFile can clear `read`, so a text in hand does not fail here. It wins over the
        // file, whose name then just labels messages.
        const std::string text = t.profileText ? *t.profileText : readFile(t.profileFile, read);
        const std::string name = t.profileFile.empty() ? n.profile : t.profileFile;
        if (!read) return prefixed(n.profile, name + ": cannot read");
        auto profiles = readProfiles(text, name, options, error);
        if (!profiles) return prefixed(n.profile, error);
        m.profileFile = name;
        m.profiles = std::make_shared<const Profiles>(std::move(*profiles));
    }
    options.methods = std::move(m);
    return {};
}

}  // namespace pipeval::batch
