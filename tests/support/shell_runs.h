#pragma once
// The program run through the shell, as a user runs it: scratch files, the
// run's exit status and streams, and its CSV output as named fields, of the
// program under test (support/program_under_test.h).
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/program_under_test.h"

namespace pipeval::testing {

// A file of its own in /tmp, removed with the object.
class Scratch {
public:
    explicit Scratch(const std::string& contents) {
        char name[] = "/tmp/pipeval-test-XXXXXX";
        const int fd = mkstemp(name);
        path_ = name;
        if (fd >= 0) {
            const ssize_t written = ::write(fd, contents.data(), contents.size());
            (void)written;
            ::close(fd);
        }
    }
    ~Scratch() { std::remove(path_.c_str()); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

inline std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Outcome {
    int status = -1;
    std::string out, err;
};

// Runs `command` through the shell with the binary as $P.
inline Outcome run(const std::string& command) {
    Scratch out(""), err("");
    const std::string line = std::string("P='") + kProgramUnderTest + "'; " + command + " >" + out.path() + " 2>" + err.path();
    const int rc = std::system(line.c_str());
    return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, fileText(out.path()), fileText(err.path())};
}

// One CSV line into fields (quotes as the batch writes them).
inline std::vector<std::string> fieldsOf(const std::string& line) {
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
            fields.back() += '"';
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

// The output as records of named fields.
inline std::vector<std::map<std::string, std::string>> recordsOf(const std::string& csv) {
    std::istringstream lines(csv);
    std::string line;
    std::getline(lines, line);
    const auto names = fieldsOf(line);
    std::vector<std::map<std::string, std::string>> records;
    while (std::getline(lines, line)) {
        const auto fields = fieldsOf(line);
        std::map<std::string, std::string> r;
        for (std::size_t i = 0; i < names.size() && i < fields.size(); ++i) r[names[i]] = fields[i];
        records.push_back(r);
    }
    return records;
}

}  // namespace pipeval::testing
