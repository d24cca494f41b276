// The tables of the output: the manual page documents every column of them,
// in their order, the JSON lines take a column's kind by its place, and
// another command can write columns of its own through the same stages.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "batch/output.h"
#include "batch/run.h"
#include "batch/schema.h"

namespace pipeval::batch {
namespace {

// Holds the column tables of the output against what depends on them: the manual page, read from
// its roff source, the JSON forms, the engine's Inputs, and a second command that brings columns
// of its own. The manual test gathers the names from the page and from the table and compares them
// in order. The last but one test runs the whole chain in memory, from feed and header through the
// stages to the sink, in the order a command has to call them.
std::vector<std::string> namesOfGroup(const std::string& group) {
    for (const ColumnGroup& g : columnGroups())
        if (g.name == group) {
            std::vector<std::string> names;
            for (const OutputColumn& c : g.columns) names.push_back(c.name);
            return names;
        }
    // The failure does not stop the test; the empty list returned then shows up in the caller's
    // comparison as well.
    ADD_FAILURE() << "no group " << group;
    return {};
}

// The bold words of a roff line: ".B name", ".BR a \", \" b", ".RB ( MAOP ,".
std::vector<std::string> boldWords(const std::string& line) {
    std::istringstream in(line);
    std::string macro, word;
    in >> macro;
    std::vector<std::string> words;
    // .B makes every word bold, while .BR and .RB alternate and differ only in which face comes
    // first. In ".RB ( MAOP ," the bracket is roman, MAOP bold and the comma roman again.
    for (bool bold = macro == ".B" || macro == ".BR"; in >> word; bold = macro == ".B" || !bold) {
        if (word.front() == '"') {
            // The stream splits a quoted argument at its spaces, so the pieces are joined until
            // one ends in a quote. A lone quote is its own first and last character; the size test
            // keeps it from passing as closed.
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

// The page documents the value columns in one sentence and all others one by one, so the two lists
// are gathered by different rules.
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
        // Any section or subsection heading ends the part being read, unless it is the Output
        // heading itself.
        if (line.rfind(".SS ", 0) == 0 || line.rfind(".SH ", 0) == 0) inOutput = line == ".SS Output";
        if (!inOutput) continue;
        if (line.find("named by its letter") != std::string::npos) letters = true;
        if (letters && (line.rfind(".RB", 0) == 0 || line.rfind(".BR", 0) == 0)) {
            for (const std::string& w : boldWords(line)) m.letters.push_back(w);
            // The list of letters may run over several macro lines; the one with the closing
            // bracket is the last.
            letters = line.find(")") == std::string::npos;
        }
        // The name of a column stands on the line after .TP. This check comes before the flag is
        // set below, so the .TP line is not taken for a name itself.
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
    // The order of the groups is that of the manual page; a group moved there must be moved here
    // too.
    for (const char* group : {"results", "methods", "exceedance"}) {
        const std::vector<std::string> names = namesOfGroup(group);
        columns.insert(columns.end(), names.begin(), names.end());
    }
    EXPECT_EQ(m.columns, columns);
    // The comparisons above see only the groups they name. The total over all groups makes a newly
    // added one fail until it is documented.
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
    // The eighth input column is copied from the list, so its text stays text, and an empty field
    // stays an empty string.
    EXPECT_FALSE(forms[7].flag);
    EXPECT_FALSE(forms[7].emptyIsNull);
    std::string json;
    std::vector<std::string> names = {"depth_over_80", "depth_over_80_2", "status"};
    // After the eight input columns come P, A, P_safe, verdict, action and ERF, so 8 + 6 is the
    // output's own depth_over_80. Forms go with fields by place; the names here only label them.
    appendJsonLine(json, names, {"yes", "true", ""}, {forms[7], forms[8 + 6], forms.back()});
    EXPECT_EQ(json, "{\"depth_over_80\":\"yes\",\"depth_over_80_2\":true,\"status\":null}\n");
}

// Another command over a list: the same feed, stages and writer, with a
// record step and columns of its own.
TEST(Schema, AnotherCommandWithColumnsOfItsOwn) {
    const std::string list = "d,L\n.1,6\n.25,x\n";
    // fmemopen takes a pointer to non-const, but a stream opened with "r" does not write to the
    // buffer.
    std::FILE* in = fmemopen(const_cast<char*>(list.data()), list.size(), "r");
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&text, &size);
    ASSERT_TRUE(in && out);
    BatchOptions options;
    for (Quantity q : {Quantity::MAOP, Quantity::D, Quantity::t, Quantity::SMYS, Quantity::F})
        options.pipeWide[static_cast<std::size_t>(q)] = "1";
    // Two workers, and still the rows must come out in the order of the list.
    options.jobs = 2;
    ColumnGroups own;
    own.push_back({"own",
                   {{"depth_twice", ColumnKind::value,
                     [](const AssessedRecord& r, const OutputColumn&, std::string& scratch) -> std::string_view {
                         if (!r.known[static_cast<std::size_t>(Quantity::d)]) return {};
                         // The function returns a view, so the text has to live in the caller's
                         // scratch string and not in a local. A depth of .1 gives .1 x 200 = 20.
                         scratch = std::to_string(static_cast<int>(r.inputs.d * 200));
                         return scratch;
                     }},
                    {"status", ColumnKind::text, columnLike("status", ColumnKind::text, "status")->field}}});
    CsvFeed feed(in, ',', {});
    Diagnostics diagnostics{nullptr, "list", 0, 0, false};
    RunResult result;
    // This takes the header off the feed, so it has to come before the stages, which read only the
    // records that follow.
    const auto map = readHeader(feed, options, "list", result);
    ASSERT_TRUE(map) << result.fatal;
    TextSink sink(out, options, own);
    sink.begin(*map);
    // This step reads the values and assesses nothing. The second record is invalid for its L of
    // "x", yet its d is known and gives depth_twice 50.
    const RecordStep readOnly = [&](InputRecord&& input, std::optional<double> wall) {
        return readRecord(std::move(input), *map, options, wall);
    };
    runStages({feed, *map, options, readOnly, sink, diagnostics, false}, result);
    sink.end(result.totals);
    // open_memstream guarantees text and size only after a flush or close, so the stream is closed
    // before the comparison. The buffer is the caller's to free.
    std::fclose(out);
    std::fclose(in);
    EXPECT_EQ(std::string(text, size), "d,L,depth_twice,status\n.1,6,20,ok\n.25,x,50,invalid\n");
    EXPECT_EQ(result.totals.records, 2u);
    std::free(text);
}

TEST(Schema, TheQuantitiesAreTheEnginesInputs) {
    // Each member holds its position plus one, so the comparison below fails if the order of
    // Quantity and that of the members of Inputs ever part.
    Inputs in{1, 2, 3, 4, 5, 6, 7};
    for (const QuantityInfo& q : quantityTable()) {
        EXPECT_EQ(valueOf(in, q.quantity), 1.0 + static_cast<double>(q.quantity)) << q.letter;
        EXPECT_EQ(quantityOfLetter(q.letter), q.quantity);
        // A quantity has both an option and a keyword or neither.
        EXPECT_EQ(q.option == nullptr, q.keyword == nullptr) << q.letter;
    }
    EXPECT_EQ(letterList(), "MAOP, D, t, SMYS, F, d, L");
}

}  // namespace
}  // namespace pipeval::batch
