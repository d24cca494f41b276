#include "platform/standard_output.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace pipeval {
namespace {

// A write to a pipe larger than the pipe holds goes out in page-sized writes
// that each wait for room: the reader gets it whole and in order.
TEST(StandardOutput, ALargeWriteToAPipeArrivesWhole) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    std::string text;
    for (int i = 0; i < 300'000; ++i) text += static_cast<char>('a' + i % 26);
    std::string received;
    std::thread reader([&] {
        char buffer[8192];
        ssize_t n;
        while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) received.append(buffer, static_cast<std::size_t>(n));
    });
    {
        StandardOutput out(fds[1]);
        out.write(text);
        out.write("end");
        EXPECT_EQ(out.error(), 0);
    }
    ::close(fds[1]);
    reader.join();
    ::close(fds[0]);
    EXPECT_EQ(received, text + "end");
}

// The first error is kept for the end of the run; what follows is dropped.
TEST(StandardOutput, AFullDeviceKeepsItsErrorAndDropsTheRest) {
    int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (full < 0) GTEST_SKIP() << "no /dev/full";
    StandardOutput out(full);
    out.write("MAXIMUM ALLOWABLE PRESSURE");
    EXPECT_EQ(out.error(), ENOSPC);
    out.write("more");
    out.writeRestInHandler("unsent");
    EXPECT_EQ(out.error(), ENOSPC);
    ::close(full);
}

}  // namespace
}  // namespace pipeval
