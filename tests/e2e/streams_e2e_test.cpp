// The standard streams on the way in and out: a program that drives pipeval
// over pipes prompt by prompt, a redirected run killed after its third prompt,
// keys typed at the terminal during a redirected run, closed standard streams,
// and a standard output that cannot be written.
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <regex>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include "e2e/program_e2e.h"

namespace pipeval::e2e {
namespace {

using Strings = std::vector<std::string>;
using namespace std::chrono_literals;

// pipeval with its standard input and output on pipes, as another program
// drives it.
class PipedProgram {
public:
    PipedProgram() {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) < 0 || ::pipe2(out, O_CLOEXEC) < 0) throw std::runtime_error("pipe failed");
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(in[0], STDIN_FILENO);
            ::dup2(out[1], STDOUT_FILENO);
            ::execl(kProgramUnderTest, kProgramUnderTest, static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        toProgram_ = in[1];
        fromProgram_ = out[0];
    }
    ~PipedProgram() {
        closeInput();
        if (fromProgram_ >= 0) ::close(fromProgram_);
        if (pid_ > 0 && !status_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    // Reads until the output so far ends with `text`: the program then waits
    // for its answer. False if it does not come.
    bool waitForEnding(std::string_view text, Timeout timeout = kDefaultTimeout) {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!output_.ends_with(text)) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd readable{fromProgram_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&readable, 1, static_cast<int>(left.count())) <= 0) return false;
            char buffer[4096];
            ssize_t n = ::read(fromProgram_, buffer, sizeof buffer);
            if (n <= 0) return false;
            output_.append(buffer, static_cast<std::size_t>(n));
        }
        return true;
    }
    void answer(std::string_view line) {
        std::string text = std::string(line) + "\n";
        ASSERT_EQ(::write(toProgram_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    void closeInput() {
        if (toProgram_ >= 0) ::close(toProgram_);
        toProgram_ = -1;
    }
    // Reads to the end of the output, then the exit status.
    int exitStatus() {
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(fromProgram_, buffer, sizeof buffer)) > 0) output_.append(buffer, static_cast<std::size_t>(n));
        int status = 0;
        ::waitpid(pid_, &status, 0);
        status_ = status;
        return status;
    }
    const std::string& output() const { return output_; }

private:
    int pid_ = -1;
    int toProgram_ = -1;
    int fromProgram_ = -1;
    std::string output_;
    std::optional<int> status_;
};

// Every prompt is read before its answer is written: the worked example, the
// menu answered 1, and a second defect on the same pipe.
TEST(Streams, ADriverOverPipesReadsEachPromptBeforeItAnswers) {
    PipedProgram p;
    const Strings lines = workedLines();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        ASSERT_TRUE(p.waitForEnding(dataPrompts()[i])) << "prompt " << i + 1 << " not shown:\n" << p.output();
        p.answer(lines[i]);
    }
    ASSERT_TRUE(p.waitForEnding("TO QUIT.? ")) << p.output();
    EXPECT_NE(p.output().find("PIPE MAY BE OPERATED SAFELY AT MAOP, 1000 PSI"), std::string::npos) << p.output();
    p.answer("1");
    ASSERT_TRUE(p.waitForEnding(kPrompt6)) << p.output();
    EXPECT_NE(p.output().find("DESIGN FACTOR (F) =                                       .72 "), std::string::npos);
    p.answer(".2");
    ASSERT_TRUE(p.waitForEnding(kPrompt7)) << p.output();
    p.answer("6");
    ASSERT_TRUE(p.waitForEnding("TO QUIT.? ")) << p.output();
    EXPECT_NE(p.output().find("MAX.COR.DPTH(d) = .2 In."), std::string::npos) << p.output();
    p.closeInput();
    int status = p.exitStatus();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(std::regex_search(p.output(), std::regex("\r\nInput past end of file in module PIPEVAL  at address "
                                                         "[0-9A-F]{4}:[0-9A-F]{4}\r\n$")));
}

// A fifo whose writer is this test, for answers given one at a time.
class AnswerFifo {
public:
    AnswerFifo() {
        char dir[] = "/tmp/pipeval-fifo-XXXXXX";
        if (!::mkdtemp(dir)) throw std::runtime_error("mkdtemp failed");
        dir_ = dir;
        path_ = dir_ + "/answers";
        if (::mkfifo(path_.c_str(), 0600) < 0) throw std::runtime_error("mkfifo failed");
        writer_ = ::open(path_.c_str(), O_RDWR | O_CLOEXEC);  // does not wait for a reader
    }
    ~AnswerFifo() {
        close();
        ::unlink(path_.c_str());
        ::rmdir(dir_.c_str());
    }
    void write(std::string_view text) { ASSERT_EQ(::write(writer_, text.data(), text.size()), static_cast<ssize_t>(text.size())); }
    void close() {
        if (writer_ >= 0) ::close(writer_);
        writer_ = -1;
    }
    const std::string& path() const { return path_; }

private:
    std::string dir_;
    std::string path_;
    int writer_ = -1;
};

// The transcript reaches the file before each wait for input, so a run
// ended by a signal keeps what it showed.
TEST(Streams, ARedirectedRunKilledAtItsThirdPromptKeepsItsPrompts) {
    AnswerFifo fifo;
    ScratchFile out("transcript");
    PtyTerminal::Options options;
    options.stdinFile = fifo.path();
    options.stdoutFile = out.path();
    PtyTerminal t({kProgramUnderTest}, options);
    fifo.write("1000\n24\n");
    const std::string shown = "\f" + std::string(kPrompt1) + "1000\n" + std::string(kPrompt2) + "24\n" +
                              std::string(kPrompt3);
    ASSERT_TRUE(t.waitUntil([&] { return out.contents() == shown; })) << out.contents();
    t.signal(SIGTERM);
    ASSERT_TRUE(t.waitForExit());
    EXPECT_EQ(t.exitSignal(), SIGTERM);
    EXPECT_EQ(out.contents(), shown);
}

// Keys typed at the terminal while the answers come from elsewhere are never
// read; on the way out they are dropped, so none reaches the shell.
TEST(Streams, KeysTypedDuringARedirectedRunDoNotReachTheShell) {
    for (bool bySignal : {false, true}) {
        SCOPED_TRACE(bySignal ? "ended by SIGTERM" : "ended by the end of the answers");
        AnswerFifo fifo;
        PtyTerminal::Options options;
        options.stdinFile = fifo.path();
        options.keepTerminalOpen = true;
        PtyTerminal t({kProgramUnderTest}, options);
        fifo.write("1000\n");
        ASSERT_TRUE(t.waitForText(2, "ENTER OUTSIDE DIAMETER OF PIPE (D) INCHES")) << t.screenText();
        const std::string typed = "echo INJECTED\r";
        t.type(typed);
        ASSERT_TRUE(t.waitUntil([&] { return t.pendingInput() == static_cast<int>(typed.size()); }))
            << t.pendingInput();
        if (bySignal)
            t.signal(SIGTERM);
        else
            fifo.close();
        ASSERT_TRUE(t.waitForExit());
        EXPECT_EQ(t.pendingInput(), 0);
        if (bySignal) {
            expectTerminalAsFound(t);
        } else {  // the last screen's rows are left: the two prompts and the report
            std::vector<std::string> last = lastScreenShown(t);
            EXPECT_EQ(last[0], padded(std::string(kPrompt1) + "1000"));
            expectTerminalAsFoundWithRowsLeft(t, last);
        }
    }
}

// Nobody reads the pipe the transcript goes to: the program waits for room,
// and SIGHUP still ends it at once.
TEST(Streams, SighupWhileTheTranscriptWaitsForAFullPipe) {
    std::string answers;
    for (const auto& line : workedLines()) answers += line + "\n";
    for (int i = 0; i < 2000; ++i) answers += "1\n.1\n6\n";
    ScratchFile in("many-answers", answers);
    AnswerFifo pipe;  // the test holds its write end open and never reads
    PtyTerminal::Options options;
    options.stdinFile = in.path();
    options.stdoutFile = pipe.path();
    PtyTerminal t({kProgramUnderTest}, options);
    ASSERT_TRUE(t.waitForBlockedWrite()) << t.processState();
    t.signal(SIGHUP);
    ASSERT_TRUE(t.waitForExit());
    EXPECT_EQ(t.exitSignal(), SIGHUP);
    EXPECT_EQ(termiosDifferences(t.termiosBefore(), t.termiosNow()), Strings{});
}

std::string linkOf(int pid, int fd) {
    char target[256] = {};
    std::string path = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
    ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
    return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : std::string();
}

// A closed standard output is /dev/null for the whole run: no descriptor of
// the program's own takes its place, and the break key still ends the run.
TEST(Streams, AClosedStandardOutputIsDevNull) {
    PtyTerminal::Options options;
    options.closedFds = {STDOUT_FILENO};
    PtyTerminal t({kProgramUnderTest}, options);
    ASSERT_TRUE(t.waitUntil([&] { return (t.termiosNow().c_lflag & ICANON) == 0; }));
    EXPECT_EQ(linkOf(t.pid(), STDOUT_FILENO), "/dev/null");
    t.type("1000\r\x03");
    ASSERT_TRUE(t.waitForExit());
    EXPECT_EQ(t.exitCode(), 0);
    EXPECT_EQ(t.output(), "");
    EXPECT_EQ(termiosDifferences(t.termiosBefore(), t.termiosNow()), Strings{});
}

bool nullDeviceIsThere() {
    struct stat about {};
    return ::stat("/dev/null", &about) == 0 && S_ISCHR(about.st_mode);
}

// A closed standard input is an empty one: the first prompt meets its end.
TEST(Streams, AClosedStandardInputEndsAtTheFirstPrompt) {
    if (!nullDeviceIsThere()) GTEST_SKIP() << "/dev/null is not the null device on this machine";
    ScratchFile out("transcript");
    PtyTerminal::Options options;
    options.closedFds = {STDIN_FILENO};
    options.stdoutFile = out.path();
    PtyTerminal t({kProgramUnderTest}, options);
    ASSERT_TRUE(t.waitForExit());
    EXPECT_EQ(t.exitCode(), 0);
    EXPECT_TRUE(std::regex_match(out.contents(), std::regex("\f" + std::string("MAXIMUM ALLOWABLE PRESSURE \\(MAOP\\) #/SQ\\. IN\\.                 \\? ") +
                                                            "\r\nInput past end of file in module PIPEVAL  at address [0-9A-F]{4}:[0-9A-F]{4}\r\n")))
        << out.contents();
    EXPECT_EQ(t.output(), "");
}

// A transcript that cannot be written is a failure: one line on standard
// error and exit status 1, the terminal untouched.
TEST(Streams, AStandardOutputThatCannotBeWrittenEndsWithStatusOne) {
    ScratchFile in("answers", "1000\n24\n");
    PtyTerminal::Options options;
    options.stdinFile = in.path();
    options.stdoutFile = "/dev/full";
    options.captureStderr = true;
    PtyTerminal t({kProgramUnderTest}, options);
    ASSERT_TRUE(t.waitForExit());
    EXPECT_EQ(t.exitCode(), 1);
    EXPECT_EQ(t.errorOutput(), "pipeval: cannot write to standard output: No space left on device\n");
    EXPECT_EQ(t.output(), "");
    EXPECT_EQ(termiosDifferences(t.termiosBefore(), t.termiosNow()), Strings{});
}

// `pipeval assess` without a file, at a terminal: it says where it reads the
// list from and how the list ends, then assesses what is typed.
TEST(Streams, AListTypedAtTheTerminal) {
    ScratchFile out("assessed");
    PtyTerminal::Options options;
    options.stdoutFile = out.path();
    options.captureStderr = true;
    PtyTerminal t({kProgramUnderTest, "assess", "-q"}, options);
    const std::string notice = "pipeval: reading the list from standard input (Ctrl+D ends it)\n";
    ASSERT_TRUE(t.waitUntil([&] { return t.errorOutput() == notice; })) << t.errorOutput();
    t.type("MAOP,D,t,SMYS,F,d,L\r1000,24,.375,52000,.72,.1,6\r\x04");
    ASSERT_TRUE(t.waitForExit());
    EXPECT_EQ(t.exitCode(), 0);
    EXPECT_EQ(t.errorOutput(), notice);
    EXPECT_NE(out.contents().find("\n1000,24,.375,52000,.72,.1,6,1170,1.786,1159,safe,"), std::string::npos)
        << out.contents();
}

}  // namespace
}  // namespace pipeval::e2e
