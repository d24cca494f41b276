// Runs a command and measures it from outside: wall, user and system time and
// the child's peak resident size (wait4).
//
//   pipeval_measure [--in FILE] [--out FILE] -- COMMAND [ARGS...]
//
// Standard input from FILE (default: inherited), standard output to FILE
// (default: read and dropped here, through a pipe, so that nothing depends on
// what /dev/null is). Prints one line of key=value pairs:
//   status=exit:N wall_s=... user_s=... sys_s=... maxrss_kib=...
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

void redirect(const char* path, int fd, int flags) {
    int f = open(path, flags, 0644);
    if (f < 0) { std::perror(path); _exit(127); }
    dup2(f, fd);
    close(f);
}

}  // namespace

int main(int argc, char** argv) {
    const char* in = nullptr;
    const char* out = nullptr;
    int i = 1;
    for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (std::strcmp(argv[i], "--in") == 0 && i + 1 < argc) in = argv[++i];
        else if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) out = argv[++i];
        else { std::fprintf(stderr, "usage: pipeval_measure [--in FILE] [--out FILE] -- COMMAND [ARGS...]\n"); return 2; }
    }
    if (i + 1 >= argc) { std::fprintf(stderr, "pipeval_measure: no command\n"); return 2; }
    char** command = argv + i + 1;
    int drop[2] = {-1, -1};
    if (!out && pipe(drop) != 0) { std::perror("pipe"); return 2; }
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        if (in) redirect(in, 0, O_RDONLY);
        if (out) {
            redirect(out, 1, O_WRONLY | O_CREAT | O_TRUNC);
        } else {
            dup2(drop[1], 1);
            close(drop[0]);
            close(drop[1]);
        }
        execvp(command[0], command);
        std::perror(command[0]);
        _exit(127);
    }
    if (!out) {
        close(drop[1]);
        static char sink[1 << 16];
        while (read(drop[0], sink, sizeof sink) > 0) {
        }
        close(drop[0]);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    std::printf("status=%s:%d wall_s=%.4f user_s=%.4f sys_s=%.4f maxrss_kib=%ld\n",
                WIFEXITED(status) ? "exit" : "signal", WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status),
                wall, seconds(usage.ru_utime), seconds(usage.ru_stime), usage.ru_maxrss);
    return 0;
}
