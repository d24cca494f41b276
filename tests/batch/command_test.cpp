// The real binary: the command line, the exit statuses, the messages on
// standard error, and an -o file that is written complete or not at all.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/program_under_test.h"

namespace {

using pipeval::testing::kProgramUnderTest;

namespace fs = std::filesystem;

// The status stays -1 until finish fills it in from the ended child.
struct Outcome {
    int status = -1;  // exit status, or 128 + signal
    std::string out, err;
};

// Binary mode keeps CRLF and workbook bytes as they are. A file that cannot be opened reads as an
// empty string, so a check for empty text does not prove that the file exists.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The temporary stream closes at the end of the statement, so the text is on disk before a program
// started next reads it. An existing file is truncated, and keeps its mode and its links.
void spit(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// Gives each test a directory of its own and runs the program in a child process whose three
// standard streams are files there. The stream files have names that entries leaves out, so what
// entries returns is what the test or the program put in the directory.
class Command : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep tests that run at the same time apart. A directory
        // left by an earlier process with the same id is removed before the new one is made.
        dir_ = fs::path(::testing::TempDir()) / ("pipeval_command_" + std::to_string(getpid()) + "_" +
                                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Writes over a file of the same name, so a loop can reuse one name for successive inputs. The
    // path returned is the one to pass on the command line.
    fs::path file(const std::string& name, const std::string& text) {
        spit(dir_ / name, text);
        return dir_ / name;
    }

    // Runs pipeval with the arguments, standard input from `input` (or
    // nothing), and a file-size limit in bytes when `fileLimit` is not 0.
    Outcome run(const std::vector<std::string>& args, const std::string& input = "", rlim_t fileLimit = 0) {
        // Standard input is always a file, empty by default, so a program that reads it unasked
        // meets the end of the input at once instead of waiting for a terminal.
        const fs::path in = file(".stdin", input), out = dir_ / ".stdout", err = dir_ / ".stderr";
        const pid_t child = fork();
        if (child == 0) {
            dup2(open(in.c_str(), O_RDONLY), 0);
            // Truncating both output files matters when a test runs the program several times:
            // text from the run before would otherwise remain behind a shorter output.
            dup2(open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
            dup2(open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
            if (fileLimit != 0) {
                // An ignored signal stays ignored across execv. Without this, the first write
                // beyond the limit would kill the program with SIGXFSZ; with it the write fails
                // with an error that the program can report.
                signal(SIGXFSZ, SIG_IGN);
                const rlimit limit{fileLimit, fileLimit};
                setrlimit(RLIMIT_FSIZE, &limit);
            }
            // The pointers refer to strings that live until execv replaces the process, and execv
            // needs the null pointer at the end of the list.
            std::vector<char*> argv{const_cast<char*>(kProgramUnderTest)};
            for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(kProgramUnderTest, argv.data());
            // Reached only when execv fails. _exit ends the child without running the test
            // framework's cleanup a second time, and status 127 then shows up in the parent's
            // comparison.
            _exit(127);
        }
        return finish(child, out, err);
    }

    // Waits for the child before reading its files, so both texts are whole. It blocks without a
    // time limit: the child must be able to end by itself or have been sent a signal.
    Outcome finish(pid_t child, const fs::path& out, const fs::path& err) {
        int status = 0;
        waitpid(child, &status, 0);
        Outcome r;
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        r.out = slurp(out);
        r.err = slurp(err);
        return r;
    }

    // The names in the directory other than the test's own files.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_)) {
            const std::string name = e.path().filename().string();
            if (name != ".stdin" && name != ".stdout" && name != ".stderr") names.push_back(name);
        }
        // A directory iterator gives no particular order, so the names are sorted to compare with
        // a fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir_;
};

const std::string kHeader = "MAOP,D,t,SMYS,F,d,L\n";
// For this record P is 2*52000*.375*.72/24 = 1170, and the factor A is 0.893*6/sqrt(24*.375) =
// 0.893*6/3 = 1.786. Both figures return in the expected rows further down, and so does the safe
// pressure 1159.
const std::string kExample = "1000,24,.375,52000,.72,.1,6\n";

// The line end after the last line adds no empty entry, so the size is the number of lines
// written. A quoted CSV field that spans two lines counts as two.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

TEST_F(Command, HelpVersionAndUsageErrors) {
    const Outcome help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("assess"), std::string::npos);
    EXPECT_EQ(help.err, "");
    const Outcome assessHelp = run({"assess", "-h"});
    EXPECT_EQ(assessHelp.status, 0);
    EXPECT_NE(assessHelp.out.find("--decimal-comma"), std::string::npos);
    const Outcome version = run({"-V"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("pipeval ", 0), 0u);
    const std::string general = "Try 'pipeval --help' for more information.";
    const std::string ofAssess = "Try 'pipeval assess --help' for more information.";
    const std::string out = (dir_ / "out").string();
    // Each command line is paired with the hint its error must end with: the general one while no
    // known command has been read, the one of assess after that.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--bogus"}, general},
        {{"frobnicate"}, general},
        {{"assess", "--jobs", "0"}, ofAssess},
        {{"assess", "--length-unit", "ft"}, ofAssess},
        {{"assess", "--maop", "12x"}, ofAssess},
        {{"assess", "--delimiter", ";", "--factor", "0,72"}, ofAssess},  // a decimal comma only with --decimal-comma
        {{"assess", "--decimal-comma"}, ofAssess},                        // and not with the comma delimiter
        {{"assess", "--column", "depth=x"}, ofAssess},
        // An output whose name says another format than it would hold.
        {{"assess", "--format", "xlsx", "-o", out + ".csv"}, ofAssess},
        {{"assess", "-o", out + ".XLSX"}, ofAssess},
        {{"assess", "--format", "jsonl", "-o", out + ".csv"}, ofAssess},
        {{"assess", "--format", "csv", "-o", out + ".jsonl"}, ofAssess},
    };
    for (const auto& [args, hint] : cases) {
        SCOPED_TRACE(args.back());
        // The input is a header without records, which by itself ends with status 0; a status of 2
        // therefore comes from the arguments.
        const Outcome r = run(args, kHeader);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        const auto errLines = lines(r.err);
        // Exactly two lines, the message and the hint. The whole error text is shown on failure
        // because the count alone would not tell what was printed.
        ASSERT_EQ(errLines.size(), 2u) << r.err;
        EXPECT_EQ(errLines[0].rfind("pipeval: ", 0), 0u);
        EXPECT_EQ(errLines[1], hint);
    }
    EXPECT_EQ(run({"assess", "--format", "xlsx", "-o", out + ".csv"}).err,
              "pipeval: -o " + out + ".csv: the name says csv, the output would be xlsx: give --format csv, or "
              "another name\n" + ofAssess + "\n");
    // None of the refused -o names was created, not even as an empty file.
    EXPECT_EQ(entries(), std::vector<std::string>{});
    // A name that says nothing of a format, or the format it holds, is taken as it is.
    for (const auto& args : std::vector<std::vector<std::string>>{{"assess", "-q", "-o", out},
                                                                   {"assess", "-q", "-o", out + ".txt"},
                                                                   {"assess", "-q", "--format", "jsonl", "-o", out + ".json"},
                                                                   {"assess", "-q", "--format", "xlsx", "-o", out + ".xlsx"}}) {
        SCOPED_TRACE(args.back());
        // ".txt" and no extension pass with the default format, and ".json" passes for jsonl: only
        // a name that stands for a different format is refused.
        EXPECT_EQ(run(args, kHeader + kExample).status, 0);
    }
}

TEST_F(Command, ExitStatuses) {
    // A run-time error is a result: exit 0.
    const Outcome ok = run({"assess"}, kHeader + kExample + "1000,0,.375,52000,.72,.1,6\n");
    EXPECT_EQ(ok.status, 0);
    // The header and both records: the one with D = 0, which divides by zero, still has its row.
    EXPECT_EQ(lines(ok.out).size(), 3u);
    EXPECT_EQ(ok.err, "");

    const Outcome invalid = run({"assess", "-"}, kHeader + kExample + "1000,24,.375,52000,.72,0.3x,6\n");
    EXPECT_EQ(invalid.status, 1);
    EXPECT_EQ(invalid.err, "stdin:3: column \"d\": \"0.3x\" is not a number\n");

    const fs::path list = file("list.csv", "Feature,Depth [mm],ID\n");
    const Outcome missing = run({"assess", list.string()});
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.out, "");
    // Several messages come out for the one header, and each must name the program and the list it
    // speaks of.
    for (const std::string& line : lines(missing.err)) EXPECT_EQ(line.rfind("pipeval: " + list.string() + ": ", 0), 0u) << line;
    EXPECT_NE(missing.err.find("no column gives MAOP"), std::string::npos);
    EXPECT_NE(missing.err.find("no column gives L"), std::string::npos);
    EXPECT_NE(missing.err.find("headers found: \"Feature\", \"Depth [mm]\", \"ID\""), std::string::npos);
    EXPECT_NE(missing.err.find("\"ID\" is an internal diameter"), std::string::npos);

    EXPECT_EQ(run({"assess", (dir_ / "absent.csv").string()}).status, 2);
    const Outcome directory = run({"assess", dir_.string()});
    EXPECT_EQ(directory.status, 2);
    EXPECT_EQ(directory.err, "pipeval: " + dir_.string() + ": cannot read: Is a directory\n");
    // An input without a single byte is an error, while a header with no records below it is a
    // valid list whose result is just the header.
    const Outcome empty = run({"assess", file("empty.csv", "").string()});
    EXPECT_EQ(empty.status, 2);
    EXPECT_EQ(empty.err, "pipeval: " + (dir_ / "empty.csv").string() + ": no header row: the input is empty\n");
    const Outcome headerOnly = run({"assess"}, kHeader);
    EXPECT_EQ(headerOnly.status, 0);
    EXPECT_EQ(lines(headerOnly.out).size(), 1u);
}

TEST_F(Command, TheFirstTwentyBadRecordsThenACount) {
    // The counts lie at the limit, one above it and well above it. 20 must give no closing line
    // and 21 must give one.
    for (int count : {20, 21, 25}) {
        SCOPED_TRACE(count);
        std::string list = kHeader;
        for (int i = 0; i < count; ++i) list += "1000,24,.375,52000,.72,x" + std::to_string(i) + ",6\n";
        const fs::path path = file("bad.csv", list);
        // Three jobs work on the list, yet the messages must come in the order of the input, as
        // the checks on the first and the twentieth show.
        const Outcome r = run({"assess", "--jobs", "3", path.string()});
        EXPECT_EQ(r.status, 1);
        const auto errLines = lines(r.err);
        // Twenty records shown are all there are: no count after them.
        ASSERT_EQ(errLines.size(), count == 20 ? 20u : 21u) << r.err;
        EXPECT_EQ(errLines[0], path.string() + ":2: column \"d\": \"x0\" is not a number");
        EXPECT_EQ(errLines[19], path.string() + ":21: column \"d\": \"x19\" is not a number");
        if (count > 20) {
            EXPECT_EQ(errLines[20], path.string() + ": " + std::to_string(count) +
                                        " invalid records in all (the first 20 shown)");
        }
        // An invalid record still gets its row in the output, including those beyond the twenty
        // whose messages are shown.
        EXPECT_EQ(lines(r.out).size(), static_cast<std::size_t>(count) + 1);
    }
}

TEST_F(Command, OutputFileIsCompleteOrUntouched) {
    std::string list = kHeader;
    // 20000 records of 28 bytes make an input of 560000 bytes, and the result is longer still, so
    // the limit of 64 KiB further down is reached in the middle of the writing.
    for (int i = 0; i < 20000; ++i) list += kExample;
    const fs::path input = file("list.csv", list);
    const fs::path output = dir_ / "out.csv";

    const Outcome written = run({"assess", "-q", "-o", output.string(), input.string()});
    EXPECT_EQ(written.status, 0);
    EXPECT_EQ(written.out, "");
    EXPECT_EQ(lines(slurp(output)).size(), 20001u);
    // Only the input and the finished output remain, so a temporary file used on the way must have
    // been renamed or removed.
    EXPECT_EQ(entries(), (std::vector<std::string>{"list.csv", "out.csv"}));

    // The disk fills (a file-size limit): the old file stays, no temporary file is left.
    spit(output, "old\n");
    // The limit applies to each file the program writes, standard error included; the message is
    // far shorter than 64 KiB and gets through.
    const Outcome full = run({"assess", "-o", output.string(), input.string()}, "", 64 * 1024);
    EXPECT_EQ(full.status, 2);
    EXPECT_NE(full.err.find("cannot write"), std::string::npos) << full.err;
    EXPECT_EQ(slurp(output), "old\n");
    EXPECT_EQ(entries(), (std::vector<std::string>{"list.csv", "out.csv"}));

    // A device is written as it is, not replaced.
    const Outcome device = run({"assess", "-o", "/dev/full", input.string()});
    EXPECT_EQ(device.status, 2);
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
    // "-o -" means standard output, which run sends to an ordinary file, so this one succeeds.
    const Outcome stdoutFull = run({"assess", "-o", "-", input.string()});
    EXPECT_EQ(stdoutFull.status, 0);
}

// A file replaced by an output keeps its mode, whichever output writes it.
TEST_F(Command, AReplacedFileKeepsItsMode) {
    const fs::path input = file("list.csv", kHeader + kExample);
    // The last entry is no option but stands for the xlsx format with -o, and so takes a branch of
    // its own below.
    for (const std::string option : {"-o", "--report", "--svg", "--dig-sheets", "xlsx"}) {
        SCOPED_TRACE(option);
        const fs::path target = file("old", "old\n");
        // Mode 0640 differs from the 0644 that a new file usually gets and from the 0600 of a
        // typical temporary file, so it can only survive if it is kept on purpose.
        fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        std::vector<std::string> args = {"assess", "-o", target.string(), input.string()};
        if (option == "xlsx") args = {"assess", "--format", "xlsx", "-o", target.string(), input.string()};
        // For these outputs the assessed list goes to out.csv and the old file is the target of
        // the extra option, so the same checks serve all of them.
        if (option == "--report" || option == "--svg" || option == "--dig-sheets")
            args = {"assess", "-o", (dir_ / "out.csv").string(), option, target.string(), input.string()};
        const Outcome r = run(args);
        EXPECT_EQ(r.status, 0) << r.err;
        // The content must have changed, or a file that was never written would pass the check of
        // the mode.
        EXPECT_NE(slurp(target), "old\n");
        EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        fs::remove(target);
    }
}

TEST_F(Command, StandardOutputThatCannotBeWritten) {
    // Forks by hand because run always sends standard output to a file in the directory, and here
    // it has to be a device that refuses every write.
    const pid_t child = fork();
    if (child == 0) {
        dup2(open(file("in.csv", kHeader + kExample).c_str(), O_RDONLY), 0);
        dup2(open("/dev/full", O_WRONLY), 1);
        dup2(open((dir_ / ".stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
        execl(kProgramUnderTest, kProgramUnderTest, "assess", static_cast<char*>(nullptr));
        _exit(127);
    }
    // The child's output went to the device; this empty file stands in for it when finish collects
    // the results.
    spit(dir_ / ".stdout", "");
    const Outcome r = finish(child, dir_ / ".stdout", dir_ / ".stderr");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("cannot write"), std::string::npos) << r.err;
}

TEST_F(Command, InterruptLeavesNoFile) {
    // A pipe in place of a file keeps the input open for as long as the test wants: the program
    // reads the records sent so far and then waits for more.
    int feed[2];
    ASSERT_EQ(pipe(feed), 0);
    const fs::path output = dir_ / "out.csv";
    const pid_t child = fork();
    if (child == 0) {
        dup2(feed[0], 0);
        // The child must not keep a copy of the writing end, or its own copy would hold the input
        // open even after the parent had closed the other.
        close(feed[1]);
        dup2(open((dir_ / ".stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
        execl(kProgramUnderTest, kProgramUnderTest, "assess", "-o", output.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(feed[0]);
    const std::string start = kHeader + kExample + kExample;
    // The few bytes fit in the pipe's buffer, so the write completes even if the child has not
    // begun to read.
    ASSERT_EQ(write(feed[1], start.data(), start.size()), static_cast<ssize_t>(start.size()));
    // The records are assessed while the input stays open; then Ctrl+C.
    for (int i = 0; i < 200 && entries().empty(); ++i) usleep(10000);
    // The loop before this waits up to 200 times 10 ms for a first file to appear in the
    // directory, so the signal arrives when there is something to clean up. The further 0.2 s
    // gives the program time to take in the records.
    usleep(200000);
    kill(child, SIGINT);
    spit(dir_ / ".stdout", "");
    const Outcome r = finish(child, dir_ / ".stdout", dir_ / ".stderr");
    // Closed only after the child has ended. Closing it earlier would let the program see a normal
    // end of the input and finish the file.
    close(feed[1]);
    // 130 is 128 + 2, the number of SIGINT. finish gives the same value for a program killed by
    // the signal, so the message checked below is what shows that it ended in an orderly way.
    EXPECT_EQ(r.status, 130);
    EXPECT_FALSE(fs::exists(output));
    EXPECT_EQ(entries(), std::vector<std::string>{});
    EXPECT_NE(r.err.find("stopped"), std::string::npos);
}

TEST_F(Command, AEuropeanExportWithAColumnsFile) {
    const fs::path columns = file("vendor.cols", "# vendor X\nd=Tiefe\nL = Laenge\n");
    // The list starts with a byte order mark that must not become part of the first header. Its
    // values are the example record in other units: 68.9476 bar is 1000 psi, 609.6 mm is 24 in,
    // 9.525 mm is .375 in, 26.6667 % of that wall is .1 in, and 152.4 mm is 6 in.
    const std::string list = "\xEF\xBB\xBFMAOP [bar];OD [mm];WT [mm];SMYS [psi];F;Tiefe [%];Laenge [mm]\r\n"
                             "68,94757293168361;609,6;9,525;52000;0,72;26,666666666666668;152,4\r\n";
    const Outcome r = run({"assess", "--delimiter", ";", "--decimal-comma", "--columns", columns.string(), "--format",
                           "jsonl", file("list.csv", list).string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"MAOP\":\"1000\",\"D\":\"24\",\"t\":\".375\",\"SMYS\":\"52000\""), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\"F\":\"0,72\""), std::string::npos) << r.out;  // the input's column, as it was
    // The input already has a column named F, so the value used in the calculation is added as
    // F_2, written with a point.
    EXPECT_NE(r.out.find("\"F_2\":\".72\",\"d\":\".1\",\"L\":\"6\",\"P\":\"1170\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"P_safe\":\"1159\""), std::string::npos) << r.out;
    // The pipe-wide values take the decimal comma too.
    const Outcome pipeWide = run({"assess", "-q", "--delimiter", ";", "--decimal-comma", "--maop", "1000,0", "--diameter",
                                  "24", "--factor", "0,72", "--smys", "52000"},
                                 "t;d;L\n0,375;0,1;6\n");
    EXPECT_EQ(pipeWide.status, 0) << pipeWide.err;
    // The input's own cells come back with their commas, and the values used and the results
    // follow with points. Taking the row with at makes a missing one fail with an exception rather
    // than read past the end.
    EXPECT_EQ(lines(pipeWide.out).at(1).rfind("0,375;0,1;6;1000;24;.375;52000;.72;.1;6;1170;1.786;1159;safe;", 0), 0u)
        << pipeWide.out;
    const Outcome tabs = run({"assess", "--delimiter", "tab"}, "MAOP\tD\tt\tSMYS\tF\td\tL\n1000\t24\t.375\t52000\t.72\t.1\t6\n");
    EXPECT_EQ(tabs.status, 0) << tabs.err;
    EXPECT_NE(tabs.out.find("\t1170\t1.786\t1159\tsafe\t"), std::string::npos) << tabs.out;
}

// Headers the matching does not know as the feature type or identification,
// named: the welds are kept out of the assessment and their wall carries.
TEST_F(Command, TypeAndIdentificationColumnsNamed) {
    // No --wall is given, so the thickness has to come from the list itself.
    const std::vector<std::string> pipe = {"assess", "-q",    "--maop",   "1000", "--diameter",
                                           "24",     "--smys", "52000", "--factor", ".72"};
    // The weld row gives a wall of 9.525 mm, the metal loss leaves its own empty, and the valve
    // has no figures at all.
    const std::string rows = "Girth weld,9.525,,\n"
                             "Metal loss,,26.666666666666668,152.4\n"
                             "Valve,,,\n";
    // Adds the options under test to the common ones and puts the list last. Each call writes
    // list.csv anew, which is harmless because run returns only after the program has ended.
    auto withArgs = [&](std::vector<std::string> more, const std::string& header) {
        std::vector<std::string> args = pipe;
        args.insert(args.end(), more.begin(), more.end());
        args.push_back(file("list.csv", header + rows).string());
        return run(args);
    };
    const fs::path columns = file("vendor.cols", "# vendor Y\nidentification = Merkmal\n");
    // Both runs are complete before the loop body starts. The first names the column as the type
    // on the command line, the second as the identification in a columns file, and the rows must
    // come out alike.
    for (const Outcome& r : {withArgs({"--column", "type=Typ"}, "Typ,WT [mm],Depth [%],Length [mm]\n"),
                             withArgs({"--columns", columns.string()}, "Merkmal,WT [mm],Depth [%],Length [mm]\n")}) {
        EXPECT_EQ(r.status, 0) << r.err;
        const auto out = lines(r.out);
        ASSERT_EQ(out.size(), 4u) << r.out;
        EXPECT_NE(out[1].find(",skipped,Girth weld,"), std::string::npos) << out[1];
        // The metal loss is calculated with t = .375, the 9.525 mm of the weld above it, while its
        // own empty cell is passed on unchanged.
        EXPECT_EQ(out[2].rfind("Metal loss,,26.666666666666668,152.4,1000,24,.375,52000,.72,.1,6,1170,1.786,1159,safe,", 0), 0u)
            << out[2];
        EXPECT_NE(out[3].find(",skipped,Valve,"), std::string::npos) << out[3];
    }
    const Outcome absent = withArgs({"--column", "type=Kind"}, "Typ,WT [mm],Depth [%],Length [mm]\n");
    EXPECT_EQ(absent.status, 2);
    EXPECT_NE(absent.err.find("--column type=\"Kind\": no such column"), std::string::npos) << absent.err;
}

// A quote left open would make the rest of the list one field, and its records vanish.
TEST_F(Command, AQuoteNotClosedIsAnError) {
    const std::string list = "Feature Type,WT [in],Depth [in],Length [in],Comment\n"
                             "Metal Loss,.375,.1,6,\"oops\n"
                             "Metal Loss,.375,.3,6,x\n"
                             "Metal Loss,.375,.35,6,y\n";
    const std::vector<std::string> pipe = {"--maop", "1000", "--diameter", "24", "--smys", "52000", "--factor", ".72"};
    // One job and four must give the same message: the line named is the one where the quote
    // opens, wherever the end of the input is found.
    for (const std::string jobs : {"1", "4"}) {
        SCOPED_TRACE("--jobs " + jobs);
        std::vector<std::string> args = {"assess", "--jobs", jobs, "-o", (dir_ / "out.csv").string()};
        args.insert(args.end(), pipe.begin(), pipe.end());
        const Outcome r = run(args, list);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "pipeval: stdin: line 2: a quote opened here is not closed by the end of the input\n");
        // Although the list has a valid header, nothing is left under the output's name, nor any
        // temporary file.
        EXPECT_EQ(entries(), std::vector<std::string>{});
    }
    // In the header, and after a long list (the quote in another piece than the start).
    EXPECT_EQ(run({"assess"}, "MAOP,D,t,SMYS,F,d,\"L\n").err,
              "pipeval: stdin: line 1: a quote opened here is not closed by the end of the input\n");
    std::string longList = kHeader;
    for (int i = 0; i < 5000; ++i) longList += kExample;
    const Outcome late = run({"assess", "-o", (dir_ / "out.csv").string()},
                             longList + "1000,24,.375,52000,.72,\".1\n" + kExample);
    EXPECT_EQ(late.status, 2);
    EXPECT_EQ(late.err, "pipeval: stdin: line 5002: a quote opened here is not closed by the end of the input\n");
    EXPECT_EQ(entries(), std::vector<std::string>{});
}

// A quote closed further down still swallows the records between: a warning names them.
TEST_F(Command, AQuotedFieldHoldingRecordsIsWarnedOf) {
    const std::string header = "Feature Type,WT [in],Depth [in],Length [in],Comment\n";
    const std::vector<std::string> args = {"assess", "--maop", "1000", "--diameter", "24",
                                           "--smys", "52000", "--factor", ".72"};
    const Outcome one = run(args, header + "Metal Loss,.375,.1,6,\"oops\n"
                                           "Metal Loss,.375,.3,6,x\"\n"
                                           "Metal Loss,.375,.35,6,y\n");
    EXPECT_EQ(one.status, 0);
    EXPECT_EQ(one.err, "stdin:2: warning: column \"Comment\" holds line 3, which looks like a record "
                       "(4 delimiters, as the header has): is a quote not closed?\n");
    EXPECT_EQ(lines(one.out).size(), 4u);  // the header, the record of lines 2-3 (over two lines), line 4

    const Outcome two = run(args, header + "Metal Loss,.375,.1,6,\"oops\n"
                                           "Metal Loss,.375,.3,6,x\n"
                                           "a note\n"
                                           "Metal Loss,.375,.35,6,y\"\n");
    EXPECT_EQ(two.status, 0);
    EXPECT_EQ(two.err, "stdin:2: warning: column \"Comment\" holds line 3 and 1 more that look like records "
                       "(4 delimiters, as the header has): is a quote not closed?\n");
    // Line ends in a comment whose lines are no records: no warning.
    const Outcome note = run(args, header + "Metal Loss,.375,.1,6,\"first line\nsecond, line\"\n");
    EXPECT_EQ(note.status, 0);
    EXPECT_EQ(note.err, "");
}

// No output may replace an input: refused before anything is read or written.
TEST_F(Command, NoOutputReplacesAnInput) {
    const std::string list = kHeader + kExample;
    const fs::path input = file("list.csv", list);
    const fs::path columns = file("vendor.cols", "d=d\n");
    // A symbolic link, a hard link and a path with "." in it are three other names for the list.
    // Comparing the texts of the paths would miss them all, and resolving paths would still miss
    // the hard link.
    fs::create_symlink(input, dir_ / "link.csv");
    fs::create_hard_link(input, dir_ / "hard.csv");
    const std::string dotted = (dir_ / "." / "list.csv").string();
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const std::string tail = ": an output never replaces an input\n";
    // Each case is the arguments after assess and the start of the message, which names the output
    // first and then the input it would destroy. The columns and profile files count as inputs
    // just as the list does.
    const std::vector<Case> cases = {
        {{"-o", input.string(), input.string()}, "-o " + input.string() + ": the same file as the input " + input.string()},
        {{"-o", dotted, input.string()}, "-o " + dotted + ": the same file as the input " + input.string()},
        {{"-o", (dir_ / "link.csv").string(), input.string()},
         "-o " + (dir_ / "link.csv").string() + ": the same file as the input " + input.string()},
        {{"-o", (dir_ / "hard.csv").string(), input.string()},
         "-o " + (dir_ / "hard.csv").string() + ": the same file as the input " + input.string()},
        {{"-o", (dir_ / "out.csv").string(), "--report", input.string(), input.string()},
         "--report " + input.string() + ": the same file as the input " + input.string()},
        {{"--svg", input.string(), input.string()}, "--svg " + input.string() + ": the same file as the input " + input.string()},
        {{"-o", (dir_ / "out.csv").string(), "--dig-sheets", input.string(), input.string()},
         "--dig-sheets " + input.string() + ": the same file as the input " + input.string()},
        {{"-o", (dir_ / "out.csv").string(), "--geojson", (dir_ / "link.csv").string(), input.string()},
         "--geojson " + (dir_ / "link.csv").string() + ": the same file as the input " + input.string()},
        {{"--format", "xlsx", "-o", input.string(), input.string()},
         "-o " + input.string() + ": the same file as the input " + input.string()},
        {{"--columns", columns.string(), "-o", columns.string(), input.string()},
         "-o " + columns.string() + ": the same file as --columns " + columns.string()},
        {{"--methods", "effective-area", "--profile", columns.string(), "--report", columns.string(), input.string()},
         "--report " + columns.string() + ": the same file as --profile " + columns.string()},
        // Standard input and output redirected from and to the list: the same file, though unnamed here.
        {{"-o", (dir_ / ".stdin").string()}, "-o " + (dir_ / ".stdin").string() + ": the same file as standard input"},
        {{(dir_ / ".stdout").string()}, "standard output: the same file as the input " + (dir_ / ".stdout").string()},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"assess"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(c.err);
        // The list is also given as standard input on every run, which the case that writes to
        // .stdin relies on. The case that reads .stdout names the file that run has opened for the
        // program's output.
        const Outcome r = run(args, list);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "pipeval: " + c.err + tail);
        EXPECT_EQ(r.out, "");
        // All three possible inputs must be unchanged after every case, whichever of them the
        // arguments aimed at.
        EXPECT_EQ(slurp(input), list);
        EXPECT_EQ(slurp(dir_ / ".stdin"), list);
        EXPECT_EQ(slurp(columns), "d=d\n");
        EXPECT_FALSE(fs::exists(dir_ / "out.csv"));
    }
    // A device is no file an output could destroy: /dev/null read and written.
    const Outcome null = run({"assess", "-o", "/dev/null", "/dev/null"});
    // The status is that of an empty input, as the message shows: the two uses of the device got
    // past the comparison of files.
    EXPECT_EQ(null.status, 2);
    EXPECT_EQ(null.err, "pipeval: /dev/null: no header row: the input is empty\n");
    EXPECT_EQ(run({"assess", "-o", "/dev/null", "-"}, list).status, 0);
    // The same list with an output of its own goes through, so the refusals above were due to the
    // shared file and nothing else.
    EXPECT_EQ(run({"assess", "-o", (dir_ / "out.csv").string(), input.string()}).status, 0);
}

// Two outputs on one file would leave only the one written last: refused
// before anything is read, and neither is written.
TEST_F(Command, NoTwoOutputsShareAFile) {
    const std::string list = kHeader + kExample;
    const fs::path input = file("list.csv", list);
    const std::string out = (dir_ / "out.html").string();
    const std::string tail = ": two outputs never share a file\n";
    // The message names the later option first and then the one it collides with. The last case
    // spells the same path in two ways.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"-o", out, "--report", out}, "--report " + out + ": the same file as -o " + out},
        {{"--report", out, "--svg", out}, "--svg " + out + ": the same file as --report " + out},
        {{"-o", out, "--svg", (dir_ / "." / "out.html").string()},
         "--svg " + (dir_ / "." / "out.html").string() + ": the same file as -o " + out},
    };
    for (const auto& [options, err] : cases) {
        std::vector<std::string> args = {"assess"};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(input.string());
        SCOPED_TRACE(err);
        const Outcome r = run(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "pipeval: " + err + tail);
        // The shared file does not exist before the run either, so the collision has to be found
        // without a file on disk to compare.
        EXPECT_FALSE(fs::exists(out));
    }
    // A device may be shared, since nothing written to it is kept.
    EXPECT_EQ(run({"assess", "-o", "/dev/null", "--report", "/dev/null", input.string()}).status, 0);
}

// A huge field is quoted in part, with its length: not as long as itself.
TEST_F(Command, AHugeFieldIsQuotedShort) {
    // 2 characters and 299998 more make 300000, the length the message must state.
    const std::string huge = "1x" + std::string(299998, '5');
    const Outcome r = run({"assess"}, kHeader + "1000,24,.375,52000,.72," + huge + ",6\n");
    EXPECT_EQ(r.status, 1);
    // The quotation keeps the first 60 characters: "1x" and 58 of the fives.
    const std::string quoted = "\"1x" + std::string(58, '5') + "...\" (300000 characters)";
    EXPECT_EQ(r.err, "stdin:2: column \"d\": " + quoted + " is not a number\n");
    // The error column says the same, as a CSV field: its quotes doubled.
    std::string field = "column \"d\": " + quoted + " is not a number";
    // Puts a second quote before each one found and then steps over both. Advancing by one would
    // find the same quote again and never end.
    for (std::size_t at = 0; (at = field.find('"', at)) != std::string::npos; at += 2) field.insert(at, 1, '"');
    EXPECT_NE(r.out.find(",\"" + field + "\","), std::string::npos);
}

TEST_F(Command, TheReadmeExample) {
    // The examples directory is a string literal joined to the file name at compile time, so the
    // program receives one path and the messages repeat it as given.
    const Outcome r = run({"assess", "--maop", "1000", "--diameter", "24", "--smys", "52000", "--factor", ".72",
                       PIPEVAL_EXAMPLES "/anomalies.csv"});
    EXPECT_EQ(r.status, 1);  // feature 9's depth is mistyped
    EXPECT_EQ(r.err, PIPEVAL_EXAMPLES "/anomalies.csv:10: column \"Depth [%t]\": \"3o\" is not a number\n");
    // The result is compared byte for byte with a file kept beside the example. A change to the
    // columns or to the form of the figures needs that file renewed as well.
    EXPECT_EQ(r.out, slurp(PIPEVAL_EXAMPLES "/anomalies.assessed.csv"));
    // The classic method named alone is the default: the same bytes, the same message.
    const Outcome classic = run({"assess", "--maop", "1000", "--diameter", "24", "--smys", "52000", "--factor", ".72",
                                 "--methods", "classic", PIPEVAL_EXAMPLES "/anomalies.csv"});
    // Compared with the first run rather than with fixed values, so the two ways of asking for the
    // default cannot drift apart.
    EXPECT_EQ(classic.status, r.status);
    EXPECT_EQ(classic.err, r.err);
    EXPECT_EQ(classic.out, r.out);
}

}  // namespace
