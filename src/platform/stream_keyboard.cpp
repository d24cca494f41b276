#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/keyboards.h"

namespace pipeval {

namespace {

// Redirected input can be megabytes: it is read in large blocks.
constexpr std::size_t kBlockSize = 64 * 1024;
constexpr unsigned char kCarriageReturn = 13;
constexpr unsigned char kLineFeed = 10;

}  // namespace

struct StreamKeyboard::State {
    int fd;
    std::function<void()> interrupted;
    std::function<void()> beforeWait;
    std::vector<unsigned char> block = std::vector<unsigned char>(kBlockSize);
    std::size_t next = 0;
    std::size_t end = 0;
    bool ended = false;
    bool afterCarriageReturn = false;

    // The line feed of a "\r\n" pair is not a key of its own.
    void skipPairedLineFeed() {
        if (next < end && afterCarriageReturn) {
            if (block[next] == kLineFeed) ++next;
            afterCarriageReturn = false;
        }
    }

    bool hasBufferedKey() {
        skipPairedLineFeed();
        return next < end;
    }

    // Reads the next block, waiting when `wait` and the input has none yet.
    void fill(bool wait) {
        while (!ended && next >= end) {
            if (!wait || beforeWait) {
                pollfd p{fd, POLLIN, 0};
                bool ready = ::poll(&p, 1, 0) > 0;
                if (!ready && !wait) return;
                if (!ready) beforeWait();
            }
            ssize_t got = ::read(fd, block.data(), block.size());
            if (got < 0 && errno == EINTR) {
                if (interrupted) interrupted();
                continue;
            }
            // A read error ends redirected input like its end does.
            if (got <= 0) {
                ended = true;
                return;
            }
            next = 0;
            end = static_cast<std::size_t>(got);
            skipPairedLineFeed();
            if (!wait) return;
        }
    }

    Key take() {
        unsigned char byte = block[next++];
        afterCarriageReturn = byte == kCarriageReturn;
        // A line feed on its own ends the line as Enter does, so that text
        // with "\n" line ends reads line by line.
        if (byte == kLineFeed) return Key::character(kCarriageReturn);
        return Key::character(byte);
    }
};

StreamKeyboard::StreamKeyboard(int fd, std::function<void()> interrupted,
                               std::function<void()> beforeWait)
    : state_(std::make_unique<State>()) {
    state_->fd = fd;
    state_->interrupted = std::move(interrupted);
    state_->beforeWait = std::move(beforeWait);
}

StreamKeyboard::~StreamKeyboard() = default;

bool StreamKeyboard::keyWaiting() {
    State& s = *state_;
    if (s.hasBufferedKey()) return true;
    s.fill(false);
    return s.hasBufferedKey();
}

std::optional<Key> StreamKeyboard::nextKey() {
    State& s = *state_;
    while (!s.hasBufferedKey()) {
        if (s.ended) return std::nullopt;
        s.fill(true);
    }
    return s.take();
}

void StreamKeyboard::discardPending() {
    State& s = *state_;
    s.next = s.end;
}

}  // namespace pipeval
