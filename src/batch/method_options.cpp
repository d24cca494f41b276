#include "batch/method_options.h"

#include <algorithm>
#include <cmath>

#include "engine/methods/grades.h"

namespace pipeval::batch {

using methods::Method;

namespace {

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

std::string methodNames() {
    std::string names;
    for (Method m : methods::kMethods) names += std::string(methods::methodName(m)) + ", ";
    return names + "all";
}

}  // namespace

bool MethodOptions::chosen(Method m) const {
    return m == Method::classic || std::find(methods.begin(), methods.end(), m) != methods.end();
}

std::optional<std::vector<Method>> parseMethodList(std::string_view list, std::string& error) {
    std::vector<bool> named(methods::kMethodCount, false);
    while (true) {
        const std::size_t comma = list.find(',');
        const std::string_view word = trimmed(list.substr(0, comma));
        if (word == "all") {
            named.assign(methods::kMethodCount, true);
        } else if (const auto m = methods::methodNamed(word)) {
            named[static_cast<std::size_t>(*m)] = true;
        } else {
            error = "--methods: \"" + std::string(word) + "\" is not a method (" + methodNames() + ")";
            return std::nullopt;
        }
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
    if (text == "least") return Governing{GoverningPolicy::least, Method::classic};
    if (text == "classic") return Governing{};
    if (const auto m = methods::methodNamed(text)) return Governing{GoverningPolicy::method, *m};
    error = "--governing: \"" + std::string(text) + "\" is neither classic, least nor a method";
    return std::nullopt;
}

std::string methodOptionsFault(const MethodOptions& options) {
    const Governing& g = options.governing;
    if (g.policy == GoverningPolicy::method && !options.chosen(g.method))
        return "--governing " + std::string(methods::methodName(g.method)) + ": the method is not among --methods";
    if (!(options.dnvModelFactor > 0 && options.dnvModelFactor <= 1))
        return "--dnv-model-factor: the factor must be above 0 and at most 1";
    if (options.grade && !methods::gradeNamed(*options.grade))
        return "--grade: \"" + *options.grade + "\" is not an API 5L PSL1 grade (B, X42, X46, X52, X56, X60, X65, X70, X80)";
    return {};
}

}  // namespace pipeval::batch
