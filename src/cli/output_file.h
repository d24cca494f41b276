#pragma once
#include <cstdio>
#include <string>

namespace pipeval {

// The output of a run: standard output (written as it goes), or a file
// written complete or not at all: a temporary file beside it, renamed over
// it by commit. Until then an existing file stays untouched; discard (or
// destruction without commit) removes the temporary file. A FILE that is a
// device or a pipe (/dev/null, a FIFO) is written directly instead.
class OutputFile {
public:
    explicit OutputFile(std::string path) : path_(std::move(path)) {}
    ~OutputFile() { discard(); }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool open();
    std::FILE* stream() const { return stream_; }
    bool commit();
    void discard();
    const std::string& error() const { return error_; }

private:
    bool toStandardOutput() const { return path_.empty() || path_ == "-"; }
    bool fail(const std::string& what);
    bool openDirectly();

    std::string path_;
    std::string temporary_;
    std::FILE* stream_ = nullptr;
    bool direct_ = false;
    std::string error_;
};

}  // namespace pipeval
