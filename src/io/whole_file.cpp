#include "io/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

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

// The blocks of a file written one after another on a thread of their own,
// each handed to the disk as soon as it is written (sync_file_range: the
// writing of the file overlaps the run, and the fsync at the end waits for
// the last blocks alone). A few blocks wait at most; the one who hands on
// more waits for room.
class WholeFile::BlockWriter {
public:
    // The blocks go to `fd` from where it stands.
    BlockWriter(int fd, bool toDisk)
        : fd_(fd), toDisk_(toDisk), offset_(static_cast<long long>(::lseek(fd, 0, SEEK_CUR))),
          thread_([this] { run(); }) {}
    ~BlockWriter() { finish(); }
    BlockWriter(const BlockWriter&) = delete;
    BlockWriter& operator=(const BlockWriter&) = delete;

    // Takes the block, leaving in its place an empty one to fill; false once a write has failed.
    bool hand(std::string& block) {
        std::unique_lock<std::mutex> lock(lock_);
        room_.wait(lock, [&] { return queue_.size() < kWaiting || failed_; });
        if (failed_) return false;
        std::string next;
        if (!spare_.empty()) {
            next = std::move(spare_.back());
            spare_.pop_back();
        }
        queue_.push_back(std::move(block));
        block = std::move(next);
        work_.notify_one();
        return true;
    }
    // The thread ended (after the blocks handed on, unless `drop`).
    bool finish(bool drop = false) {
        {
            std::lock_guard<std::mutex> lock(lock_);
            ending_ = true;
            if (drop) queue_.clear();
        }
        work_.notify_one();
        if (thread_.joinable()) thread_.join();
        errno = error_;
        return !failed_;
    }

private:
    static constexpr std::size_t kWaiting = 4;

    void run() {
        for (;;) {
            std::string block;
            {
                std::unique_lock<std::mutex> lock(lock_);
                work_.wait(lock, [&] { return ending_ || !queue_.empty(); });
                if (queue_.empty()) return;
                block = std::move(queue_.front());
                queue_.pop_front();
            }
            const int error = writeBlock(block);
            block.clear();
            {
                std::lock_guard<std::mutex> lock(lock_);
                if (error != 0 && !failed_) {
                    failed_ = true;
                    error_ = error;
                    queue_.clear();
                }
                spare_.push_back(std::move(block));
            }
            room_.notify_all();
        }
    }
    // 0, or the errno of the fault.
    int writeBlock(const std::string& block) {
        for (std::size_t done = 0; done < block.size();) {
            const ssize_t n = ::write(fd_, block.data() + done, block.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return n < 0 ? errno : EIO;
            done += static_cast<std::size_t>(n);
        }
#if defined(__linux__)
        // A hint to start writing; a fault shows in the fsync that follows.
        if (toDisk_ && offset_ >= 0)
            (void)sync_file_range(fd_, static_cast<off_t>(offset_), static_cast<off_t>(block.size()),
                                  SYNC_FILE_RANGE_WRITE);
#endif
        if (offset_ >= 0) offset_ += static_cast<long long>(block.size());
        return 0;
    }

    int fd_;
    [[maybe_unused]] bool toDisk_;  // a file, whose blocks go on to the disk (not a device or a pipe)
    long long offset_;  // where the next block starts; -1 where the descriptor cannot tell
    std::mutex lock_;
    std::condition_variable work_, room_;
    std::deque<std::string> queue_;
    std::vector<std::string> spare_;
    bool failed_ = false, ending_ = false;
    int error_ = 0;
    std::thread thread_;
};

WholeFile::WholeFile(std::string path) : path_(std::move(path)) {}

WholeFile::~WholeFile() { discard(); }

bool WholeFile::write(std::string_view bytes) {
    if (!open()) return false;
    while (!bytes.empty()) {
        if (gathered_.capacity() < kBlockBytes) gathered_.reserve(kBlockBytes);
        const std::size_t n = std::min(bytes.size(), kBlockBytes - gathered_.size());
        gathered_.append(bytes.substr(0, n));
        bytes.remove_prefix(n);
        if (gathered_.size() == kBlockBytes && !handOn()) return false;
    }
    return true;
}

// A full block on its way: to the writer's thread, or where there are no
// threads (the browser build) written here.
bool WholeFile::handOn() {
#if defined(__EMSCRIPTEN__)
    const bool written = writeOut(gathered_);
    gathered_.clear();
    return written;
#else
    if (!writer_) {
        errno = 0;
        // What went through the stream comes first.
        if (std::fflush(stream_) != 0) return fail("cannot write");
        // Where the block lands is the descriptor's offset: the stream's bytes are before it.
        writer_ = std::make_unique<BlockWriter>(fileno(stream_), !direct_);
    }
    if (writer_->hand(gathered_)) return true;
    return fail("cannot write");
#endif
}

bool WholeFile::finishWriter() {
    if (!writer_) return true;
    const bool written = writer_->finish();
    writer_.reset();
    return written || fail("cannot write");
}

bool WholeFile::flush() {
    if (stream_ == nullptr) return true;
    if (!finishWriter()) return false;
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
    return true;
}

// Flushed, on the disk (unless a device or a pipe) and closed; false with errno set.
bool WholeFile::closeStream() {
    errno = 0;
    const bool written = flush() && std::fflush(stream_) == 0 && !std::ferror(stream_) &&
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
    if (writer_) writer_->finish(true);
    writer_.reset();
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
