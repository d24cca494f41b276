#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/methods/method.h"

namespace pipeval::batch {

struct Profiles;

// Which method's figure a record's `governing` column takes: always the
// classic one, the least safe pressure of the methods within their limits,
// or one method named.
enum class GoverningPolicy : std::uint8_t { classic, least, method };
struct Governing {
    GoverningPolicy policy = GoverningPolicy::classic;
    methods::Method method = methods::Method::classic;  // policy method (or classic)
};

// The options of the methods beside the classic one (--methods, --governing,
// --smts, --grade, --dnv-model-factor, --profile). The classic method is
// always assessed: its columns are the output's own.
struct MethodOptions {
    std::vector<methods::Method> methods;  // beside the classic one, in the order of methods::kMethods
    Governing governing;
    std::optional<std::string> smts;   // --smts, as typed, in the pressure unit
    std::optional<std::string> grade;  // --grade
    double dnvModelFactor = methods::kDnvModelFactor;
    std::string profileFile;           // --profile; empty: none
    std::shared_ptr<const Profiles> profiles;  // its stations, read before the run

    bool any() const { return !methods.empty(); }
    bool chosen(methods::Method m) const;
};

// "classic,dnv", "modified, pcorrc", "all": the methods beside the classic
// one, each once, in their fixed order. nullopt with a message naming the
// word it does not know ("\"pcorc\" is not a method (classic, ...)").
std::optional<std::vector<methods::Method>> parseMethodList(std::string_view list, std::string& error);

// "classic", "least" or a method's name; nullopt with a message otherwise.
std::optional<Governing> parseGoverning(std::string_view text, std::string& error);

// The options of the methods as a front end is given them, as texts.
struct MethodTexts {
    std::string methods{};         // "modified,dnv", "all"; "" for the classic method alone
    std::string governing{};       // "classic", "least", a method's name; "" for classic
    std::string smts{};            // in the pressure unit; "" for none
    std::string grade{};           // "" for none
    std::string dnvModelFactor{};  // "" for 0.9
    std::string profileFile{};     // the profiles' CSV file; "" for none
    // The profiles' CSV itself, when a front end has it in hand (then
    // profileFile only names it in messages).
    std::optional<std::string> profileText{};
};
// How a front end spells those options in its messages.
struct MethodNames {
    const char* methods;
    const char* governing;
    const char* smts;
    const char* grade;
    const char* dnvModelFactor;
    const char* profile;
};

struct BatchOptions;

// Checks the texts and sets options.methods, reading the profiles with the
// list's delimiter, decimal comma and length unit (set in `options`
// already). "" or the message of the first fault ("--governing dnv: the
// method is not among --methods").
std::string setMethodOptions(const MethodTexts& texts, const MethodNames& names, BatchOptions& options);

}  // namespace pipeval::batch
