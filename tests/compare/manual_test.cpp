// The manual page documents every column of the comparison's output, in order.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "compare/output.h"

namespace pipeval::compare {
namespace {

// The first word of each tagged paragraph (".TP" then ".B name") of the section.
std::vector<std::string> taggedWords(const std::string& section) {
    std::ifstream in(PIPEVAL_MANUAL);
    EXPECT_TRUE(in) << PIPEVAL_MANUAL;
    std::vector<std::string> words;
    bool inSection = false, tagged = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(".SS ", 0) == 0 || line.rfind(".SH ", 0) == 0) inSection = line == ".SS " + section;
        if (!inSection) continue;
        if (tagged && line.rfind(".B ", 0) == 0) words.push_back(line.substr(3));
        tagged = line == ".TP";
    }
    return words;
}

TEST(Manual, DocumentsEveryColumnInOrder) {
    std::vector<std::string> names;
    for (const CompareColumn& c : compareColumns()) names.emplace_back(c.name);
    EXPECT_EQ(taggedWords("The comparison's output"), names);
}

}  // namespace
}  // namespace pipeval::compare
