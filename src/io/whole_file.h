#pragma once
#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace pipeval::io {

// A file written complete or not at all: the bytes go to a temporary file
// beside the target, which commit() flushes to the disk and renames over the
// target, with the mode of the file it replaces (or what a new file gets).
// Until then an existing file stays untouched; discard(), or destruction
// without commit(), removes the temporary file. A target that is a device or
// a pipe (/dev/null, a FIFO) is written directly: renaming a file over it
// would replace it.
class WholeFile {
public:
    explicit WholeFile(std::string path);
    ~WholeFile();
    WholeFile(const WholeFile&) = delete;
    WholeFile& operator=(const WholeFile&) = delete;

    // Opens the file to write through stream(); false with error() set.
    bool open();
    std::FILE* stream() const { return stream_; }
    // Makes the file for a writer that opens it by name(), and leaves it closed.
    bool create();
    // The name the bytes are written under: the temporary file, or the target itself.
    const std::string& name() const { return direct_ ? path_ : temporary_; }
    // Writes `bytes` (opening the file first when it is not open), after
    // what went through stream(); commit() puts them in place. The bytes are
    // gathered into blocks of kBlockBytes, each written on a thread of the
    // file's own (where there are threads) and handed to the disk at once,
    // so that the caller does not wait for the writing and commit() has
    // little left to wait for. A fault shows in a later write, in flush() or
    // in commit().
    bool write(std::string_view bytes);
    // Everything given to write() written; false with error() set when it could not be.
    bool flush();
    static constexpr std::size_t kBlockBytes = 1 << 20;
    // Puts the file in place; false with error() set, and the temporary file removed.
    bool commit();
    void discard();

    const std::string& path() const { return path_; }
    const std::string& error() const { return error_; }

private:
    class BlockWriter;
    int makeTemporary();
    bool fail(const std::string& what);
    bool writeOut(std::string_view bytes);
    bool handOn();
    bool finishWriter();
    bool closeStream();
    bool syncByName() const;

    std::string path_;
    std::string temporary_;
    std::FILE* stream_ = nullptr;
    std::string gathered_;  // written, not yet handed on
    std::unique_ptr<BlockWriter> writer_;  // the thread that writes the blocks, once there is one
    bool direct_ = false;  // the target itself is written: a device or a pipe
    std::string error_;
};

}  // namespace pipeval::io
