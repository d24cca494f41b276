#include "cli/method_arguments.h"

#include <CLI/CLI.hpp>

#include <fstream>
#include <sstream>

#include "batch/profiles.h"
#include "numeric/number_reader.h"

namespace pipeval {

using batch::MethodOptions;

void addMethodOptions(CLI::App& command, MethodArguments& a) {
    command.add_option("--methods", a.methods,
                       "Methods beside the classic one: LIST of modified, effective-area, dnv, pcorrc, or all "
                       "(comma-separated; default classic only)");
    command.add_option("--governing", a.governing,
                       "The method the governing column takes: classic (default), least, or one of --methods");
    command.add_option("--smts", a.smts, "SMTS of every record without one (the pressure unit): for dnv and pcorrc");
    command.add_option("--grade", a.grade, "API 5L PSL1 grade of every record without SMTS (B, X42 ... X80)");
    command.add_option("--dnv-model-factor", a.dnvModelFactor, "The dnv method's modelling factor F1 (default 0.9)");
    command.add_option("--profile", a.profile,
                       "River-bottom profiles for the effective-area method: CSV of anomaly ID, axial position, depth")
        ->check(CLI::ExistingFile);
}

namespace {

bool readText(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream out;
    out << in.rdbuf();
    text = out.str();
    return !in.bad();
}

bool numberOf(const std::string& text, double& value) {
    const NumberReading r = readNumber(text);
    value = r.value;
    return r.outcome == NumberReading::Outcome::accepted;
}

}  // namespace

bool setMethodOptions(const MethodArguments& a, batch::BatchOptions& options, std::string& error) {
    MethodOptions m;
    if (!a.methods.empty()) {
        const auto list = batch::parseMethodList(a.methods, error);
        if (!list) return false;
        m.methods = *list;
    }
    const std::pair<const char*, const std::string*> needingMethods[] = {
        {"--governing", &a.governing}, {"--smts", &a.smts}, {"--grade", &a.grade},
        {"--dnv-model-factor", &a.dnvModelFactor}, {"--profile", &a.profile}};
    for (const auto& [option, text] : needingMethods)
        if (!text->empty() && !m.any()) {
            error = std::string(option) + " needs --methods with a method beside the classic one";
            return false;
        }
    if (!a.governing.empty()) {
        const auto governing = batch::parseGoverning(a.governing, error);
        if (!governing) return false;
        m.governing = *governing;
    }
    double value = 0;
    if (!a.smts.empty()) {
        if (!numberOf(a.smts, value)) {
            error = "--smts: \"" + a.smts + "\" is not a number";
            return false;
        }
        m.smts = a.smts;
    }
    if (!a.grade.empty()) m.grade = a.grade;
    if (!a.dnvModelFactor.empty()) {
        if (!numberOf(a.dnvModelFactor, value)) {
            error = "--dnv-model-factor: \"" + a.dnvModelFactor + "\" is not a number";
            return false;
        }
        m.dnvModelFactor = value;
    }
    if (!a.profile.empty()) {
        if (!m.chosen(methods::Method::effectiveArea)) {
            error = "--profile needs --methods with effective-area";
            return false;
        }
        std::string text;
        if (!readText(a.profile, text)) {
            error = "--profile " + a.profile + ": cannot read";
            return false;
        }
        auto profiles = batch::readProfiles(text, a.profile, options, error);
        if (!profiles) return false;
        m.profileFile = a.profile;
        m.profiles = std::make_shared<const batch::Profiles>(std::move(*profiles));
    }
    error = batch::methodOptionsFault(m);
    if (!error.empty()) return false;
    options.methods = std::move(m);
    return true;
}

std::vector<std::pair<std::string, std::string>> methodOptionsShown(const MethodArguments& a) {
    std::vector<std::pair<std::string, std::string>> shown;
    const std::pair<const char*, const std::string*> all[] = {
        {"--methods", &a.methods}, {"--governing", &a.governing}, {"--smts", &a.smts}, {"--grade", &a.grade},
        {"--dnv-model-factor", &a.dnvModelFactor}, {"--profile", &a.profile}};
    for (const auto& [option, text] : all)
        if (!text->empty()) shown.emplace_back(option, *text);
    return shown;
}

}  // namespace pipeval
