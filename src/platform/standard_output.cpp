#include "platform/standard_output.h"

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/bounded_write.h"
#include "platform/signals.h"

namespace pipeval {

namespace {

// A pipe or socket with room for one more page takes a write of a page whole.
constexpr std::size_t kPipeChunk = 4096;
// A terminal may take less at a time.
constexpr std::size_t kSmallChunk = 256;
constexpr int kHandlerWaitMilliseconds = 2000;

std::size_t chunkFor(int fd) {
    struct stat about {};
    if (::fstat(fd, &about) < 0) return kSmallChunk;
    if (S_ISFIFO(about.st_mode) || S_ISSOCK(about.st_mode)) return kPipeChunk;
    if (::isatty(fd) == 1) return kSmallChunk;
    return 0;  // a file or a device such as /dev/null: never waits for room
}

}  // namespace

StandardOutput::StandardOutput(int fd) : fd_(fd), chunk_(chunkFor(fd)) {}

void StandardOutput::write(std::string_view bytes) {
    if (error_ != 0 || bytes.empty()) return;
    EndingSignalsHeld held;
    pending_ = bytes.data();
    pendingLength_ = bytes.size();
    writeChunks(bytes.data(), bytes.size());
    pending_ = nullptr;
    pendingLength_ = 0;
}

// Ending signals are held here. Before each write that could wait, the wait
// for room lets them in (a handler then sends the rest from pending_).
void StandardOutput::writeChunks(const char* bytes, std::size_t length) {
    const sigset_t* open = nullptr;
    sigset_t before;
    if (chunk_ != 0) {
        ::sigprocmask(SIG_SETMASK, nullptr, &before);
        for (int s = 1; s < NSIG; ++s)
            if (sigismember(&endingSignals(), s) == 1) sigdelset(&before, s);
        open = &before;
    }
    while (length > 0) {
        if (open) {
            pollfd room{fd_, POLLOUT, 0};
            if (::ppoll(&room, 1, nullptr, open) < 0 && errno == EINTR) continue;
        }
        std::size_t size = chunk_ == 0 || length < chunk_ ? length : chunk_;
        ssize_t n = ::write(fd_, bytes, size);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) {
            error_ = n < 0 ? errno : EIO;
            return;
        }
        bytes += n;
        length -= static_cast<std::size_t>(n);
        pending_ = bytes;
        pendingLength_ = length;
    }
}

void StandardOutput::writeRestInHandler(std::string_view unsent) {
    const char* bytes = pending_ ? pending_ : unsent.data();
    std::size_t length = pending_ ? pendingLength_ : unsent.size();
    if (error_ == 0 && length > 0) writeWithin(fd_, bytes, length, kHandlerWaitMilliseconds);
}

}  // namespace pipeval
