#pragma once
// The zip container of a workbook, read and written again with some of its
// entries' data replaced: the spreadsheet's large sheets are compressed
// apart, on many threads, and put in the file the library wrote.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <zlib.h>

namespace pipeval::report {

// One entry of a zip file, as its central directory describes it.
struct ZipEntry {
    std::string name;
    std::uint16_t madeBy = 0, needed = 0, flags = 0, method = 0, time = 0, date = 0, internal = 0;
    std::uint32_t crc = 0, external = 0;
    std::uint64_t compressed = 0, size = 0;
    std::uint64_t data = 0;  // where its compressed bytes start in the file
};

// The entries of the zip file in `bytes`, in the order of its central
// directory; false with `error` set when it is not one this can read.
bool readZipEntries(std::string_view bytes, std::vector<ZipEntry>& entries, std::string& error);

// An entry's bytes, inflated (stored or deflated); false when they cannot be.
bool inflateEntry(std::string_view bytes, const ZipEntry& entry, std::string& out);

// Raw deflate (no header) of a text as it comes, appended to `out`, with
// the text's CRC and size: ending on a byte boundary and open to more blocks
// after it unless `last`, so that parts compressed apart, one after another,
// make one stream.
class DeflateStream {
public:
    DeflateStream(std::string& out, int level);
    ~DeflateStream();
    DeflateStream(const DeflateStream&) = delete;
    DeflateStream& operator=(const DeflateStream&) = delete;
    void add(std::string_view text);
    void end(bool last);
    unsigned long crc() const { return crc_; }
    std::uint64_t size() const { return size_; }

private:
    void run(int flush);
    z_stream z_{};
    std::string& out_;
    std::string text_;  // what has come since the last run
    unsigned long crc_;
    std::uint64_t size_ = 0;
};

// The same for a whole text at once.
void deflatePart(std::string_view text, bool last, int level, std::string& out);

// Writes a zip file entry by entry: each entry's compressed bytes given by a
// function that writes them (and says how many) to the stream.
class ZipWriter {
public:
    explicit ZipWriter(std::FILE* out) : out_(out) {}
    // `entry` gives what the headers say (its crc, compressed and
    // uncompressed size those of the bytes that `write` then puts out, false
    // on a fault); where its data lies is the writer's.
    bool add(const ZipEntry& entry, const std::function<bool(std::FILE*)>& write);
    bool finish();

private:
    bool put(std::string_view bytes);
    std::FILE* out_;
    std::uint64_t offset_ = 0;
    std::vector<std::pair<ZipEntry, std::uint64_t>> written_;  // each entry and where its header is
};

}  // namespace pipeval::report
