// Files written complete or not at all: the mode of the file replaced, no
// temporary file left behind, a device or a pipe written through.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "io/whole_file.h"

namespace pipeval::io {
namespace {

namespace fs = std::filesystem;

class WholeFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::path(::testing::TempDir()) / ("pipeval_io_" + std::to_string(getpid()) + "_" +
                                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    static std::string slurp(const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static mode_t modeOf(const std::string& p) {
        struct stat st {};
        EXPECT_EQ(stat(p.c_str(), &st), 0);
        return st.st_mode & 07777;
    }
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir_;
};

// The three ways a file is written: through the stream, as one text, by name for another writer.
void writeEachWay(WholeFile& file, int way, const std::string& bytes) {
    if (way == 0) {
        ASSERT_TRUE(file.open()) << file.error();
        std::fputs(bytes.c_str(), file.stream());
    } else if (way == 1) {
        ASSERT_TRUE(file.write(bytes)) << file.error();
    } else {
        ASSERT_TRUE(file.create()) << file.error();
        std::ofstream(file.name(), std::ios::binary) << bytes;
    }
}

TEST_F(WholeFileTest, ReplacesAFileKeepingItsMode) {
    for (int way = 0; way < 3; ++way) {
        SCOPED_TRACE("way " + std::to_string(way));
        const std::string target = path("out.csv");
        std::ofstream(target) << "old\n";
        ASSERT_EQ(chmod(target.c_str(), 0640), 0);
        WholeFile file(target);
        writeEachWay(file, way, "new\n");
        EXPECT_EQ(slurp(target), "old\n");  // untouched until the commit
        ASSERT_TRUE(file.commit()) << file.error();
        EXPECT_EQ(slurp(target), "new\n");
        EXPECT_EQ(modeOf(target), 0640u);
        EXPECT_EQ(entries(), std::vector<std::string>{"out.csv"});
        fs::remove(target);
    }
}

TEST_F(WholeFileTest, ANewFileGetsTheModeTheUmaskGives) {
    const mode_t mask = umask(027);
    for (int way = 0; way < 3; ++way) {
        const std::string target = path("new" + std::to_string(way) + ".csv");
        WholeFile file(target);
        writeEachWay(file, way, "x\n");
        ASSERT_TRUE(file.commit()) << file.error();
        EXPECT_EQ(modeOf(target), 0640u) << way;
    }
    umask(mask);
}

TEST_F(WholeFileTest, DiscardedOrFailedLeavesNothing) {
    const std::string target = path("out.csv");
    std::ofstream(target) << "old\n";
    for (int way = 0; way < 3; ++way) {
        WholeFile file(target);
        writeEachWay(file, way, "new\n");
        file.discard();
        EXPECT_EQ(slurp(target), "old\n");
        EXPECT_EQ(entries(), std::vector<std::string>{"out.csv"});
    }
    {
        WholeFile dropped(target);  // destroyed without a commit
        writeEachWay(dropped, 0, "new\n");
    }
    EXPECT_EQ(entries(), std::vector<std::string>{"out.csv"});

    WholeFile nowhere(path("absent/out.csv"));
    EXPECT_FALSE(nowhere.open());
    EXPECT_EQ(nowhere.error().rfind(path("absent/out.csv") + ": cannot create a temporary file beside it: ", 0), 0u)
        << nowhere.error();
    WholeFile unmade(target);
    EXPECT_FALSE(unmade.commit());
    EXPECT_EQ(slurp(target), "old\n");
}

TEST_F(WholeFileTest, ADeviceIsWrittenThrough) {
    for (int way = 0; way < 3; ++way) {
        WholeFile file("/dev/null");
        writeEachWay(file, way, "x\n");
        EXPECT_EQ(file.name(), "/dev/null");
        EXPECT_TRUE(file.commit()) << file.error();
        EXPECT_TRUE(fs::is_character_file("/dev/null"));
    }
    WholeFile full("/dev/full");
    ASSERT_TRUE(full.open());
    std::fputs("x\n", full.stream());
    EXPECT_FALSE(full.commit());
    EXPECT_EQ(full.error(), "/dev/full: cannot write: No space left on device");
    // A small write waits to be gathered into a block: the fault shows at the commit.
    WholeFile gathered("/dev/full");
    EXPECT_TRUE(gathered.write("x\n"));
    EXPECT_FALSE(gathered.commit());
    EXPECT_EQ(gathered.error(), "/dev/full: cannot write: No space left on device");
}

// Small writes are gathered into blocks, large ones go out as they are, and
// what went through the stream comes first: the file holds every byte in order.
TEST_F(WholeFileTest, WritesOfEverySizeKeepTheirOrder) {
    const std::string target = path("out.csv");
    WholeFile file(target);
    ASSERT_TRUE(file.open());
    std::string expected = "header\n";
    std::fputs("header\n", file.stream());
    for (std::size_t i = 0; i < 200; ++i) {
        // From a few bytes to past the size of a block.
        const std::size_t size = i % 7 == 6 ? WholeFile::kBlockBytes + i : (i * 7919) % 70000 + 1;
        const std::string bytes(size, static_cast<char>('a' + i % 26));
        ASSERT_TRUE(file.write(bytes)) << file.error();
        expected += bytes;
    }
    ASSERT_TRUE(file.commit()) << file.error();
    EXPECT_EQ(slurp(target), expected);
}

// A report written to a pipe goes through it: the pipe is not replaced by a file.
TEST_F(WholeFileTest, APipeIsWrittenAndStaysAPipe) {
    const std::string fifo = path("charts.svg");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Held open for reading and writing, the pipe never blocks its writer.
    const int pipeEnd = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(pipeEnd, 0);
    WholeFile file(fifo);
    EXPECT_TRUE(file.write("<svg/>"));
    EXPECT_TRUE(file.commit());
    char received[16] = {};
    const ssize_t n = ::read(pipeEnd, received, sizeof received);
    ::close(pipeEnd);
    EXPECT_EQ(std::string(received, n > 0 ? std::size_t(n) : 0), "<svg/>");
    EXPECT_TRUE(fs::is_fifo(fifo));
}

}  // namespace
}  // namespace pipeval::io
