#include "platform/raw_mode.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <unistd.h>

#include "platform/bounded_write.h"

namespace pipeval {

termios rawModeOf(const termios& cooked) {
    termios raw = cooked;
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    return raw;
}

namespace terminal_guard {

namespace {

constexpr int kMaxTerminals = 2;  // standard input and standard output
constexpr std::size_t kMaxSequence = 512;

struct SavedModes {
    int fd = -1;
    termios found{};
    termios raw{};
    bool rawActive = false;
};

// Plain data only: a signal handler reads it.
SavedModes saved[kMaxTerminals];
volatile sig_atomic_t savedCount = 0;

// Two buffers so that a new sequence is prepared while a handler may read the old.
char sequences[2][kMaxSequence];
volatile sig_atomic_t sequenceLength[2] = {0, 0};
volatile sig_atomic_t activeSequence = 0;
volatile sig_atomic_t sequenceFd = -1;
volatile sig_atomic_t ended = 0;
// Set once the terminal has been given back (at a stop), until it is taken
// again: a second restore would write the exit sequence over what the shell
// has shown since.
volatile sig_atomic_t givenBack = 0;

// How long the way out waits for a terminal that does not take its bytes.
constexpr int kWriteWaitMilliseconds = 2000;

SavedModes* find(int fd) {
    for (int i = 0; i < savedCount; ++i)
        if (saved[i].fd == fd) return &saved[i];
    return nullptr;
}

// The terminal is this process group's to change: tcgetpgrp fails on a hung-up one.
bool inForeground(int fd) {
    pid_t foreground = ::tcgetpgrp(fd);
    return foreground >= 0 && foreground == ::getpgrp();
}

void setModes(int fd, const termios& modes) {
    while (::tcsetattr(fd, TCSANOW, &modes) < 0 && errno == EINTR) {
    }
}

}  // namespace

void remember(int fd) {
    if (find(fd) || savedCount >= kMaxTerminals) return;
    SavedModes entry;
    entry.fd = fd;
    if (::tcgetattr(fd, &entry.found) < 0) return;
    saved[savedCount] = entry;
    savedCount = savedCount + 1;
}

bool enterRaw(int fd) {
    remember(fd);
    SavedModes* entry = find(fd);
    if (!entry) return false;
    termios current{};
    if (::tcgetattr(fd, &current) < 0) return false;
    entry->raw = rawModeOf(current);
    entry->rawActive = true;
    givenBack = 0;
    setModes(fd, entry->raw);
    return true;
}

void reapplyRaw() {
    givenBack = 0;
    for (int i = 0; i < savedCount; ++i)
        if (saved[i].rawActive) setModes(saved[i].fd, saved[i].raw);
}

void setExitSequence(int fd, std::string_view bytes) {
    int next = 1 - activeSequence;
    std::size_t length = std::min(bytes.size(), kMaxSequence);
    std::memcpy(sequences[next], bytes.data(), length);
    sequenceLength[next] = static_cast<sig_atomic_t>(length);
    sequenceFd = fd;
    activeSequence = next;
}

void restoreNow() {
    if (givenBack) return;
    int saveErrno = errno;
    int which = activeSequence;
    if (sequenceFd >= 0 && sequenceLength[which] > 0 && inForeground(sequenceFd))
        writeWithin(sequenceFd, sequences[which], static_cast<std::size_t>(sequenceLength[which]),
                    kWriteWaitMilliseconds);
    for (int i = 0; i < savedCount; ++i)
        if (inForeground(saved[i].fd)) setModes(saved[i].fd, saved[i].found);
    givenBack = 1;
    errno = saveErrno;
}

void endNow() {
    if (ended) return;
    ended = 1;
    int saveErrno = errno;
    restoreNow();
    for (int i = 0; i < savedCount; ++i)
        if (inForeground(saved[i].fd)) ::tcflush(saved[i].fd, TCIFLUSH);
    savedCount = 0;
    errno = saveErrno;
}

void release() {
    for (int i = 0; i < savedCount; ++i) {
        setModes(saved[i].fd, saved[i].found);
        ::tcflush(saved[i].fd, TCIFLUSH);
    }
    savedCount = 0;
    sequenceLength[0] = 0;
    sequenceLength[1] = 0;
    sequenceFd = -1;
}

bool holdsTerminal() { return savedCount > 0; }

}  // namespace terminal_guard

}  // namespace pipeval
