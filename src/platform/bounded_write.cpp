/*
 * Alternates non-blocking writes with polls for room, all against one monotonic deadline, then
 * restores the descriptor's flags.
 */
#include "platform/bounded_write.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace pipeval {

namespace {

long millisecondsNow() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000L + now.tv_nsec / 1'000'000L;
}

}  // namespace

bool writeWithin(int fd, const char* bytes, std::size_t length, int milliseconds) {
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0 && (flags & O_NONBLOCK) == 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    long deadline = millisecondsNow() + milliseconds;
    while (length > 0) {
        ssize_t n = ::write(fd, bytes, length);
        if (n > 0) {
            bytes += n;
            length -= static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        long left = deadline - millisecondsNow();
        // Ending at `left` <= 0 also keeps a negative timeout from poll, which would wait without
        // limit.
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK) || left <= 0) break;
        pollfd room{fd, POLLOUT, 0};
        // An interrupted poll returns -1 and loops; `left` is then recomputed, so signals don't
        // restart the wait.
        if (::poll(&room, 1, static_cast<int>(left)) == 0) break;
    }
    // O_NONBLOCK sits on the open file description, so duplicates of `fd` would keep it too.
    if (flags >= 0 && (flags & O_NONBLOCK) == 0) ::fcntl(fd, F_SETFL, flags);
    return length == 0;
}

}  // namespace pipeval
