// The whole program on random redirected input: many runs of the real binary,
// each with its own random bytes on standard input and standard output to a
// file, each bounded in time. Every run must end in one of the program's own
// ways: "*Break*", or a run-time error report ("Illegal function call",
// "Overflow", "Division by zero", "Type mismatch", "Input past end of file",
// each followed by " in module PIPEVAL  at address XXXX:XXXX" and CR LF), with
// exit status 0, nothing on standard error (no sanitizer report) and no hang.
//
//   pipeval_whole_program_fuzz PIPEVAL [--runs N] [--seed S] [--timeout-ms T] [--keep DIR]
//                              [--same-as OTHER]
//
// With --same-as, every run is repeated with the program OTHER (another build,
// such as the one with the software working format), whose output must be the
// same, byte for byte. PIPEVAL and OTHER are commands: words separated by
// spaces, so that OTHER can be "qemu-aarch64 -L /usr/aarch64-linux-gnu pipeval".
//
// Run i uses the seed S + i, so one run is repeated by --seed S+i --runs 1.
// A failing input is kept in DIR (default: the working directory) as
// whole-program-<seed>.in, with what the program wrote beside it.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/random.h"

namespace {

using pipeval::testing_support::Random;

// ---- inputs ---------------------------------------------------------------------

std::string randomBytes(Random& r) {
    std::string bytes(r.below(3000), '\0');
    for (char& c : bytes) c = static_cast<char>(r.next());
    return bytes;
}

// Keys an operator could type: mostly number characters and editing keys,
// now and then any byte, the break key rarely.
std::string keyboardSoup(Random& r) {
    static const std::string keys = "0123456789012345678901234567890123456789.-+EeDd &HhOo%#!,\r\r\r\n\n\t\b\x1b\x05\x15"
                                    "\x0b\x0e\x02\x06\x12\x14\x1c\x1d xyz";
    std::string bytes;
    std::size_t length = r.below(4000);
    for (std::size_t i = 0; i < length; ++i) {
        if (r.below(1000) == 0) bytes.push_back('\x03');
        else if (r.percent(2)) bytes.push_back(static_cast<char>(r.next()));
        else bytes.push_back(keys[r.below(keys.size())]);
    }
    return bytes;
}

std::string numberLine(Random& r) {
    static const std::vector<std::string> fixed = {
        "0", "-0", "", "1", "2", "-1", "1E400", "1E-400", "1.7976931348623158E308", "&HFFFF", "&H10000", "40000%",
        "1,2", "abc", ".", "-", "1D308", "-1D308", "4.9D-324", ".72", "24", ".375", "52000", "1000", ".1", "6",
        "1E30", "-1E30", "1E-30", "99999999999999999999", "0.0000001", "12%", "&O17"};
    switch (r.below(5)) {
        case 0: return r.pick(fixed);
        case 1: return std::to_string(r.below(100000));
        case 2: {
            char text[64];
            std::snprintf(text, sizeof text, "%s%llu.%lluE%d", r.percent(20) ? "-" : "",
                          static_cast<unsigned long long>(r.below(1000)),
                          static_cast<unsigned long long>(r.below(1000)), static_cast<int>(r.below(80)) - 40);
            return text;
        }
        case 3: return "." + std::to_string(r.below(1000));
        default: return std::string(r.below(300), static_cast<char>('0' + r.below(10)));
    }
}

// Line after line of numbers, some good, some refused, some fatal, ended in
// every way a line can end; now and then cut short or broken off.
std::string numberLines(Random& r) {
    static const std::vector<std::string> ends = {"\r", "\n", "\r\n", "\n\r"};
    std::string bytes;
    std::size_t lines = r.below(120);
    for (std::size_t i = 0; i < lines; ++i) bytes += numberLine(r) + r.pick(ends);
    if (r.percent(10)) bytes += "12\x03";
    if (r.percent(30) && !bytes.empty()) bytes.resize(r.below(bytes.size()));
    return bytes;
}

// A good pipe, then evaluations with menu answers, numbers drawn wide.
std::string sessions(Random& r) {
    std::string bytes = "1000\r24\r.375\r52000\r.72\r";
    std::size_t evaluations = r.below(40);
    for (std::size_t i = 0; i < evaluations; ++i) {
        bytes += numberLine(r) + "\r" + numberLine(r) + "\r";  // d and L, or acknowledge answers
        if (r.percent(30)) bytes += "\r";
        bytes += r.percent(70) ? "1\r" : "2\r" + numberLine(r) + "\r" + numberLine(r) + "\r" + numberLine(r) +
                                             "\r" + numberLine(r) + "\r" + numberLine(r) + "\r";
    }
    return bytes;
}

std::string inputFor(std::uint64_t seed) {
    Random r(seed);
    switch (seed % 4) {
        case 0: return randomBytes(r);
        case 1: return keyboardSoup(r);
        case 2: return numberLines(r);
        default: return sessions(r);
    }
}

// ---- one run --------------------------------------------------------------------

struct Outcome {
    bool ok = false;
    std::string ending;  // the way it ended, or what went wrong
};

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

std::string endingOf(const std::string& output) {
    static const std::regex report(
        "\r\n(Illegal function call|Overflow|Division by zero|Type mismatch|Input past end of file)"
        " in module PIPEVAL  at address [0-9A-F]{4}:[0-9A-F]{4}\r\n$");
    const std::string tail = output.substr(output.size() > 200 ? output.size() - 200 : 0);
    std::smatch match;
    if (std::regex_search(tail, match, report)) return match[1];
    if (tail.size() >= 7 && tail.compare(tail.size() - 7, 7, "*Break*") == 0) return "*Break*";
    return "";
}

std::vector<std::string> wordsOf(const std::string& command) {
    std::vector<std::string> words;
    std::istringstream in(command);
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

Outcome runOnce(const std::string& pipeval, const std::string& input, const std::string& work, int timeoutMs) {
    const std::string in = work + "/in", out = work + "/out", err = work + "/err";
    std::ofstream(in, std::ios::binary) << input;
    std::vector<std::string> words = wordsOf(pipeval);
    std::vector<char*> arguments;
    for (std::string& word : words) arguments.push_back(word.data());
    arguments.push_back(nullptr);
    pid_t child = ::fork();
    if (child == 0) {
        int i = ::open(in.c_str(), O_RDONLY);
        int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(i, 0);
        ::dup2(o, 1);
        ::dup2(e, 2);
        ::setsid();  // no controlling terminal: the program sees only its files
        ::execvp(arguments[0], arguments.data());
        ::_exit(127);
    }
    int status = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return {false, "hang: killed after " + std::to_string(timeoutMs) + " ms"};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (WIFSIGNALED(status)) return {false, "ended by signal " + std::to_string(WTERMSIG(status))};
    if (WEXITSTATUS(status) != 0) return {false, "exit status " + std::to_string(WEXITSTATUS(status))};
    const std::string errors = readFile(err);
    if (!errors.empty()) return {false, "standard error: " + errors.substr(0, 2000)};
    const std::string ending = endingOf(readFile(out));
    if (ending.empty()) return {false, "no known ending at the end of the output"};
    return {true, ending};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PIPEVAL [--runs N] [--seed S] [--timeout-ms T] [--keep DIR] [--same-as OTHER]\n",
                     argv[0]);
        return 2;
    }
    const std::string pipeval = argv[1];
    long runs = 300;
    std::uint64_t seed = 1;
    int timeoutMs = 10000;
    std::string keep = ".";
    std::string other;
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--runs") runs = std::atol(argv[i + 1]);
        else if (option == "--seed") seed = std::strtoull(argv[i + 1], nullptr, 10);
        else if (option == "--timeout-ms") timeoutMs = std::atoi(argv[i + 1]);
        else if (option == "--keep") keep = argv[i + 1];
        else if (option == "--same-as") other = argv[i + 1];
    }
    char pattern[] = "/tmp/pipeval-whole-XXXXXX";
    const std::string work = ::mkdtemp(pattern);

    std::map<std::string, long> endings;
    long failures = 0;
    for (long i = 0; i < runs; ++i) {
        const std::uint64_t runSeed = seed + static_cast<std::uint64_t>(i);
        const std::string input = inputFor(runSeed);
        Outcome outcome = runOnce(pipeval, input, work, timeoutMs);
        if (outcome.ok && !other.empty()) {
            const std::string output = readFile(work + "/out");
            const Outcome second = runOnce(other, input, work, timeoutMs);
            if (!second.ok) outcome = {false, "the other program: " + second.ending};
            else if (readFile(work + "/out") != output) outcome = {false, "the other program's output differs"};
        }
        if (outcome.ok) {
            ++endings[outcome.ending];
            continue;
        }
        ++failures;
        const std::string kept = keep + "/whole-program-" + std::to_string(runSeed);
        std::ofstream(kept + ".in", std::ios::binary) << input;
        std::filesystem::copy_file(work + "/out", kept + ".out", std::filesystem::copy_options::overwrite_existing);
        std::fprintf(stderr, "seed %llu: %s (input kept in %s.in)\n", static_cast<unsigned long long>(runSeed),
                     outcome.ending.c_str(), kept.c_str());
    }
    std::filesystem::remove_all(work);
    std::printf("%ld runs from seed %llu: %ld failed\n", runs, static_cast<unsigned long long>(seed), failures);
    for (const auto& [ending, count] : endings) std::printf("  %6ld  %s\n", count, ending.c_str());
    return failures == 0 ? 0 : 1;
}
