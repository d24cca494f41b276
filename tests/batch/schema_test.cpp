// The tables of the output: the manual page documents every column of them,
// in their order, and the JSON lines take a column's kind by its place.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "batch/output.h"
#include "batch/schema.h"

namespace pipeval::batch {
namespace {

std::vector<std::string> namesOfGroup(const std::string& group) {
    for (const ColumnGroup& g : columnGroups())
        if (g.name == group) {
            std::vector<std::string> names;
            for (const OutputColumn& c : g.columns) names.push_back(c.name);
            return names;
        }
    ADD_FAILURE() << "no group " << group;
    return {};
}

// The bold words of a roff line: ".B name", ".BR a \", \" b", ".RB ( MAOP ,".
std::vector<std::string> boldWords(const std::string& line) {
    std::istringstream in(line);
    std::string macro, word;
    in >> macro;
    std::vector<std::string> words;
    for (bool bold = macro == ".B" || macro == ".BR"; in >> word; bold = macro == ".B" || !bold) {
        if (word.front() == '"') {
            while (word.size() < 2 || word.back() != '"') {
                std::string more;
                if (!(in >> more)) break;
                word += " " + more;
            }
        }
        if (bold) {
            std::erase(word, '\\');  // "effective\-area" is effective-area
            words.push_back(word);
        }
    }
    return words;
}

struct ManualColumns {
    std::vector<std::string> letters;  // the value columns, in the paragraph that names them
    std::vector<std::string> columns;  // the tagged paragraphs, in order
};

// The section "Output" of the batch command's manual page.
ManualColumns manualColumns() {
    std::ifstream in(PIPEVAL_MANUAL);
    EXPECT_TRUE(in) << PIPEVAL_MANUAL;
    ManualColumns m;
    bool inOutput = false, tagged = false, letters = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(".SS ", 0) == 0 || line.rfind(".SH ", 0) == 0) inOutput = line == ".SS Output";
        if (!inOutput) continue;
        if (line.find("named by its letter") != std::string::npos) letters = true;
        if (letters && (line.rfind(".RB", 0) == 0 || line.rfind(".BR", 0) == 0)) {
            for (const std::string& w : boldWords(line)) m.letters.push_back(w);
            letters = line.find(")") == std::string::npos;
        }
        if (tagged) {
            for (const std::string& w : boldWords(line)) m.columns.push_back(w);
            tagged = false;
        }
        tagged = line == ".TP";
    }
    return m;
}

TEST(Schema, TheManualDocumentsEveryColumnInOrder) {
    const ManualColumns m = manualColumns();
    std::vector<std::string> letters;
    for (const QuantityInfo& q : quantityTable()) letters.push_back(q.letter);
    EXPECT_EQ(m.letters, letters);
    EXPECT_EQ(namesOfGroup("values"), letters);
    std::vector<std::string> columns = namesOfGroup("interaction");
    for (const char* group : {"results", "methods"}) {
        const std::vector<std::string> names = namesOfGroup(group);
        columns.insert(columns.end(), names.begin(), names.end());
    }
    EXPECT_EQ(m.columns, columns);
    std::size_t all = 0;
    for (const ColumnGroup& g : columnGroups()) all += g.columns.size();
    EXPECT_EQ(all, m.letters.size() + m.columns.size()) << "a group the manual page does not document";
}

TEST(Schema, AnInputColumnNamedLikeAFlagStaysTextInJsonLines) {
    BatchOptions options;
    const HeaderMatch m = matchHeader({"MAOP", "D", "t", "SMYS", "F", "d", "L", "depth_over_80"}, options);
    ASSERT_TRUE(m.errors.empty());
    const std::vector<JsonForm> forms = jsonForms(m.map, OutputLayout(m.map, options));
    ASSERT_EQ(forms.size(), outputColumnNames(m.map, options).size());
    EXPECT_FALSE(forms[7].flag);
    EXPECT_FALSE(forms[7].emptyIsNull);
    std::string json;
    std::vector<std::string> names = {"depth_over_80", "depth_over_80_2", "status"};
    appendJsonLine(json, names, {"yes", "true", ""}, {forms[7], forms[8 + 5], forms.back()});
    EXPECT_EQ(json, "{\"depth_over_80\":\"yes\",\"depth_over_80_2\":true,\"status\":null}\n");
}

TEST(Schema, TheQuantitiesAreTheEnginesInputs) {
    Inputs in{1, 2, 3, 4, 5, 6, 7};
    for (const QuantityInfo& q : quantityTable()) {
        EXPECT_EQ(valueOf(in, q.quantity), 1.0 + static_cast<double>(q.quantity)) << q.letter;
        EXPECT_EQ(quantityOfLetter(q.letter), q.quantity);
        EXPECT_EQ(q.option == nullptr, q.keyword == nullptr) << q.letter;
    }
    EXPECT_EQ(letterList(), "MAOP, D, t, SMYS, F, d, L");
}

}  // namespace
}  // namespace pipeval::batch
