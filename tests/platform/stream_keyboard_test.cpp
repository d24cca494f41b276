#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/keyboards.h"

namespace pipeval {
namespace {

// A pipe holding `bytes`, its write end closed: the reading end as a file descriptor.
class InputPipe {
public:
    explicit InputPipe(const std::string& bytes, bool closeWriter = true) {
        int fds[2];
        if (::pipe(fds) != 0) std::abort();
        read_ = fds[0];
        write_ = fds[1];
        write(bytes);
        if (closeWriter) closeWriteEnd();
    }
    ~InputPipe() {
        ::close(read_);
        closeWriteEnd();
    }
    void write(const std::string& bytes) {
        if (!bytes.empty() && ::write(write_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            std::abort();
    }
    void closeWriteEnd() {
        if (write_ >= 0) ::close(write_);
        write_ = -1;
    }
    int fd() const { return read_; }

private:
    int read_ = -1;
    int write_ = -1;
};

std::vector<int> codesUntilEnd(Keyboard& k) {
    std::vector<int> codes;
    while (auto key = k.nextKey()) {
        EXPECT_TRUE(key->isCharacter());
        codes.push_back(key->code);
    }
    return codes;
}

std::vector<int> codesOf(const std::string& bytes) {
    InputPipe in(bytes);
    StreamKeyboard k(in.fd());
    return codesUntilEnd(k);
}

TEST(StreamKeyboard, EachByteIsTheKeyOfItsCode) {
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<int> codes;
    };
    const Case cases[] = {
        {"carriage return ends lines", "12\r3\r", {'1', '2', 13, '3', 13}},
        {"a line feed alone ends the line like Enter", "12\n34\n", {'1', '2', 13, '3', '4', 13}},
        {"CR LF ends the line once", "1\r\n2\r\n", {'1', 13, '2', 13}},
        {"empty lines", "\n\n\r\n\r\r\n", {13, 13, 13, 13, 13}},
        {"LF CR is two line ends", "\n\r", {13, 13}},
        {"missing last line end", "7\n12", {'7', 13, '1', '2'}},
        {"the break byte", "1\x03", {'1', 3}},
        {"tab", "\t1\t", {9, '1', 9}},
        {"Esc", "12\x1b" "3\r", {'1', '2', 27, '3', 13}},
        {"no escape-sequence decoding", "\x1b[D", {27, '[', 'D'}},
        {"high bytes are their codes", "\x82\xff", {0x82, 0xff}},
        {"zero and DEL", std::string("\0\x7f", 2), {0, 127}},
        {"empty input", "", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(codesOf(c.bytes), c.codes) << c.what;
}

// Read in large blocks: a CR LF pair split between two blocks is still one line end.
TEST(StreamKeyboard, LargeInputFromAFileKeepsEveryLine) {
    char path[] = "/tmp/pipeval-stream-XXXXXX";
    int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    std::string text;
    int lines = 0;
    while (text.size() < 300000) {
        std::string line = std::to_string(lines) + (lines % 3 == 0 ? "\n" : "\r\n");
        text += line;
        ++lines;
    }
    // Put a CR LF pair across the first block boundary (64 KiB) as well.
    text.replace(65535, 2, "\r\n");
    int expectedEnters = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\r' || (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))) ++expectedEnters;
    ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ASSERT_EQ(::lseek(fd, 0, SEEK_SET), 0);

    StreamKeyboard k(fd);
    int enters = 0;
    std::size_t keys = 0;
    while (auto key = k.nextKey()) {
        ++keys;
        if (key->code == 13) ++enters;
    }
    EXPECT_EQ(enters, expectedEnters);
    std::size_t lineFeedsOfPairs = 0;
    for (std::size_t i = 1; i < text.size(); ++i)
        if (text[i] == '\n' && text[i - 1] == '\r') ++lineFeedsOfPairs;
    EXPECT_EQ(keys, text.size() - lineFeedsOfPairs);
    ::close(fd);
    ::unlink(path);
}

TEST(StreamKeyboard, KeyWaitingWhileBytesAreThereAndNotAtTheEnd) {
    InputPipe in("ab\r\n");
    StreamKeyboard k(in.fd());
    EXPECT_TRUE(k.keyWaiting());
    EXPECT_EQ(k.nextKey(), Key::character('a'));
    EXPECT_EQ(k.nextKey(), Key::character('b'));
    EXPECT_TRUE(k.keyWaiting());
    EXPECT_EQ(k.nextKey(), Key::character(13));
    EXPECT_FALSE(k.keyWaiting());  // the paired line feed is no key
    EXPECT_EQ(k.nextKey(), std::nullopt);
    EXPECT_EQ(k.nextKey(), std::nullopt);
}

TEST(StreamKeyboard, KeyWaitingDoesNotWaitForAnOpenPipe) {
    InputPipe in("", false);
    StreamKeyboard k(in.fd());
    EXPECT_FALSE(k.keyWaiting());
    in.write("5");
    EXPECT_TRUE(k.keyWaiting());
    EXPECT_EQ(k.nextKey(), Key::character('5'));
}

// The line feed of a CR LF pair written in two goes is still skipped.
TEST(StreamKeyboard, PairedLineFeedArrivingLaterIsSkipped) {
    InputPipe in("1\r", false);
    StreamKeyboard k(in.fd());
    EXPECT_EQ(k.nextKey(), Key::character('1'));
    EXPECT_EQ(k.nextKey(), Key::character(13));
    in.write("\n\n2");
    in.closeWriteEnd();
    EXPECT_EQ(codesUntilEnd(k), (std::vector<int>{13, '2'}));
}

TEST(StreamKeyboard, DiscardPendingDropsWhatIsBuffered) {
    InputPipe in("abc\r", false);
    StreamKeyboard k(in.fd());
    EXPECT_EQ(k.nextKey(), Key::character('a'));
    k.discardPending();
    EXPECT_FALSE(k.keyWaiting());
    in.write("z");
    in.closeWriteEnd();
    EXPECT_EQ(codesUntilEnd(k), (std::vector<int>{'z'}));
}

// The hook before a wait (the transcript's flush) runs only when no input is
// ready: a file or a full pipe is read with no flush between blocks.
TEST(StreamKeyboard, BeforeWaitRunsOnlyWhenTheReadWouldWait) {
    InputPipe in("12\r", false);
    int waits = 0;
    StreamKeyboard k(in.fd(), {}, [&] {
        ++waits;
        in.write("3\r");  // the answer the waiting driver sends
        in.closeWriteEnd();
    });
    EXPECT_EQ(codesUntilEnd(k), (std::vector<int>{'1', '2', 13, '3', 13}));
    EXPECT_EQ(waits, 1);
}

}  // namespace
}  // namespace pipeval
