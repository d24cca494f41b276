/*
 * Runs `pipeval assess` on a list written to the scratch directory and turns its output into rows
 * by column name, once from CSV and once from JSON lines. assessWithBatch writes the list, starts
 * the program through runCommand, splits the output with csvRecords, and checks exit status,
 * standard error and the input fields written back. assessWithBatchJsonl reads the same list.csv
 * without writing it, so it has to follow assessWithBatch with the same records and scratch
 * directory. Differences go to the caller's Report and the work carries on; a list that cannot be
 * written or a program that cannot be started throws.
 */
#include "batch_run.h"

#include "numeric/number_reader.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

namespace pipeval::agreement {

// With C linkage this names the one global environ even inside a namespace; runCommand hands it on
// so that the child inherits the environment.
extern "C" char** environ;

namespace {

// Quotes only where the text would otherwise be split or misread: 1,5 becomes "1,5" and a"b
// becomes "a""b". Surrounding blanks alone do not bring quotes, which is why such fields can come
// back trimmed.
std::string csvField(const std::string& s) {
    if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
    std::string q = "\"";
    for (char c : s) q += c == '"' ? std::string("\"\"") : std::string(1, c);
    return q + "\"";
}

void writeList(const std::string& path, const std::vector<TypedRecord>& records) {
    std::ofstream out(path, std::ios::binary);
    out << "MAOP,D,t,SMYS,F,d,L\n";
    for (const TypedRecord& r : records) {
        for (std::size_t i = 0; i < 7; ++i) {
            const std::string refused = refusedText(r[i]);
            out << (i ? "," : "") << csvField(refused.empty() ? r[i] : refused);
        }
        out << '\n';
    }
    if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace

int runCommand(const std::vector<std::string>& args, const std::string& errors) {
    std::vector<char*> argv;
    // The pointers lead into the strings of `args`, which outlive the call; the array must end in
    // a null pointer for posix_spawn.
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Opens the file as descriptor 2 in the child alone, and truncates it so that text from an
    // earlier run cannot mix in.
    if (!errors.empty()) posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns its error number instead of setting errno. It does not search PATH
    // either, hence the rule that args[0] is a path.
    if (rc != 0) throw std::runtime_error("cannot start " + args[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal gives 128 plus its number, as shells do: signal 11 gives 139,
    // which cannot be mistaken for the expected 0 or 1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

namespace {

// A file that cannot be opened gives an empty string, not an exception; for the assessed list this
// then shows as 0 records.
std::string readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Strips blanks only, not tabs: "  12 " has its first other character at 2 and its last at 3, so
// two characters remain.
std::string trimmed(const std::string& s) {
    const std::size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// Standard error names the first 20 invalid records, FILE:LINE: and the
// reason, then the count when there are more.
void checkInvalidLines(const std::string& text, const std::string& list, const std::vector<TypedRecord>& records,
                       const Report& report) {
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < records.size(); ++i)
        for (std::size_t k = 0; k < 7; ++k) {
            const std::string refused = refusedText(records[i][k]);
            if (refused.empty()) continue;
            const bool tooLarge = readNumber(refused).outcome == NumberReading::Outcome::overflow;
            expected.push_back(list + ":" + std::to_string(i + 2) + ": column \"" + kFieldNames[k] + "\": \"" + refused +
                               "\" " + (tooLarge ? "is too large" : "is not a number"));
            break;
        }
    std::string wanted;
    for (std::size_t i = 0; i < expected.size() && i < 20; ++i) wanted += expected[i] + "\n";
    // With 25 invalid records 20 lines and the count are expected; with exactly 20 there is no
    // count line.
    if (expected.size() > 20)
        wanted += list + ": " + std::to_string(expected.size()) + " invalid records in all (the first 20 shown)\n";
    // The whole text is compared, so an additional warning is a disagreement too.
    if (text != wanted) report(0, "standard error of pipeval assess", wanted, text);
}

}  // namespace

bool anyRefused(const std::vector<TypedRecord>& records) {
    for (const TypedRecord& r : records)
        for (const std::string& field : r)
            if (!refusedText(field).empty()) return true;
    return false;
}

std::vector<std::vector<std::string>> csvRecords(const std::string& text, char delimiter) {
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    std::string field;
    // `any` tells that the current record has begun. It goes back to false at each line break, so
    // a final line break does not add an empty record, while an empty quoted field at the very end
    // still counts as one.
    bool quoted = false, any = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') field += '"', ++i;
            else if (c == '"') quoted = false;
            else field += c;
        } else if (c == '"') {
            quoted = any = true;
        } else if (c == delimiter) {
            row.push_back(field), field.clear(), any = true;
        } else if (c == '\n' || c == '\r') {
            // CR and LF together are one ending; taken singly they would add a record with one
            // empty field.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            row.push_back(field), field.clear();
            rows.push_back(row), row.clear();
            any = false;
        } else {
            field += c, any = true;
        }
    }
    // Keeps a last record that has no line break after it.
    if (any || !field.empty()) row.push_back(field), rows.push_back(row);
    return rows;
}

std::vector<Row> assessWithBatch(const std::string& binary, const std::vector<TypedRecord>& records,
                                 const std::string& scratch, const Report& report, std::size_t& trimmedFields) {
    const std::string list = scratch + "/list.csv", output = scratch + "/assessed.csv";
    writeList(list, records);
    const std::string errors = scratch + "/assess.stderr";
    int status = runCommand({binary, "assess", "--quiet", list, "-o", output}, errors);
    const int expected = anyRefused(records) ? 1 : 0;  // 1 when a record is invalid
    if (status != expected) report(0, "exit status of pipeval assess", std::to_string(expected), std::to_string(status));
    checkInvalidLines(readWholeFile(errors), list, records, report);
    std::vector<std::vector<std::string>> rows = csvRecords(readWholeFile(output));
    if (rows.size() != records.size() + 1)
        report(0, "output records (header included)", std::to_string(records.size() + 1), std::to_string(rows.size()));
    std::vector<Row> result;
    if (rows.empty()) return result;
    const std::vector<std::string>& header = rows[0];
    for (std::size_t r = 1; r < rows.size(); ++r) {
        Row row;
        // Stops at the shorter of header and row, so an output record with missing or surplus
        // fields is still read.
        for (std::size_t c = 0; c < header.size() && c < rows[r].size(); ++c) row[header[c]] = rows[r][c];
        const std::size_t i = r - 1;
        for (std::size_t k = 0; k < 7 && i < records.size(); ++k) {
            // operator[] adds an empty text for a column the output lacks, so a missing input
            // column is reported as an empty one.
            const std::string& written = row[kFieldNames[k]];
            const std::string refused = refusedText(records[i][k]);
            const std::string& listed = refused.empty() ? records[i][k] : refused;
            if (written == listed) continue;
            // The CSV reader drops the spaces around an unquoted field: a
            // finding, not a disagreement, while that stands.
            if (written == trimmed(listed)) ++trimmedFields;
            else report(i, std::string("input column ") + kFieldNames[k] + " written back", listed, written);
        }
        result.push_back(std::move(row));
    }
    return result;
}

}  // namespace pipeval::agreement

namespace pipeval::agreement {

std::vector<Row> assessWithBatchJsonl(const std::string& binary, const std::vector<TypedRecord>& records,
                                      const std::string& scratch, const Report& report) {
    const std::string list = scratch + "/list.csv", output = scratch + "/assessed.jsonl";
    int status = runCommand({binary, "assess", "--quiet", "--format", "jsonl", list, "-o", output});
    const int expected = anyRefused(records) ? 1 : 0;
    if (status != expected)
        report(0, "exit status of pipeval assess --format jsonl", std::to_string(expected), std::to_string(status));
    std::ifstream in(output, std::ios::binary);
    std::vector<Row> rows;
    for (std::string line; std::getline(in, line);) {
        Row row;
        // With exceptions off, a broken line gives a discarded value, which is no object. An empty
        // row is then stored in its place, so that later rows keep the index of their record.
        const nlohmann::json object = nlohmann::json::parse(line, nullptr, false);
        if (!object.is_object()) {
            report(rows.size(), "jsonl line", "a JSON object", line);
            rows.push_back(row);
            continue;
        }
        for (const auto& [key, value] : object.items()) {
            if (value.is_null()) row[key] = "";
            else if (value.is_boolean()) row[key] = value.get<bool>() ? "true" : "false";
            else if (value.is_string()) row[key] = value.get<std::string>();
            else row[key] = "<" + std::string(value.type_name()) + ">";
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace pipeval::agreement
