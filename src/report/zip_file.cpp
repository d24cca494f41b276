/*
 * Reads a zip archive's directory from bytes in memory, inflates single entries, makes raw deflate
 * data and writes a new archive to a stdio file, with ZIP64 fields where 32 bits are too few.
 * Reading starts at the end record, goes through the central directory and finds each entry's data
 * by its local header; inflateEntry() then needs the same bytes, because an entry holds only an
 * offset into them. Writing runs the other way: add() once for each entry, then finish(), which
 * builds the directory from the entries and offsets that add() kept in written_. ZipWriter takes
 * data already compressed, such as the joined output of deflatePart().
 */
#include "report/zip_file.h"

#include <zlib.h>

#include <cstring>

namespace pipeval::report {

namespace {

// Record signatures as little-endian numbers: 0x04034b50 is stored as 50 4B 03 04, the letters PK
// and two bytes for the kind.
constexpr std::uint32_t kLocalHeader = 0x04034b50, kCentralHeader = 0x02014b50, kEnd = 0x06054b50,
                        kZip64End = 0x06064b50, kZip64Locator = 0x07064b50;
constexpr std::uint16_t kZip64Extra = 0x0001;
// A field with all bits set is a marker: the real value is in a ZIP64 field or record. A real
// value equal to the marker therefore has to go there too, which is why the writer compares with
// >=.
constexpr std::uint32_t kFull32 = 0xFFFFFFFF;
constexpr std::uint16_t kFull16 = 0xFFFF;
constexpr std::uint16_t kZip64Version = 45;

// Little-endian fields at a place in the bytes; zero past the end.
struct Reader {
    std::string_view bytes;
    std::uint64_t at = 0;
    // Stays false after the first read past the end, so a caller can take many fields and check
    // once.
    bool ok = true;
    // Goes from the highest byte down, so the first byte ends up lowest: 2D 00 gives 45. A failed
    // read leaves `at` where it was.
    std::uint64_t take(int n) {
        if (at + n > bytes.size()) {
            ok = false;
            return 0;
        }
        std::uint64_t v = 0;
        for (int i = n - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
        at += n;
        return v;
    }
    std::uint16_t u16() { return static_cast<std::uint16_t>(take(2)); }
    std::uint32_t u32() { return static_cast<std::uint32_t>(take(4)); }
    std::uint64_t u64() { return take(8); }
};

// Writes the low two bytes, lowest first, and drops the rest; finish() clamps its counts to
// kFull16 before they come here.
void put16(std::string& out, std::uint64_t v) {
    for (int i = 0; i < 2; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void put32(std::string& out, std::uint64_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void put64(std::string& out, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// The end of the central directory: where it starts and how many entries it has.
bool findDirectory(std::string_view bytes, std::uint64_t& start, std::uint64_t& count) {
    if (bytes.size() < 22) return false;
    // The end record is the last thing in the file but a comment of at most 65535 bytes.
    const std::size_t lowest = bytes.size() > 22 + 65535 ? bytes.size() - 22 - 65535 : 0;
    // Searches backwards from the last place a 22-byte record fits. The + 1 is undone by the
    // decrement in the condition, which lets the unsigned index reach `lowest` itself: for 22
    // bytes, `at` starts at 1 and the body runs once with 0.
    for (std::size_t at = bytes.size() - 22 + 1; at-- > lowest;) {
        Reader r{bytes, at};
        if (r.u32() != kEnd) continue;
        // Skips two disk numbers and this disk's entry count; the total count follows.
        r.take(6);
        count = r.u16();
        r.u32();
        start = r.u32();
        if (count != kFull16 && start != kFull32) return r.ok;
        // The ZIP64 locator is 20 bytes long and stands directly before the end record; it gives
        // the place of the ZIP64 end record, which holds the 64-bit count and start.
        if (at < 20) return false;
        Reader locator{bytes, at - 20};
        if (locator.u32() != kZip64Locator) return false;
        locator.u32();
        Reader end{bytes, locator.u64()};
        if (end.u32() != kZip64End) return false;
        end.take(8 + 2 + 2 + 4 + 4 + 8);
        count = end.u64();
        end.u64();
        start = end.u64();
        return end.ok;
    }
    return false;
}

}  // namespace

// Appends to `entries`; on false, those read before the broken one remain in it. A count larger
// than the directory ends the loop early, since a read past the end gives 0, which is no
// signature.
bool readZipEntries(std::string_view bytes, std::vector<ZipEntry>& entries, std::string& error) {
    std::uint64_t start = 0, count = 0;
    if (!findDirectory(bytes, start, count)) {
        error = "not a zip file";
        return false;
    }
    Reader r{bytes, start};
    for (std::uint64_t i = 0; i < count; ++i) {
        if (r.u32() != kCentralHeader) {
            error = "a broken central directory";
            return false;
        }
        ZipEntry e;
        e.madeBy = r.u16();
        e.needed = r.u16();
        e.flags = r.u16();
        e.method = r.u16();
        e.time = r.u16();
        e.date = r.u16();
        e.crc = r.u32();
        e.compressed = r.u32();
        e.size = r.u32();
        const std::uint16_t nameLength = r.u16(), extraLength = r.u16(), commentLength = r.u16();
        r.u16();  // the disk
        e.internal = r.u16();
        e.external = r.u32();
        std::uint64_t local = r.u32();
        if (!r.ok || r.at + nameLength + extraLength + commentLength > bytes.size()) {
            error = "a broken central directory";
            return false;
        }
        e.name = std::string(bytes.substr(r.at, nameLength));
        // The view stops where the extra field stops, so a bad length can't lead into the comment,
        // while `at` still counts from the start of the file.
        Reader extra{bytes.substr(0, r.at + nameLength + extraLength), r.at + nameLength};
        while (extra.ok && extra.at + 4 <= extra.bytes.size()) {
            const std::uint16_t id = extra.u16(), length = extra.u16();
            const std::uint64_t next = extra.at + length;
            if (id == kZip64Extra) {
                // The ZIP64 field holds only the values whose 32-bit fields are full, in this
                // fixed order. If only the offset is full, its 8 bytes come first, so each read
                // depends on the test before it.
                if (e.size == kFull32) e.size = extra.u64();
                if (e.compressed == kFull32) e.compressed = extra.u64();
                if (local == kFull32) local = extra.u64();
            }
            // Goes by the stated length, whatever was read, which also skips fields of other
            // kinds.
            extra.at = next;
        }
        r.at += nameLength + extraLength + commentLength;
        Reader header{bytes, local};
        if (header.u32() != kLocalHeader) {
            error = "a broken entry: " + e.name;
            return false;
        }
        // Skips to the two lengths at byte 26. The sizes come from the central directory, as a
        // local header may leave them to a data descriptor; the name and extra lengths are read
        // here because the local extra field can differ from the central one.
        header.take(22);
        const std::uint16_t localName = header.u16(), localExtra = header.u16();
        e.data = header.at + localName + localExtra;
        if (!header.ok || e.data + e.compressed > bytes.size()) {
            error = "a broken entry: " + e.name;
            return false;
        }
        entries.push_back(std::move(e));
    }
    if (!r.ok) error = "a broken central directory";
    return r.ok;
}

// On false, `out` may already be resized and partly filled.
bool inflateEntry(std::string_view bytes, const ZipEntry& entry, std::string& out) {
    const std::string_view data = bytes.substr(entry.data, entry.compressed);
    if (entry.method == 0) {
        out.assign(data);
        return true;
    }
    if (entry.method != Z_DEFLATED) return false;
    z_stream z{};
    // Negative window bits mean raw deflate, without the zlib header and checksum that a zip entry
    // doesn't have.
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return false;
    out.resize(entry.size);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    // One call has to do it all: the output has exactly entry.size bytes, so a stream that needs
    // more doesn't reach Z_STREAM_END, and one that gives less fails the total_out test.
    const int result = inflate(&z, Z_FINISH);
    const bool whole = result == Z_STREAM_END && z.total_out == entry.size;
    inflateEnd(&z);
    return whole && crc32(0, reinterpret_cast<const Bytef*>(out.data()), static_cast<uInt>(out.size())) == entry.crc;
}

namespace {
constexpr std::size_t kDeflateInput = 64 * 1024;  // text gathered between calls of deflate
}

DeflateStream::DeflateStream(std::string& out, int level) : out_(out), crc_(crc32(0, nullptr, 0)) {
    deflateInit2(&z_, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // The extra room is for the piece that crosses the limit, as add() appends before it tests the
    // size.
    text_.reserve(kDeflateInput + 1024);
}

DeflateStream::~DeflateStream() { deflateEnd(&z_); }

void DeflateStream::add(std::string_view text) {
    text_.append(text);
    if (text_.size() >= kDeflateInput) run(Z_NO_FLUSH);
}

// Z_FINISH closes the deflate stream. Z_SYNC_FLUSH ends on a byte boundary without a final block,
// so another part's output can follow directly.
void DeflateStream::end(bool last) { run(last ? Z_FINISH : Z_SYNC_FLUSH); }

// Compresses the gathered text onto the end of out_; crc_ and size_ count the text before
// compression, as a zip header needs them.
void DeflateStream::run(int flush) {
    crc_ = crc32(crc_, reinterpret_cast<const Bytef*>(text_.data()), static_cast<uInt>(text_.size()));
    size_ += text_.size();
    z_.next_in = reinterpret_cast<Bytef*>(text_.data());
    z_.avail_in = static_cast<uInt>(text_.size());
    for (;;) {
        const std::size_t start = out_.size();
        // Pending output from earlier calls can exceed this estimate, so a completely filled
        // buffer means another round. With room for 1000 bytes and 700 left over, 300 are kept and
        // the loop ends.
        const std::size_t room = deflateBound(&z_, z_.avail_in) + 64;
        out_.resize(start + room);
        z_.next_out = reinterpret_cast<Bytef*>(out_.data() + start);
        z_.avail_out = static_cast<uInt>(room);
        const int result = deflate(&z_, flush);
        out_.resize(out_.size() - z_.avail_out);
        if (z_.avail_out != 0 || result == Z_STREAM_END || result == Z_STREAM_ERROR) break;
    }
    text_.clear();
}

// Each part has its own stream and refers to no earlier text, so parts can be made separately and
// joined in order; only the final one may have `last` set.
void deflatePart(std::string_view text, bool last, int level, std::string& out) {
    DeflateStream stream(out, level);
    stream.add(text);
    stream.end(last);
}

bool ZipWriter::put(std::string_view bytes) {
    offset_ += bytes.size();
    return std::fwrite(bytes.data(), 1, bytes.size(), out_) == bytes.size();
}

// Sizes and offsets that do not fit 32 bits go in a ZIP64 field, and the
// entry then needs the version that reads one.
bool ZipWriter::add(const ZipEntry& entry, const std::function<bool(std::FILE*)>& write) {
    const std::uint64_t header = offset_;
    const bool large = entry.size >= kFull32 || entry.compressed >= kFull32;
    std::string h;
    put32(h, kLocalHeader);
    put16(h, large ? std::max<std::uint16_t>(entry.needed, kZip64Version) : entry.needed);
    put16(h, entry.flags & ~0x0008);  // the sizes are in this header: no data descriptor
    put16(h, entry.method);
    put16(h, entry.time);
    put16(h, entry.date);
    put32(h, entry.crc);
    put32(h, large ? kFull32 : entry.compressed);
    put32(h, large ? kFull32 : entry.size);
    put16(h, entry.name.size());
    put16(h, large ? 20 : 0);
    h += entry.name;
    // A local ZIP64 field carries both sizes even if only one is large: 16 bytes, or 20 with its
    // id and length.
    if (large) {
        put16(h, kZip64Extra);
        put16(h, 16);
        put64(h, entry.size);
        put64(h, entry.compressed);
    }
    if (!put(h) || !write(out_)) return false;
    offset_ += entry.compressed;
    written_.emplace_back(entry, header);
    return true;
}

bool ZipWriter::finish() {
    const std::uint64_t start = offset_;
    std::string d;
    for (const auto& [e, header] : written_) {
        std::string extra;
        // Here only the values that overflow are stored, in the order readZipEntries() takes them.
        // A size of 5,000,000,000 alone gives 8 bytes, and an extra length of 12.
        if (e.size >= kFull32) put64(extra, e.size);
        if (e.compressed >= kFull32) put64(extra, e.compressed);
        if (header >= kFull32) put64(extra, header);
        const bool large = !extra.empty();
        put32(d, kCentralHeader);
        put16(d, e.madeBy);
        put16(d, large ? std::max<std::uint16_t>(e.needed, kZip64Version) : e.needed);
        put16(d, e.flags & ~0x0008);
        put16(d, e.method);
        put16(d, e.time);
        put16(d, e.date);
        put32(d, e.crc);
        put32(d, std::min<std::uint64_t>(e.compressed, kFull32));
        put32(d, std::min<std::uint64_t>(e.size, kFull32));
        put16(d, e.name.size());
        put16(d, large ? extra.size() + 4 : 0);
        put16(d, 0);  // no comment
        put16(d, 0);  // the disk
        put16(d, e.internal);
        put32(d, e.external);
        put32(d, std::min<std::uint64_t>(header, kFull32));
        d += e.name;
        if (large) {
            put16(d, kZip64Extra);
            put16(d, extra.size());
            d += extra;
        }
    }
    // Taken before the end records are added to `d`, so `size` covers the directory alone and
    // start + size is where the ZIP64 end record begins.
    const std::uint64_t size = d.size(), count = written_.size();
    if (count >= kFull16 || size >= kFull32 || start >= kFull32) {
        const std::uint64_t end = start + size;
        put32(d, kZip64End);
        // The length of the rest of this record, without the signature and this field itself.
        put64(d, 44);
        put16(d, kZip64Version);
        put16(d, kZip64Version);
        put32(d, 0);
        put32(d, 0);
        put64(d, count);
        put64(d, count);
        put64(d, size);
        put64(d, start);
        put32(d, kZip64Locator);
        put32(d, 0);
        put64(d, end);
        put32(d, 1);
    }
    put32(d, kEnd);
    put16(d, 0);
    put16(d, 0);
    put16(d, std::min<std::uint64_t>(count, kFull16));
    put16(d, std::min<std::uint64_t>(count, kFull16));
    put32(d, std::min<std::uint64_t>(size, kFull32));
    put32(d, std::min<std::uint64_t>(start, kFull32));
    put16(d, 0);
    // The flush brings out write errors that stdio's buffer would still hide; the file stays open.
    return put(d) && std::fflush(out_) == 0;
}

}  // namespace pipeval::report
