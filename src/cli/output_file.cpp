/*
 * Writes a regular file so that its path holds either the old content or the whole new one. open
 * picks standard output, a direct stream or a temporary file; the caller writes to the stream,
 * then commit flushes it and, for a temporary file, closes and renames it. A failing step leaves
 * its text in error_, and discard clears up what was not committed.
 */
#include "cli/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace pipeval {

namespace {

// "a.csv" gives ".", "out/a.csv" gives "out", and "/a.csv" gives "/", where the plain substr would
// be empty.
std::string directoryOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseNameOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The mode of the finished file: that of the file it replaces, or what a new file gets.
mode_t modeFor(const std::string& path) {
    struct stat existing {};
    if (stat(path.c_str(), &existing) == 0) return existing.st_mode & 07777;
    // The mask can only be read by setting it, so it is put back at once; a mask of 022 gives
    // 0644.
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// A device or a pipe is written as it is: renaming a file over it would replace it.
bool isSpecialFile(const std::string& path) {
    struct stat existing {};
    return stat(path.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode);
}

}  // namespace

bool OutputFile::openDirectly() {
    stream_ = std::fopen(path_.c_str(), "wb");
    if (stream_ == nullptr) return fail("cannot write");
    direct_ = true;
    return true;
}

bool OutputFile::fail(const std::string& what) {
    error_ = path_ + ": " + what + ": " + std::strerror(errno);
    return false;
}

bool OutputFile::open() {
    if (toStandardOutput()) {
        stream_ = stdout;
        return true;
    }
    if (isSpecialFile(path_)) return openDirectly();
    // In the same directory, so that the rename stays within one file system; mkstemp replaces the
    // X's in place.
    std::string pattern = directoryOf(path_) + "/." + baseNameOf(path_) + ".XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd < 0) return fail("cannot create a temporary file beside it");
    temporary_ = pattern;
    // mkstemp gives access to the owner alone, so the final mode is set here.
    if (fchmod(fd, modeFor(path_)) != 0 || (stream_ = fdopen(fd, "wb")) == nullptr) {
        // close may overwrite errno, which fail turns into text.
        const int saved = errno;
        ::close(fd);
        errno = saved;
        fail("cannot write");
        discard();
        return false;
    }
    return true;
}

bool OutputFile::commit() {
    if (toStandardOutput()) {
        if (std::fflush(stdout) != 0 || std::ferror(stdout)) return fail("cannot write");
        return true;
    }
    if (stream_ == nullptr) return false;
    if (direct_) {
        // No fsync here, unlike below: a pipe does not support it.
        const bool written = std::fflush(stream_) == 0 && !std::ferror(stream_);
        const int saved = errno;
        const bool closed = std::fclose(stream_) == 0;
        stream_ = nullptr;
        errno = written ? errno : saved;
        return (written && closed) || fail("cannot write");
    }
    const bool written = std::fflush(stream_) == 0 && !std::ferror(stream_) && fsync(fileno(stream_)) == 0;
    const int saved = errno;
    const bool closed = std::fclose(stream_) == 0;
    stream_ = nullptr;
    if (!written || !closed) {
        errno = written ? errno : saved;
        return fail("cannot write");
    }
    // If this fails, temporary_ stays set for discard to unlink; after a rename it is cleared, so
    // the destructor removes nothing.
    if (std::rename(temporary_.c_str(), path_.c_str()) != 0) return fail("cannot replace");
    temporary_.clear();
    return true;
}

void OutputFile::discard() {
    if (toStandardOutput()) return;
    if (stream_ != nullptr) {
        std::fclose(stream_);
        stream_ = nullptr;
    }
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
        temporary_.clear();
    }
}

}  // namespace pipeval
