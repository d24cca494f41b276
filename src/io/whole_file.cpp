#include "io/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace pipeval::io {

namespace {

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

bool WholeFile::fail(const std::string& what) {
    error_ = path_ + ": " + what + (errno != 0 ? std::string(": ") + std::strerror(errno) : std::string());
    return false;
}

// The temporary file, with the finished file's mode; its descriptor, or -1 with error() set.
int WholeFile::makeTemporary() {
    std::string pattern = directoryOf(path_) + "/." + baseNameOf(path_) + ".XXXXXX";
    errno = 0;
    const int fd = mkstemp(pattern.data());
    if (fd < 0) {
        fail("cannot create a temporary file beside it");
        return -1;
    }
    temporary_ = pattern;
    if (fchmod(fd, modeFor(path_)) != 0) {
        const int saved = errno;
        ::close(fd);
        errno = saved;
        fail("cannot write");
        discard();
        return -1;
    }
    return fd;
}

bool WholeFile::open() {
    if (stream_ != nullptr) return true;
    errno = 0;
    if (isSpecialFile(path_)) {
        direct_ = true;
        stream_ = std::fopen(path_.c_str(), "wb");
        return stream_ != nullptr || fail("cannot write");
    }
    const int fd = makeTemporary();
    if (fd < 0) return false;
    if ((stream_ = fdopen(fd, "wb")) == nullptr) {
        const int saved = errno;
        ::close(fd);
        errno = saved;
        fail("cannot write");
        discard();
        return false;
    }
    return true;
}

bool WholeFile::create() {
    if (isSpecialFile(path_)) {
        direct_ = true;
        return true;
    }
    const int fd = makeTemporary();
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

bool WholeFile::write(std::string_view bytes) {
    if (!open()) return false;
    errno = 0;
    // Gathered when small, so that the file is written a block at a time;
    // a large write goes out as it is, without a copy.
    constexpr std::size_t kSmall = kBlockBytes / 16;
    if (bytes.size() < kSmall) {
        if (gathered_.capacity() < kBlockBytes + kSmall) gathered_.reserve(kBlockBytes + kSmall);
        gathered_.append(bytes);
        return gathered_.size() < kBlockBytes || flushGathered();
    }
    return flushGathered() && writeOut(bytes);
}

bool WholeFile::flushGathered() {
    if (gathered_.empty()) return true;
    const bool written = writeOut(gathered_);
    gathered_.clear();
    return written;
}

// Straight to the descriptor, after what the stream holds.
bool WholeFile::writeOut(std::string_view bytes) {
    errno = 0;
    if (std::fflush(stream_) != 0) return fail("cannot write");
    const int fd = fileno(stream_);
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return fail("cannot write");
        done += static_cast<std::size_t>(n);
    }
    written_ += bytes.size();
    startWriteBack();
    return true;
}

// The pages written since the last call, once they make a block, handed to
// the disk without waiting for them: the writing of the file then overlaps
// the run, and the fsync at the end waits for the last blocks alone. (Only
// what went through write() is counted; the fsync covers the rest.)
void WholeFile::startWriteBack() {
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
    if (direct_ || written_ - writtenBack_ < kBlockBytes) return;
    // A hint: a fault shows in the fsync that follows.
    (void)sync_file_range(fileno(stream_), static_cast<off_t>(writtenBack_),
                          static_cast<off_t>(written_ - writtenBack_), SYNC_FILE_RANGE_WRITE);
    writtenBack_ = written_;
#endif
}

// Flushed, on the disk (unless a device or a pipe) and closed; false with errno set.
bool WholeFile::closeStream() {
    errno = 0;
    const bool written = flushGathered() && std::fflush(stream_) == 0 && !std::ferror(stream_) &&
                         (direct_ || fsync(fileno(stream_)) == 0);
    const int saved = errno;
    const bool closed = std::fclose(stream_) == 0;
    stream_ = nullptr;
    if (!written) errno = saved;
    return written && closed;
}

// A file another writer has written and closed, put on the disk.
bool WholeFile::syncByName() const {
    const int fd = ::open(temporary_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = fsync(fd) == 0;
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return synced;
}

bool WholeFile::commit() {
    errno = 0;
    if (stream_ != nullptr) {
        if (!closeStream()) {
            fail("cannot write");
            discard();
            return false;
        }
    } else if (!direct_) {
        if (temporary_.empty()) return fail("nothing written");
        if (!syncByName()) {
            fail("cannot write");
            discard();
            return false;
        }
    }
    if (direct_) return true;
    if (std::rename(temporary_.c_str(), path_.c_str()) != 0) {
        fail("cannot replace");
        discard();
        return false;
    }
    temporary_.clear();
    return true;
}

void WholeFile::discard() {
    gathered_.clear();
    if (stream_ != nullptr) {
        std::fclose(stream_);
        stream_ = nullptr;
    }
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
        temporary_.clear();
    }
}

}  // namespace pipeval::io
