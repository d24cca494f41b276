#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <deque>

#include "platform/keyboards.h"

namespace pipeval {

namespace {

constexpr std::size_t kReadChunk = 4096;

std::int64_t nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

struct TerminalKeyboard::State {
    int fd;
    TerminalEvents events;
    KeyDecoder decoder;
    std::deque<Key> ready;
    bool gone = false;

    // Moves what the decoder has finished into the queue of keys; bells ring now.
    void collectDecoded() {
        while (auto item = decoder.poll(nowMs())) {
            if (auto* key = std::get_if<Key>(&*item)) ready.push_back(*key);
            else if (events.bell) events.bell();
        }
    }

    void terminalLost() {
        gone = true;
        if (events.lost) events.lost();
    }

    // Waits up to `timeoutMs` (-1: for ever) for input and feeds what came to
    // the decoder. False when the terminal is gone.
    bool readInput(int timeoutMs) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {events.wakeFd, POLLIN, 0}};
        int n = ::poll(fds, events.wakeFd >= 0 ? 2 : 1, timeoutMs);
        if (n < 0) {
            if (errno == EINTR) {
                if (events.interrupted) events.interrupted();
                return true;
            }
            terminalLost();
            return false;
        }
        if (n == 0) return true;
        pollfd& p = fds[0];
        if (events.wakeFd >= 0 && (fds[1].revents & POLLIN) != 0) {
            if (events.interrupted) events.interrupted();
            if ((p.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) == 0) return true;
        }
        if ((p.revents & POLLNVAL) != 0) {
            terminalLost();
            return false;
        }
        return readAvailable();
    }

    // One read of what poll reported; end of file or an error means the
    // terminal is gone (a hang-up reads as 0 or EIO).
    bool readAvailable() {
        char buffer[kReadChunk];
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) {
            decoder.push(std::string_view(buffer, static_cast<std::size_t>(got)), nowMs());
            return true;
        }
        if (got < 0 && errno == EINTR) {
            if (events.interrupted) events.interrupted();
            return true;
        }
        if (got < 0 && errno == EAGAIN) return true;
        terminalLost();
        return false;
    }

    // Milliseconds until a held-back Esc or sequence resolves; -1 when none.
    int waitLimit() const {
        auto deadline = decoder.deadline();
        if (!deadline) return -1;
        std::int64_t left = *deadline - nowMs();
        return left < 0 ? 0 : static_cast<int>(left);
    }
};

TerminalKeyboard::TerminalKeyboard(int fd, TerminalEvents events)
    : TerminalKeyboard(fd, std::move(events),
                       KeyDecoder(terminfoKeySequences(std::getenv("TERM")), escDelayFromEnvironment())) {}

TerminalKeyboard::TerminalKeyboard(int fd, TerminalEvents events, KeyDecoder decoder)
    : state_(std::make_unique<State>(State{fd, std::move(events), std::move(decoder), {}, false})) {}

TerminalKeyboard::~TerminalKeyboard() = default;

void TerminalKeyboard::typeAhead(std::string_view bytes) { state_->decoder.push(bytes, nowMs()); }

// Takes in what the terminal has already sent, without waiting. A lone Esc
// still inside its delay is not yet a key.
bool TerminalKeyboard::keyWaiting() {
    State& s = *state_;
    s.collectDecoded();
    if (s.ready.empty() && !s.gone) {
        s.readInput(0);
        s.collectDecoded();
    }
    return !s.ready.empty();
}

std::optional<Key> TerminalKeyboard::nextKey() {
    State& s = *state_;
    for (;;) {
        s.collectDecoded();
        if (!s.ready.empty()) {
            Key key = s.ready.front();
            s.ready.pop_front();
            return key;
        }
        if (s.gone || !s.readInput(s.waitLimit())) return std::nullopt;
    }
}

bool TerminalKeyboard::breakKeyQueued() {
    State& s = *state_;
    s.collectDecoded();
    if (!s.gone) s.readInput(0);
    s.collectDecoded();
    if (s.gone) return true;
    for (const Key& key : s.ready)
        if (key == Key::character(3) || key.special == SpecialKey::ctrlBreak) return true;
    return false;
}

int TerminalKeyboard::fd() const { return state_->fd; }

void TerminalKeyboard::discardPending() {
    State& s = *state_;
    s.ready.clear();
    s.decoder.reset();
    if (s.gone) return;
    if (::tcflush(s.fd, TCIFLUSH) == 0) return;
    // Not a terminal (a test's pipe): drop what can be read now.
    char buffer[kReadChunk];
    pollfd p{s.fd, POLLIN, 0};
    while (::poll(&p, 1, 0) > 0 && (p.revents & POLLIN) != 0 && ::read(s.fd, buffer, sizeof buffer) > 0) {
    }
}

}  // namespace pipeval
