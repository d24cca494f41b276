// Runs pipeval as a child process and measures it from outside.
//
//   pipeval_probe run BINARY INPUT [TIMEOUT_S]
//       standard input from INPUT, standard output to /dev/null; prints the
//       wall, user and system time and the child's peak resident size.
//   pipeval_probe check BINARY INPUT [TIMEOUT_S]
//       standard output through a pipe; counts the menu prompts and clear
//       screens of the transcript and tells whether it ends with the report
//       "Input past end of file".
//   pipeval_probe startup BINARY [REPEATS] [TIMEOUT_S]
//       empty standard input, output through a pipe; the time from just
//       before the exec to the first prompt ("? " after the MAOP prompt) in
//       the output, and to the end of the process, as median and minimum.
//
// Each result is one line of key=value pairs. A child still running after its
// timeout is killed, and the line says status=timeout.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

volatile sig_atomic_t runningChild = 0;
volatile sig_atomic_t timedOut = 0;

void killOnAlarm(int) {
    timedOut = 1;
    if (runningChild > 0) kill(-runningChild, SIGKILL);
}

void installAlarm() {
    struct sigaction action {};
    action.sa_handler = killOnAlarm;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a blocked read or wait returns with EINTR
    sigaction(SIGALRM, &action, nullptr);
}

[[noreturn]] void fail(const char* what) {
    std::perror(what);
    std::exit(1);
}

// Starts BINARY with the given descriptors as standard input and output;
// standard error goes to /dev/null so that nothing mixes with the table.
pid_t spawn(const char* binary, int input, int output) {
    pid_t pid = fork();
    if (pid < 0) fail("fork");
    if (pid == 0) {
        setpgid(0, 0);  // its own group, so that a timeout kills whatever it started
        int devNull = open("/dev/null", O_WRONLY);
        if (dup2(input, 0) < 0 || dup2(output, 1) < 0 || devNull < 0 || dup2(devNull, 2) < 0) _exit(126);
        for (int fd = 3; fd < 64; ++fd) close(fd);
        execl(binary, binary, static_cast<char*>(nullptr));
        _exit(127);
    }
    runningChild = pid;
    return pid;
}

struct Ending {
    std::string status;  // "exit:N", "signal:N" or "timeout"
    rusage usage{};
};

Ending waitFor(pid_t pid) {
    Ending e;
    int status = 0;
    while (wait4(pid, &status, 0, &e.usage) < 0) {
        if (errno != EINTR) fail("wait4");
    }
    runningChild = 0;
    if (timedOut)
        e.status = "timeout";
    else if (WIFEXITED(status))
        e.status = "exit:" + std::to_string(WEXITSTATUS(status));
    else
        e.status = "signal:" + std::to_string(WTERMSIG(status));
    return e;
}

double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; }
double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

int openInput(const char* path) {
    int fd = open(path, O_RDONLY);
    if (fd < 0) fail(path);
    return fd;
}

int runBatch(const char* binary, const char* input, unsigned timeout) {
    int in = openInput(input);
    int out = open("/dev/null", O_WRONLY);
    if (out < 0) fail("/dev/null");
    alarm(timeout);
    auto start = Clock::now();
    pid_t pid = spawn(binary, in, out);
    Ending e = waitFor(pid);
    double wall = since(start);
    alarm(0);
    std::printf("status=%s wall_s=%.6f user_s=%.6f sys_s=%.6f maxrss_kib=%ld\n", e.status.c_str(), wall,
                seconds(e.usage.ru_utime), seconds(e.usage.ru_stime), e.usage.ru_maxrss);
    return 0;
}

// Counts a pattern in a stream read in chunks, across chunk boundaries.
class PatternCounter {
public:
    explicit PatternCounter(std::string_view pattern) : pattern_(pattern) {}
    void feed(std::string_view chunk) {
        carry_.append(chunk);
        std::size_t at = 0;
        while ((at = carry_.find(pattern_, at)) != std::string::npos) {
            ++count_;
            at += pattern_.size();
        }
        std::size_t keep = std::min(carry_.size(), pattern_.size() - 1);
        carry_.erase(0, carry_.size() - keep);
    }
    long count() const { return count_; }

private:
    std::string pattern_;
    std::string carry_;
    long count_ = 0;
};

constexpr std::string_view kMenuEnd = "<CTRL+Break> TO QUIT.";
constexpr std::string_view kFirstPrompt = "MAXIMUM ALLOWABLE PRESSURE (MAOP) #/SQ. IN.                 ? ";
constexpr std::string_view kEndOfInput = "Input past end of file in module PIPEVAL  at address ";

int runCheck(const char* binary, const char* input, unsigned timeout) {
    int in = openInput(input);
    int pipeFds[2];
    if (pipe(pipeFds) < 0) fail("pipe");
    alarm(timeout);
    pid_t pid = spawn(binary, in, pipeFds[1]);
    close(pipeFds[1]);
    PatternCounter menus(kMenuEnd);
    long clears = 0;
    unsigned long long bytes = 0;
    std::string tail;
    char buffer[1 << 16];
    for (;;) {
        ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        std::string_view chunk(buffer, static_cast<std::size_t>(n));
        bytes += chunk.size();
        menus.feed(chunk);
        clears += std::count(chunk.begin(), chunk.end(), '\f');
        tail.append(chunk);
        if (tail.size() > 512) tail.erase(0, tail.size() - 512);
    }
    close(pipeFds[0]);
    Ending e = waitFor(pid);
    alarm(0);
    std::size_t report = tail.rfind(kEndOfInput);
    // The report's address ("SSSS:OOOO") and its line end are all that may follow.
    bool endsWithReport = report != std::string::npos && tail.size() - report - kEndOfInput.size() <= 12;
    std::printf("status=%s bytes=%llu menu_prompts=%ld clears=%ld ends_with_end_of_input=%s\n",
                e.status.c_str(), bytes, menus.count(), clears, endsWithReport ? "yes" : "no");
    return 0;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

int runStartup(const char* binary, int repeats, unsigned timeout) {
    std::vector<double> toPrompt, toEnd;
    long maxrss = 0;
    std::string status = "exit:0";
    for (int i = 0; i < repeats; ++i) {
        int in = open("/dev/null", O_RDONLY);
        int pipeFds[2];
        if (in < 0 || pipe(pipeFds) < 0) fail("pipe");
        alarm(timeout);
        auto start = Clock::now();
        pid_t pid = spawn(binary, in, pipeFds[1]);
        close(pipeFds[1]);
        close(in);
        std::string seen;
        bool prompted = false;
        char buffer[4096];
        for (;;) {
            ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            if (!prompted) {
                seen.append(buffer, static_cast<std::size_t>(n));
                if (seen.find(kFirstPrompt) != std::string::npos) {
                    toPrompt.push_back(since(start));
                    prompted = true;
                }
            }
        }
        close(pipeFds[0]);
        Ending e = waitFor(pid);
        toEnd.push_back(since(start));
        alarm(0);
        maxrss = std::max(maxrss, e.usage.ru_maxrss);
        if (e.status != "exit:0") status = e.status;
        if (e.status == "timeout") break;
    }
    std::string prompt = "n/a";
    if (!toPrompt.empty()) {
        char text[64];
        std::snprintf(text, sizeof text, "%.3f", median(toPrompt) * 1e3);
        prompt = text;
        std::snprintf(text, sizeof text, "%.3f", *std::min_element(toPrompt.begin(), toPrompt.end()) * 1e3);
        prompt += std::string(" prompt_min_ms=") + text;
    } else {
        prompt += " prompt_min_ms=n/a";
    }
    std::printf("status=%s runs=%zu prompts_seen=%zu prompt_median_ms=%s end_median_ms=%.3f maxrss_kib=%ld\n",
                status.c_str(), toEnd.size(), toPrompt.size(), prompt.c_str(), median(toEnd) * 1e3, maxrss);
    return 0;
}

[[noreturn]] void usage() {
    std::fputs(
        "usage: pipeval_probe run BINARY INPUT [TIMEOUT_S]\n"
        "       pipeval_probe check BINARY INPUT [TIMEOUT_S]\n"
        "       pipeval_probe startup BINARY [REPEATS] [TIMEOUT_S]\n",
        stderr);
    std::exit(2);
}

unsigned argument(int argc, char** argv, int index, unsigned fallback) {
    if (index >= argc) return fallback;
    long v = std::strtol(argv[index], nullptr, 10);
    return v > 0 ? static_cast<unsigned>(v) : fallback;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) usage();
    installAlarm();
    signal(SIGPIPE, SIG_IGN);
    std::string_view mode = argv[1];
    const char* binary = argv[2];
    if (mode == "run" && argc >= 4) return runBatch(binary, argv[3], argument(argc, argv, 4, 300));
    if (mode == "check" && argc >= 4) return runCheck(binary, argv[3], argument(argc, argv, 4, 300));
    if (mode == "startup")
        return runStartup(binary, static_cast<int>(argument(argc, argv, 3, 20)), argument(argc, argv, 4, 30));
    usage();
}
