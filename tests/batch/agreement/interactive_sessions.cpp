/*
 * Feeds records to an interactive program as redirected input and turns its transcripts into one
 * reading per record. The records are split into contiguous ranges, each with its own thread and
 * scratch subdirectory; a thread writes an answers file, runs the program on it and parses the
 * transcript, until its range is done. The threads share the result vector, which is sized
 * beforehand, and write disjoint elements of it.
 */
#include "interactive_sessions.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace pipeval::agreement {

extern "C" char** environ;

namespace {

// At most this many records per session: a session restarts after every
// failing record, and its answers are written again from there.
constexpr std::size_t kSessionRecords = 64;

// The acknowledge prompts, from the values as read: d > K_DEEP*t and
// d <= K_SHALLOW*t, the products in the 64-bit-significand format. Should
// this be wrong, the record's screen shows it (the answers shift).
void acknowledgements(const TypedRecord& r, std::string& answers) {
    std::array<double, 7> v = readValues(r);
    const long double t = v[2], d = v[5];
    // Both factors are widened from single precision, so the limits lie slightly above 0.8t and
    // 0.1t: with t = 0.5 and d = 0.4 the product is about 0.400000006, and no Enter is written.
    if (d > static_cast<long double>(static_cast<double>(0.8f)) * t) answers += '\n';
    if (d <= static_cast<long double>(static_cast<double>(0.1f)) * t) answers += '\n';
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + path);
}

// binary < input > output, waiting for its end.
void runRedirected(const std::string& binary, const std::string& input, const std::string& output) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    char* argv[] = {const_cast<char*>(binary.c_str()), nullptr};
    pid_t pid = 0;
    int rc = posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error("cannot start " + binary);
    int status = 0;
    waitpid(pid, &status, 0);
}

bool endedInFailure(const ScreenReading& r) { return !r.menuPrompt; }

void typeRange(const std::string& binary, const std::vector<TypedRecord>& records, std::size_t begin,
               std::size_t end, const std::string& scratch, std::vector<ScreenReading>& readings) {
    const std::string input = scratch + "/answers.txt", output = scratch + "/transcript.txt";
    std::size_t next = begin;
    while (next < end) {
        const std::size_t last = std::min(end, next + kSessionRecords);
        // The end pointer is formed from records[0] because `last` may equal records.size(), where
        // records[last] would be out of range.
        writeFile(input, answersOf(&records[next], &records[0] + last));
        runRedirected(binary, input, output);
        std::vector<ScreenReading> session = readSession(readFile(output));
        if (session.empty()) session.emplace_back();  // nothing readable: shows as a disagreement
        // The session holds at least one reading here, so `next` advances on each pass. If the
        // record at index 10 of 100 fails, readings 0 to 10 are stored and the next session types
        // records 11 to 74.
        for (std::size_t k = 0; k < session.size() && next < last; ++k) {
            readings[next++] = session[k];
            if (endedInFailure(session[k])) break;
        }
    }
}

}  // namespace

std::string answersOf(const TypedRecord* first, const TypedRecord* last) {
    std::string answers;
    for (const TypedRecord* r = first; r != last; ++r) {
        // The menu answer goes between records only, so after the last one the input ends at the
        // menu.
        if (r != first) answers += "2\n";
        for (const std::string& field : *r) answers += field + '\n';  // a refused text, then the accepted one
        acknowledgements(*r, answers);
    }
    return answers;
}

std::vector<ScreenReading> typeAtInteractive(const std::string& binary, const std::vector<TypedRecord>& records,
                                             unsigned threads, const std::string& scratch) {
    std::vector<ScreenReading> readings(records.size());
    threads = std::max(1u, threads);
    // Rounded up so that the shares cover all records: 5 records on 4 threads give a share of 2,
    // with ranges 0-2, 2-4, 4-5 and an empty one, for which typeRange does nothing.
    const std::size_t share = (records.size() + threads - 1) / threads;
    std::vector<std::thread> pool;
    for (unsigned k = 0; k < threads; ++k) {
        const std::size_t begin = std::min(records.size(), k * share), end = std::min(records.size(), begin + share);
        const std::string dir = scratch + "/session" + std::to_string(k);
        mkdir(dir.c_str(), 0755);
        // begin, end and dir end with this loop pass, so the thread gets copies; the rest lives
        // until after the joins and is taken by reference.
        pool.emplace_back([&, begin, end, dir] { typeRange(binary, records, begin, end, dir, readings); });
    }
    for (std::thread& t : pool) t.join();
    return readings;
}

}  // namespace pipeval::agreement
