// The CSV reader against the forms anomaly-list exports take, fed whole and
// byte by byte (the record boundaries must not depend on the chunks).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "batch/csv_reader.h"
#include "batch/record_splitter.h"

namespace pipeval::batch {
namespace {

// What one way of reading an input yields. The reader's callback appends to records and lines
// together, so lines[i] is the line on which records[i] starts. Records handed over before a fault
// stay in place when ok turns false, which lets the tests count what was read up to it.
struct Parsed {
    std::vector<std::vector<std::string>> records;
    std::vector<std::size_t> lines;
    bool ok = true;
    std::string error;
};

// Runs one reader over the text in steps of piece bytes, which must not be 0 or the loop would not
// advance. The callback writes into p by reference, so p is declared before the reader.
Parsed parse(std::string_view text, char delimiter, std::size_t piece) {
    Parsed p;
    CsvReader reader(delimiter, [&](InputRecord&& r) {
        p.records.push_back(r.fields);
        p.lines.push_back(r.line);
    });
    // substr shortens the last piece to what is left. A feed that returns false ends the loop, so
    // nothing is fed after the first fault.
    for (std::size_t i = 0; i < text.size() && p.ok; i += piece) p.ok = reader.feed(text.substr(i, piece));
    // The && skips finish() after a failed feed, so the error read next belongs to that feed. An
    // empty text goes through no feed at all, only through finish().
    p.ok = p.ok && reader.finish();
    p.error = reader.error();
    return p;
}

// An input with the records and start lines expected of it. PiecesParseAsTheWhole also takes rows
// with empty records and compares those only with the whole parse.
struct Case {
    const char* name;
    std::string text;
    char delimiter;
    std::vector<std::vector<std::string>> records;
    std::vector<std::size_t> lines;
};

using R = std::vector<std::string>;

const std::vector<Case>& cases() {
    static const std::vector<Case> table = {
        {"plain LF", "a,b\n1,2\n", ',', {R{"a", "b"}, R{"1", "2"}}, {1, 2}},
        {"CRLF", "a,b\r\n1,2\r\n", ',', {R{"a", "b"}, R{"1", "2"}}, {1, 2}},
        {"no final line break", "a,b\n1,2", ',', {R{"a", "b"}, R{"1", "2"}}, {1, 2}},
        {"byte-order mark", "\xEF\xBB\xBF" "a,b\n1,2\n", ',', {R{"a", "b"}, R{"1", "2"}}, {1, 2}},
        {"quoted delimiter and quote", "a,b\n\"1,5\",\"say \"\"x\"\"\"\n", ',',
         {R{"a", "b"}, R{"1,5", "say \"x\""}}, {1, 2}},
        {"embedded newline keeps line numbers", "a,b\n\"x\ny\",2\n3,4\n", ',',
         {R{"a", "b"}, R{"x\ny", "2"}, R{"3", "4"}}, {1, 2, 4}},
        {"embedded CRLF", "a,b\r\n\"x\r\ny\",2\r\n3,4\r\n", ',',
         {R{"a", "b"}, R{"x\r\ny", "2"}, R{"3", "4"}}, {1, 2, 4}},
        {"blank lines skipped", "a,b\n\n1,2\r\n\r\n\n3,4\n", ',', {R{"a", "b"}, R{"1", "2"}, R{"3", "4"}}, {1, 3, 6}},
        {"semicolon", "a;b\n0,375;2\n", ';', {R{"a", "b"}, R{"0,375", "2"}}, {1, 2}},
        {"tab delimiter, the spaces around a field kept", "a\tb\n 1 \t\t\n", '\t', {R{"a", "b"}, R{" 1 ", "", ""}}, {1, 2}},
        {"spaces around a field are part of it", "a,b\n 1 , x\n", ',', {R{"a", "b"}, R{" 1 ", " x"}}, {1, 2}},
        {"empty fields", "a,b,c\n,,\n", ',', {R{"a", "b", "c"}, R{"", "", ""}}, {1, 2}},
        {"short and long records", "a,b,c\n1\n1,2,3,4\n", ',', {R{"a", "b", "c"}, R{"1"}, R{"1", "2", "3", "4"}},
         {1, 2, 3}},
        {"header only", "a,b\n", ',', {R{"a", "b"}}, {1}},
        {"empty file", "", ',', {}, {}},
        {"only a byte-order mark", "\xEF\xBB\xBF", ',', {}, {}},
        {"the start of one is data", "\xEF\xBB", ',', {R{"\xEF\xBB"}}, {1}},
    };
    return table;
}

TEST(CsvReader, ConformanceTable) {
    for (const Case& c : cases()) {
        // Steps of 1 and 2 bytes split byte-order marks, CRLFs and doubled quotes between feeds,
        // while 4096 is longer than any text in the table and passes it in one feed.
        for (std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{4096}}) {
            SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
            const Parsed p = parse(c.text, c.delimiter, piece);
            EXPECT_TRUE(p.ok);
            EXPECT_EQ(p.records, c.records);
            EXPECT_EQ(p.lines, c.lines);
        }
    }
}

// The input cut where records end and each piece parsed on its own, as the
// batch's workers parse them.
Parsed parseInPieces(std::string_view text, char delimiter, std::size_t block) {
    Parsed p;
    RecordSplitter splitter(delimiter);
    // Each piece gets a new reader that carries nothing over from the piece before. The line the
    // piece starts on is handed in, so that the records come out numbered as in the whole input.
    auto parsePiece = [&](const std::string& piece, std::size_t line) {
        CsvReader reader(delimiter, [&](InputRecord&& r) {
            p.records.push_back(r.fields);
            p.lines.push_back(r.line);
        }, line, false);
        // Pieces after a faulty one are dropped, as parse() stops at its first fault; otherwise
        // records from beyond the fault would be added and its error overwritten.
        if (!p.ok) return;
        p.ok = reader.feed(piece) && reader.finish();
        p.error = reader.error();
    };
    std::size_t line = 0;
    for (std::size_t i = 0; i < text.size(); i += block) {
        splitter.add(text.substr(i, block));
        // take() also sets line to where the returned piece starts. It returns an empty string
        // when no record has ended yet, which is common with blocks of 1 byte; the bytes then wait
        // in the splitter for the next block.
        const std::string piece = splitter.take(line);
        if (!piece.empty()) parsePiece(piece, line);
    }
    // What follows the last cut, such as a final record without a line break or one whose quote is
    // still open.
    const std::string rest = splitter.takeRest(line);
    if (!rest.empty()) parsePiece(rest, line);
    return p;
}

TEST(RecordSplitter, PiecesParseAsTheWhole) {
    // A copy, so the rows added below do not reach the shared table that ConformanceTable reads.
    std::vector<Case> table = cases();
    table.push_back({"quotes inside unquoted fields", "a,b\n12\" valve,x\"y\n3,4\n", ',',
                     {R{"a", "b"}, R{"12\" valve", "x\"y"}, R{"3", "4"}}, {1, 2, 3}});
    // The y after the second quote keeps the field open to the end of the input, so both ways must
    // report the same fault. No records are listed, and only their agreement is checked.
    table.push_back({"text after a closing quote", "a,b\n\"x\"y\nz,2\n3,4\n", ',', {}, {}});
    table.push_back({"spaces around quotes", "a,b\n \"x\n\" ,\"y\" \n3,4\n", ',', {}, {}});
    // In blocks of 3 bytes the second mark arrives as a block of its own, yet it must still be
    // kept as data.
    table.push_back({"two byte-order marks: the second is data", "\xEF\xBB\xBF\xEF\xBB\xBF" "a\n", ',',
                     {R{"\xEF\xBB\xBF" "a"}}, {1}});
    table.push_back({"a block that ends inside quotes", "a,b\r\n1,\"2\n3\"\r\n4,\"5\n6\"\n7,8", ',',
                     {R{"a", "b"}, R{"1", "2\n3"}, R{"4", "5\n6"}, R{"7", "8"}}, {1, 2, 4, 6}});
    table.push_back({"lone CR line ends", "a,b\r1,2\r3,4\r", ',', {}, {}});
    table.push_back({"quoted lines between lines without quotes", "a,b\n1,2\n3,\"4\n5\"\n6,7\n8,9\n\"x\n", ',', {}, {}});
    table.push_back({"blank lines and a record of delimiters", "\n\na,b\r\n\r\n,\n\n1,2\n\n", ',',
                     {R{"a", "b"}, R{"", ""}, R{"1", "2"}}, {3, 5, 7}});
    table.push_back({"a quote just after a record end", "a,b\n1,2\n\"3\n\",4\n5,6", ',',
                     {R{"a", "b"}, R{"1", "2"}, R{"3\n", "4"}, R{"5", "6"}}, {1, 2, 3, 5}});
    for (const Case& c : table) {
        // A step longer than the text gives the reader everything in one feed, the reference for
        // the pieces.
        const Parsed whole = parse(c.text, c.delimiter, c.text.size() + 1);
        for (std::size_t block : {std::size_t{1}, std::size_t{3}, std::size_t{4096}}) {
            SCOPED_TRACE(std::string(c.name) + ", blocks of " + std::to_string(block));
            const Parsed pieces = parseInPieces(c.text, c.delimiter, block);
            EXPECT_EQ(pieces.ok, whole.ok);
            EXPECT_EQ(pieces.error, whole.error);
            EXPECT_EQ(pieces.records, whole.records);
            EXPECT_EQ(pieces.lines, whole.lines);
            if (!c.records.empty()) {
                EXPECT_EQ(pieces.records, c.records);
            }
        }
    }
}

// The block ends inside the quotes of its third record, so the cut falls after the second, and the
// unfinished record is held until the next add() completes it.
TEST(RecordSplitter, CutsAtTheLastRecordEndWhenABlockEndsInsideQuotes) {
    RecordSplitter splitter(',');
    splitter.add("a,b\r\n1,\"2\n3\"\r\n4,\"5\n6");
    std::size_t line = 0;
    // The record ends at the CR; the LF after it is a blank line of the next piece.
    EXPECT_EQ(splitter.take(line), "a,b\r\n1,\"2\n3\"\r");
    EXPECT_EQ(line, 1u);
    splitter.add("\"\n7,8");
    EXPECT_EQ(splitter.take(line), "\n4,\"5\n6\"\n");
    EXPECT_EQ(line, 3u);
    EXPECT_EQ(splitter.takeRest(line), "7,8");
    EXPECT_EQ(line, 6u);
}

TEST(RecordSplitter, AnUnclosedQuoteIsOverlong) {
    RecordSplitter splitter(',');
    splitter.add("a,b\n\"open,");
    std::size_t line = 0;
    EXPECT_EQ(splitter.take(line), "a,b\n");
    EXPECT_FALSE(splitter.overlong());
    // The held record already has the 6 bytes of "open, with its quote, so this takes it past the
    // limit. With no record end to cut at, take() returns nothing and overlong() turns true.
    splitter.add(std::string(csv::kMaxRecordBytes, 'x'));
    EXPECT_EQ(splitter.take(line), "");
    EXPECT_TRUE(splitter.overlong());
    EXPECT_EQ(splitter.line(), 2u);
    EXPECT_EQ(splitter.overlongError(), "line 2: a record longer than 1048576 bytes (the quote opened on line 2 is not closed)");

    RecordSplitter unquoted(',');
    // One byte over the limit and without a quote, so the message must leave out the part about an
    // open quote.
    unquoted.add("a,b\n" + std::string(csv::kMaxRecordBytes + 1, 'x'));
    EXPECT_EQ(unquoted.take(line), "a,b\n");
    EXPECT_TRUE(unquoted.overlong());
    EXPECT_EQ(unquoted.overlongError(), "line 2: a record longer than 1048576 bytes");
}

TEST(CsvReader, AnUnclosedQuoteIsCutOffAtTheRecordLimit) {
    std::string text = "a,b\n1,\"x\n\"\n\"open," + std::string(csv::kMaxRecordBytes + 10, 'x');
    const Parsed p = parse(text, ',', 65536);
    EXPECT_FALSE(p.ok);
    EXPECT_EQ(p.records.size(), 2u);
    EXPECT_EQ(p.error, "line 4: a record longer than 1048576 bytes (the quote opened on line 4 is not closed)");
}

// A quote still open at the end of the input would make the rest of it one
// field: a fault naming the line the quote opened on, however the input is cut.
TEST(CsvReader, AQuoteOpenAtTheEndIsAFault) {
    struct OpenCase {
        const char* name;
        std::string text;
        std::size_t quoteLine;  // 0: no fault
        std::size_t records;    // read before the fault
    };
    const std::vector<OpenCase> table = {
        {"in the header", "a,\"b\n", 1, 0},
        {"in a record", "a,b\n1,\"x\n2,3\n", 2, 1},
        {"after a record over lines", "a,b\n\"x\ny\",1\n2,\"z\n", 4, 2},
        {"opened on a line inside a field's quotes", "a,b\n1,\"x\n\"\"\n", 2, 1},
        {"text after a closing quote keeps the field open", "a,b\n1,\"x\"y\n3,4\n", 2, 1},
        {"a lone quote at the end", "a,b\n\"", 2, 1},
        {"closed at the very end", "a,b\n1,\"x\"", 0, 2},
        {"an empty quoted field at the end", "a,b\n1,\"\"", 0, 2},
        {"a doubled quote at the end", "a,b\n1,\"x\"\"\"", 0, 2},
        {"a quote inside an unquoted field", "a,b\n12\" valve,x\n", 0, 2},
    };
    for (const OpenCase& c : table) {
        const std::string expected =
            c.quoteLine == 0 ? "" : "line " + std::to_string(c.quoteLine) + ": a quote opened here is not closed by the end of the input";
        for (std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{4096}}) {
            SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
            const Parsed whole = parse(c.text, ',', piece);
            EXPECT_EQ(whole.ok, c.quoteLine == 0);
            EXPECT_EQ(whole.error, expected);
            EXPECT_EQ(whole.records.size(), c.records);
            // The open record comes out of takeRest() with its own start line, and the error must
            // still name the line within the whole input.
            const Parsed split = parseInPieces(c.text, ',', piece);
            EXPECT_EQ(split.error, expected);
            EXPECT_EQ(split.records, whole.records);
        }
    }
}

// Lines inside a quoted field that look like records of the list.
TEST(CsvDialect, LinesInsideAQuotedFieldThatLookLikeRecords) {
    // Three columns mean two delimiters, the number a line inside a field needs to count as
    // looking like a record.
    const std::vector<std::string> header = {"Type", "d", "Comment"};
    using csv::recordLikeLines;
    EXPECT_EQ(recordLikeLines({"ML", ".1", "fine"}, 2, header, ','), std::vector<std::string>{});
    EXPECT_EQ(recordLikeLines({"ML", ".1", "two\nlines, no record"}, 2, header, ','), std::vector<std::string>{});
    EXPECT_EQ(recordLikeLines({"ML", ".1", "oops\r\nML,.2,x\r\nML,.3,y"}, 7, header, ','),
              std::vector<std::string>{"warning: column \"Comment\" holds line 8 and 1 more that look like records "
                                       "(2 delimiters, as the header has): is a quote not closed?"});
    // The lines of the fields before it count: this field's second line is line 5.
    EXPECT_EQ(recordLikeLines({"M\nL", "x\nML;.2;y", "z"}, 3, header, ';'),
              std::vector<std::string>{"warning: column \"d\" holds line 5, which looks like a record "
                                       "(2 delimiters, as the header has): is a quote not closed?"});
    // The header has no name for a fourth field, so the warning gives its number instead.
    EXPECT_EQ(recordLikeLines({"a", "b", "c", "x\n1,2,3"}, 2, header, ','),
              std::vector<std::string>{"warning: field 4 holds line 3, which looks like a record "
                                       "(2 delimiters, as the header has): is a quote not closed?"});
    // A list of one column has no delimiters to go by.
    EXPECT_EQ(recordLikeLines({"x\ny"}, 2, {"Comment"}, ','), std::vector<std::string>{});
}

}  // namespace
}  // namespace pipeval::batch
