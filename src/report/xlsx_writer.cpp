/*
 * Writes a workbook with libxlsxwriter but takes the bulk of the rows past it. appendRow turns
 * fields into row XML with holes where row numbers and style indices belong, which can be done on
 * many threads; addRows fixes those numbers on one thread and passes the XML to RowSpool, which
 * compresses it in chunks and appends them in order to a temporary file for each sheet. close()
 * adds one further sheet and lets the library write the package; spliceRows then rewrites it with
 * the compressed rows inside the sheets' entries.
 */
#include "report/xlsx_writer.h"

#include <xlsxwriter.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <cmath>
#include <cstring>
#include <deque>
#include <thread>

#include "numeric/number_reader.h"
#include "report/text.h"
#include "report/zip_file.h"

namespace pipeval::report {

namespace {

constexpr std::uint32_t kMaxRows = 1048576;  // rows of a sheet, the header included
constexpr std::size_t kMaxText = 32767;       // characters of a text cell: a longer one is not written
constexpr std::size_t kChunkBytes = 1 << 20;  // rows' XML compressed at a time
constexpr int kRowsLevel = Z_DEFAULT_COMPRESSION;
constexpr double kMaxWidth = 48;  // characters: a longer text is cut at the next cell's edge
constexpr double kMinWidth = 4;

// Fill colours of the verdict cells (light tints of the charts' colours).
std::uint32_t verdictFill(std::string_view verdict) {
    // Substring tests, so their order counts: a verdict with both "reduce" and "safe" in it takes
    // the reduce tint.
    if (verdict.find("reduce") != std::string_view::npos) return 0xF6D3BD;
    if (verdict == "true" || verdict == "repair") return 0xEFD3E5;  // depth above 80 % of the wall
    if (verdict.find("safe") != std::string_view::npos) return 0xC6DDF0;
    if (verdict == "false") return 0xFFFFFF;
    return 0xF2F2B0;  // run-time error, invalid
}

// What a field becomes: no cell (empty), a coloured verdict, a number with
// the format that shows its text, or a text.
struct Cell {
    enum class Kind : std::uint8_t { none, verdict, number, text } kind = Kind::none;
    // Read for Kind::number only, as is pattern; a text cell may carry a pattern left from a
    // number that could not be read.
    double value = 0;
    std::string pattern;
};

// `probability`: a probability's "6.04e-05" is a number too.
Cell cellOf(const std::string& text, bool coloured, bool numeric, bool probability) {
    Cell cell;
    if (text.empty()) return cell;
    // The colour wins over the number: a coloured column is never written as numeric.
    if (coloured) {
        cell.kind = Cell::Kind::verdict;
        return cell;
    }
    // A number of more digits than the spreadsheet keeps stays the exact text.
    if (numeric && significantDigits(text) <= kSpreadsheetDigits) {
        cell.pattern = numberFormatOf(text, probability);
        NumberReading reading = readNumber(text);
        // Both a display format and an accepted reading are needed; if either fails, the field
        // falls through to text and its characters are kept.
        if (!cell.pattern.empty() && reading.outcome == NumberReading::Outcome::accepted) {
            cell.kind = Cell::Kind::number;
            cell.value = reading.value;
            return cell;
        }
    }
    cell.kind = Cell::Kind::text;
    return cell;
}

// ---- the rows' XML, as the library writes it ---------------------------------

// The characters of a text: a UTF-8 sequence is one.
std::size_t characters(std::string_view utf8) {
    std::size_t n = 0;
    // Counts the bytes that are not continuation bytes (10xxxxxx): "é" is C3 A9 and counts as 1.
    for (char c : utf8) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

// The width a text takes in a column, in characters of the default font.
double textWidth(std::string_view text) { return static_cast<double>(characters(text)); }

// The text of a cell: &, < and > as entities, the control characters but
// tab and line feed as _xHHHH_.
void appendEscaped(std::string& out, std::string_view text) {
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else if (u < 0x20 && c != '\t' && c != '\n') {
            static const char kHex[] = "0123456789ABCDEF";
            // Vertical tab, 0x0B, becomes _x000B_. Quotes need no entity, because the result is
            // only used as element text and not in an attribute.
            out += "_x00";
            out.push_back(kHex[u >> 4]);
            out.push_back(kHex[u & 0xF]);
            out.push_back('_');
        } else {
            out.push_back(c);
        }
    }
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// A number as "%.16G" prints it.
void appendNumber(std::string& out, double value) {
    char buffer[40];
    // to_chars takes no notice of the locale, so the decimal point stays a point as the XML
    // requires. It writes a small e, which the loop below raises: 1e-05 becomes 1E-05.
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 16).ptr;
    for (char* p = buffer; p < end; ++p) *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    out.append(buffer, end);
}

// A cell in the sheet's dimension, as the library counts the cells it is given.
void countInDimension(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t col) {
    // The library never sees the spooled cells, so its record of the used range is widened by
    // hand; otherwise the sheet would declare only the header as its extent. Rows and columns
    // count from 0.
    sheet->dim_rowmin = std::min(sheet->dim_rowmin, row);
    sheet->dim_rowmax = std::max(sheet->dim_rowmax, row);
    sheet->dim_colmin = std::min(sheet->dim_colmin, col);
    sheet->dim_colmax = std::max(sheet->dim_colmax, col);
}

}  // namespace

void SheetRows::clear() {
    xml.clear();
    holes.clear();
    widths.clear();
    formats.clear();
    records.clear();
    // Holds indices into formats, so it is emptied along with it.
    lastFormat.clear();
}

namespace {

// Writes a 32-bit count, then the items' memory as it lies. T must be trivially copyable, and the
// bytes suit only a reader of the same build, with the same layout and byte order.
template <typename T>
void putRaw(std::string& bytes, const std::vector<T>& items) {
    const auto n = static_cast<std::uint32_t>(items.size());
    bytes.append(reinterpret_cast<const char*>(&n), sizeof n);
    bytes.append(reinterpret_cast<const char*>(items.data()), items.size() * sizeof(T));
}

// Takes from the front of bytes what putRaw wrote. On false the view may already have lost the
// count, so the caller has to give up on the whole block.
template <typename T>
bool takeRaw(std::string_view& bytes, std::vector<T>& items) {
    std::uint32_t n = 0;
    if (bytes.size() < sizeof n) return false;
    std::memcpy(&n, bytes.data(), sizeof n);
    bytes.remove_prefix(sizeof n);
    // Checked before the resize, so a count larger than the data behind it allocates nothing.
    if (bytes.size() < std::size_t(n) * sizeof(T)) return false;
    items.resize(n);
    std::memcpy(items.data(), bytes.data(), std::size_t(n) * sizeof(T));
    bytes.remove_prefix(std::size_t(n) * sizeof(T));
    return true;
}

}  // namespace

// Order: holes, records, widths, verdict flags, key lengths, then the keys run together and the
// XML. Keys "0.00" and "safe" give the lengths 4, 4 and "0.00safe". The XML has no length and must
// stay last. decode() reads in the same order, so the two change together.
void SheetRows::encode(std::string& bytes) const {
    putRaw(bytes, holes);
    putRaw(bytes, records);
    putRaw(bytes, widths);
    // Not vector<bool>, which packs its bits and has no array that putRaw could copy.
    std::vector<char> verdicts;
    std::vector<std::uint32_t> lengths;
    std::string keys;
    for (const Format& f : formats) {
        verdicts.push_back(f.verdict);
        lengths.push_back(static_cast<std::uint32_t>(f.key.size()));
        keys += f.key;
    }
    putRaw(bytes, verdicts);
    putRaw(bytes, lengths);
    bytes += keys;
    bytes += xml;
}

// On false the rows may be partly filled and must not be used.
bool SheetRows::decode(std::string_view bytes) {
    clear();
    std::vector<char> verdicts;
    std::vector<std::uint32_t> lengths;
    if (!takeRaw(bytes, holes) || !takeRaw(bytes, records) || !takeRaw(bytes, widths) || !takeRaw(bytes, verdicts) ||
        !takeRaw(bytes, lengths) ||
        verdicts.size() != lengths.size())
        return false;
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        if (bytes.size() < lengths[i]) return false;
        formats.push_back({verdicts[i] != 0, std::string(bytes.substr(0, lengths[i]))});
        bytes.remove_prefix(lengths[i]);
    }
    xml.assign(bytes);
    return true;
}

// ---- the rows compressed apart --------------------------------------------------

// A sheet whose rows go apart: their compressed XML in a temporary file, its
// CRC and sizes, for the entry that replaces the library's.
struct XlsxWriter::Spooled {
    lxw_worksheet* sheet = nullptr;
    std::string part;  // its entry in the package: "xl/worksheets/sheetN.xml"
    // Null when no temporary file can be made; drain() then marks the sheet as failed and
    // spliceRows reports it. The system removes the file when it is closed.
    std::FILE* file = std::tmpfile();
    uLong crc = crc32(0, nullptr, 0);
    // Bytes of XML before and after compression; the package's entry states both.
    std::uint64_t size = 0, compressed = 0;
    bool failed = false;
    ~Spooled() {
        if (file != nullptr) std::fclose(file);
    }
};

// The rows' XML in chunks of about kChunkBytes: each completed (its holes
// filled) and compressed on a thread of its own, then added to its sheet's
// file in order. The threads are the spool's own (one fewer than the run's
// jobs; the thread that adds the rows helps), handed their work through a
// lock, which ThreadSanitizer sees.
class XlsxWriter::RowSpool {
public:
    struct Chunk {
        Spooled* sheet = nullptr;
        std::string xml;
        // In ascending order of position, which compress() relies on when it cuts the XML between
        // them.
        std::vector<std::pair<std::uint32_t, std::uint32_t>> holes;  // where, and the number that goes there
        std::string out;
        uLong crc = 0;
        std::uint64_t size = 0;
        // Decides who may touch the chunk: the adding thread while it is filling or done, and
        // while it is queued or taken only the thread that won it in compress().
        std::atomic<int> state{kFilling};
    };

    // jobs 0 means every core, and 1 where their number is unknown. With 4 jobs there are 3
    // threads and at most 6 chunks left waiting. The threads start in the body, when the lock and
    // the queue they use already exist.
    explicit RowSpool(unsigned jobs)
        : jobs_(jobs > 0 ? jobs : std::max(1u, std::thread::hardware_concurrency())), limit_(jobs_ + 2) {
        for (unsigned t = 1; t < jobs_; ++t) threads_.emplace_back([this] { work(); });
    }
    // The threads empty the queue before they leave, and the join comes before the members go, so
    // no job meets a chunk that has been destroyed.
    ~RowSpool() {
        {
            std::lock_guard<std::mutex> lock(lock_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (std::thread& t : threads_) t.join();
    }

    unsigned jobs() const { return jobs_; }

    // A chunk belongs to one sheet, so a change of sheet submits the one begun before. The
    // reference holds until the next submit().
    Chunk& filling(Spooled& sheet) {
        if (!filling_ || filling_->sheet != &sheet) {
            submit();
            // Chunks are used again, keeping their buffers: a run allocates a few, not one per megabyte.
            if (free_.empty()) {
                filling_ = std::make_unique<Chunk>();
            } else {
                filling_ = std::move(free_.back());
                free_.pop_back();
            }
            // Relaxed is enough: the contents are published to the other threads by the release
            // store in submit().
            filling_->state.store(kFilling, std::memory_order_relaxed);
            filling_->sheet = &sheet;
        }
        return *filling_;
    }
    // The chunk being filled, once it is large enough (or at the end of its sheet).
    void submit(bool whenFull = false) {
        if (!filling_ || (whenFull && filling_->xml.size() < kChunkBytes)) return;
        Chunk* chunk = filling_.get();
        // Put in line before it is queued for work, so that pending_ keeps the order of the rows
        // whichever thread finishes first.
        pending_.push_back(std::move(filling_));
        chunk->state.store(kQueued, std::memory_order_release);
        if (threads_.empty()) compress(*chunk);
        else hand([chunk] { compress(*chunk); });
        drain();
        // Not too many chunks waiting: this thread compresses the oldest itself, or waits for it.
        while (pending_.size() > limit_) {
            // Does nothing if another thread has taken the chunk, hence the yield below. This
            // limit keeps the waiting XML from growing when rows arrive faster than they are
            // compressed.
            compress(*pending_.front());
            if (pending_.front()->state.load(std::memory_order_acquire) != kDone) std::this_thread::yield();
            drain();
        }
    }
    // Every chunk compressed and in its sheet's file.
    void finish() {
        submit();
        // This thread takes whatever is still queued; the loop after it waits for the chunks that
        // others have in hand.
        for (auto& chunk : pending_) compress(*chunk);
        while (!pending_.empty()) {
            drain();
            if (!pending_.empty()) std::this_thread::yield();
        }
    }
    // work(i) for each i below n, on the spool's threads and this one; back
    // once every thread handed a part has left it.
    template <typename Work>
    void eachOnThreads(std::size_t n, Work&& work) {
        // next deals out the indices, so each is worked once by whichever thread comes first. Both
        // counters live on this stack and are used by the helpers, so the function must not return
        // before every helper has counted itself in left.
        std::atomic<std::size_t> next{0}, left{0};
        auto take = [&] {
            for (std::size_t i; (i = next.fetch_add(1, std::memory_order_acq_rel)) < n;) work(i);
        };
        std::size_t handed = 0;
        // At most n - 1 helpers, since this thread takes a share too: with n = 1 nothing is handed
        // out.
        for (; handed < threads_.size() && handed + 1 < n; ++handed)
            hand([&] {
                take();
                left.fetch_add(1, std::memory_order_release);
            });
        take();
        while (left.load(std::memory_order_acquire) < handed) std::this_thread::yield();
    }

private:
    static constexpr int kFilling = 0, kQueued = 1, kTaken = 2, kDone = 3;

    void hand(std::function<void()> job) {
        {
            std::lock_guard<std::mutex> lock(lock_);
            jobs_waiting_.push_back(std::move(job));
        }
        wake_.notify_one();
    }
    void work() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock<std::mutex> lock(lock_);
                wake_.wait(lock, [&] { return stopping_ || !jobs_waiting_.empty(); });
                // An empty queue after the wait means stopping_; while jobs remain they are still
                // run.
                if (jobs_waiting_.empty()) return;
                job = std::move(jobs_waiting_.front());
                jobs_waiting_.pop_front();
            }
            job();
        }
    }

    static void compress(Chunk& chunk) {
        int queued = kQueued;
        // Claims the chunk; a second caller finds it no longer queued and leaves. A job can also
        // outlive its chunk's round, when the adding thread compressed the chunk and used it
        // again. It then finds it filling and leaves, or queued anew and does the work early.
        // Chunks are kept in free_ until the spool ends, so the pointer stays good.
        if (!chunk.state.compare_exchange_strong(queued, kTaken, std::memory_order_acq_rel)) return;
        chunk.out.clear();
        DeflateStream stream(chunk.out, kRowsLevel);
        const std::string_view xml = chunk.xml;
        std::size_t at = 0;
        // Room for the 10 digits of the largest 32-bit number.
        char number[12];
        for (const auto& [where, value] : chunk.holes) {
            // Copies up to the hole, then puts the number in: <row r=""> with a hole at 8 and the
            // value 7 goes out as <row r="7">.
            stream.add(xml.substr(at, where - at));
            stream.add(std::string_view(number, std::to_chars(number, number + sizeof number, value).ptr));
            at = where;
        }
        stream.add(xml.substr(at));
        // Not the end of the deflate data: further chunks and the tail from spliceRows follow, and
        // only the tail carries the final block.
        stream.end(false);
        chunk.size = stream.size();
        chunk.crc = stream.crc();
        chunk.state.store(kDone, std::memory_order_release);
    }
    // The chunks done at the front, into their sheets' files.
    void drain() {
        // Stops at the first chunk not yet done, even if later ones are, so the file receives the
        // rows in order.
        while (!pending_.empty() && pending_.front()->state.load(std::memory_order_acquire) == kDone) {
            Chunk& c = *pending_.front();
            Spooled& s = *c.sheet;
            if (s.file == nullptr || std::fwrite(c.out.data(), 1, c.out.size(), s.file) != c.out.size())
                s.failed = true;
            // Gives the checksum of the joined XML from those of its two parts and the length of
            // the second, without reading the data again.
            s.crc = crc32_combine(s.crc, c.crc, static_cast<z_off_t>(c.size));
            s.size += c.size;
            s.compressed += c.out.size();
            c.xml.clear();
            c.holes.clear();
            free_.push_back(std::move(pending_.front()));
            pending_.pop_front();
        }
    }

    unsigned jobs_;
    std::size_t limit_;
    std::unique_ptr<Chunk> filling_;
    std::deque<std::unique_ptr<Chunk>> pending_;  // in order, each queued, taken or done
    std::vector<std::unique_ptr<Chunk>> free_;
    // Guards jobs_waiting_ and stopping_ only. filling_, pending_ and free_ belong to the thread
    // that adds the rows.
    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_waiting_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

XlsxWriter::XlsxWriter(const std::string& path, std::vector<std::string> header, std::vector<bool> numeric,
                       std::vector<bool> coloured, unsigned jobs)
    : header_(std::move(header)), path_(path), spool_(std::make_unique<RowSpool>(jobs)) {
    records_.numeric = std::move(numeric);
    records_.coloured = std::move(coloured);
    // Column letters are made once (0 is A, 26 is AA) and then only read, so the threads in
    // appendRow can share them.
    for (std::size_t c = 0; c < header_.size(); ++c) {
        char name[LXW_MAX_COL_NAME_LENGTH];
        lxw_col_to_name(name, lxw_col_t(c), LXW_FALSE);
        columnNames_.emplace_back(name);
    }
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.use_zip64 = LXW_TRUE;
    book_ = workbook_new_opt(path.c_str(), &options);
    // A book that cannot be created is not reported here: addRows and addRecord then do nothing,
    // and close() returns the error.
    if (!book_) return;
    headerFormat_ = workbook_add_format(book_);
    format_set_bold(headerFormat_);
    format_set_bg_color(headerFormat_, 0xE8E8E8);
    startSheet();
    // The header's style comes first, as when its row is written before the next.
    lxw_format_get_xf_index(headerFormat_);
}

XlsxWriter::~XlsxWriter() {
    // Goes first: this waits for the threads, and the chunks point to entries of spooled_.
    spool_.reset();
    if (book_) {
        // Closed without close(): write nothing the caller did not ask for.
        lxw_workbook_free(book_);
    }
}

void XlsxWriter::startSheet() {
    std::string name = sheets_ == 0 ? "assessed" : "assessed " + std::to_string(sheets_ + 1);
    sheet_ = workbook_add_worksheet(book_, name.c_str());
    ++sheets_;
    // Starts the widths anew, so finishSheet must already have used those of the sheet before.
    writeHeader(sheet_, header_, records_);
    row_ = 1;
    auto spooled = std::make_unique<Spooled>();
    spooled->sheet = sheet_;
    // The library numbers the parts from 1 in the order the sheets are added; spliceRows finds the
    // entry by this name.
    spooled->part = "xl/worksheets/sheet" + std::to_string(sheets_) + ".xml";
    spooled_.push_back(std::move(spooled));
}

void XlsxWriter::writeHeader(lxw_worksheet* sheet, const std::vector<std::string>& header, Layout& layout) {
    worksheet_freeze_panes(sheet, 1, 0);
    layout.widths.assign(header.size(), kMinWidth);
    for (std::size_t c = 0; c < header.size(); ++c) {
        worksheet_write_string(sheet, 0, lxw_col_t(c), validUtf8(header[c]).c_str(), headerFormat_);
        // Bold, and the autofilter's button beside it.
        layout.widths[c] = std::max(layout.widths[c], textWidth(header[c]) * 1.1 + 3);
    }
}

// One format for each pattern, shared by all its cells; the book owns it.
lxw_format* XlsxWriter::numberFormat(const std::string& pattern) {
    auto it = numberFormats_.find(pattern);
    if (it != numberFormats_.end()) return it->second;
    lxw_format* f = workbook_add_format(book_);
    format_set_num_format(f, pattern.c_str());
    return numberFormats_[pattern] = f;
}

lxw_format* XlsxWriter::verdictFormat(const std::string& verdict) {
    lxw_format*& f = verdictFormats_[verdict];
    if (!f) {
        f = workbook_add_format(book_);
        format_set_bg_color(f, verdictFill(verdict));
    }
    return f;
}

// The way of addRecord, through the library. It decides each cell by cellOf as appendRow does, so
// both ways give the same kinds of cell. A column without a flag in the layout counts as not set.
void XlsxWriter::writeRow(lxw_worksheet* sheet, std::uint32_t row, std::span<const std::string> fields,
                          Layout& layout) {
    for (std::size_t c = 0; c < fields.size(); ++c) {
        const std::string& text = fields[c];
        if (!text.empty() && c < layout.widths.size())
            layout.widths[c] = std::max(layout.widths[c], textWidth(text) + 1.5);
        const Cell cell = cellOf(text, c < layout.coloured.size() && layout.coloured[c],
                                 c < layout.numeric.size() && layout.numeric[c],
                                 c < layout.probability.size() && layout.probability[c]);
        const lxw_col_t col = lxw_col_t(c);
        switch (cell.kind) {
            case Cell::Kind::none: break;
            case Cell::Kind::verdict:
                worksheet_write_string(sheet, row, col, validUtf8(text).c_str(), verdictFormat(text));
                break;
            case Cell::Kind::number:
                worksheet_write_number(sheet, row, col, cell.value, numberFormat(cell.pattern));
                break;
            case Cell::Kind::text: worksheet_write_string(sheet, row, col, validUtf8(text).c_str(), nullptr); break;
        }
    }
}

// Reads only the flags of records_ and the column names, none of which addRows changes, so workers
// can make rows while others are being added. Each thread needs a SheetRows of its own.
void XlsxWriter::appendRow(SheetRows& rows, std::span<const std::string> fields) const {
    appendRow(records_, rows, fields);
}

void XlsxWriter::appendRow(const Layout& layout, SheetRows& rows, std::span<const std::string> fields) const {
    const auto index = static_cast<std::uint32_t>(rows.records.size());
    // Notes where this record's holes, XML and widths begin; its end is where the next record
    // begins, or the end of the arrays for the last.
    SheetRows::Record record{static_cast<std::uint32_t>(rows.holes.size()), static_cast<std::uint32_t>(rows.xml.size()),
                             0, static_cast<std::uint32_t>(rows.widths.size())};
    for (const std::string& text : fields) rows.widths.push_back(static_cast<std::uint32_t>(characters(text)));
    std::string& xml = rows.xml;
    // A hole takes no room in the XML, it only marks where a number goes in. The row is kept as
    // the record's index in this block, since its place in the sheet is not known yet.
    auto row = [&] { rows.holes.push_back({static_cast<std::uint32_t>(xml.size()), index, false}); };
    auto style = [&](std::size_t c, SheetRows::Format format) {
        // A column tends to repeat its format, so the one used last is tried before the search.
        // UINT32_MAX marks a column without one and fails the range test.
        if (rows.lastFormat.size() <= c) rows.lastFormat.resize(c + 1, UINT32_MAX);
        std::uint32_t& last = rows.lastFormat[c];
        if (last >= rows.formats.size() || !(rows.formats[last] == format)) {
            const auto found = std::find(rows.formats.begin(), rows.formats.end(), format);
            // Taken before push_back, which may move the array; for a new format this is the index
            // it is about to get.
            last = static_cast<std::uint32_t>(found - rows.formats.begin());
            if (found == rows.formats.end()) rows.formats.push_back(std::move(format));
        }
        rows.holes.push_back({static_cast<std::uint32_t>(xml.size()), last, true});
    };
    thread_local std::string escaped;
    bool open = false;
    for (std::size_t c = 0; c < fields.size(); ++c) {
        const std::string& text = fields[c];
        const Cell cell = cellOf(text, c < layout.coloured.size() && layout.coloured[c],
                                 c < layout.numeric.size() && layout.numeric[c],
                                 c < layout.probability.size() && layout.probability[c]);
        if (cell.kind == Cell::Kind::none) continue;
        std::string utf8;
        if (cell.kind != Cell::Kind::number) {
            utf8 = validUtf8(text);
            // Too long a text is refused, though counted in the sheet's dimension.
            if (characters(utf8) > kMaxText) {
                record.columns = static_cast<std::uint32_t>(c + 1);
                continue;
            }
        }
        // The row element is opened at the first cell. A record without cells writes no XML but
        // still counts as a record, so it leaves an empty row in the sheet.
        if (!open) {
            xml += "<row r=\"";
            row();
            xml += "\">";
            open = true;
        }
        record.columns = static_cast<std::uint32_t>(c + 1);
        xml += "<c r=\"";
        if (c < columnNames_.size()) {
            xml += columnNames_[c];
        } else {
            char name[LXW_MAX_COL_NAME_LENGTH];
            lxw_col_to_name(name, lxw_col_t(c), LXW_FALSE);
            xml += name;
        }
        row();
        if (cell.kind == Cell::Kind::number) {
            xml += "\" s=\"";
            style(c, {false, cell.pattern});
            xml += "\"><v>";
            appendNumber(xml, cell.value);
            xml += "</v></c>";
            continue;
        }
        if (cell.kind == Cell::Kind::verdict) {
            xml += "\" s=\"";
            style(c, {true, text});
        }
        escaped.clear();
        appendEscaped(escaped, utf8);
        // Without xml:space a reader may drop blanks at the edges of the text.
        const bool preserve = !escaped.empty() && (isSpace(escaped.front()) || isSpace(escaped.back()));
        xml += preserve ? "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">" : "\" t=\"inlineStr\"><is><t>";
        xml += escaped;
        xml += "</t></is></c>";
    }
    if (open) xml += "</row>";
    rows.records.push_back(record);
}

// Entry i is the style index for rows.formats[i], as the style holes look it up. It may add
// formats to the book, so it belongs on the adding thread and not on the workers.
std::vector<std::uint32_t> XlsxWriter::stylesOf(const SheetRows& rows) {
    // The formats in the order the rows first use them: made, and their styles numbered, in that order.
    std::vector<std::uint32_t> styles;
    for (const SheetRows::Format& f : rows.formats)
        styles.push_back(static_cast<std::uint32_t>(
            lxw_format_get_xf_index(f.verdict ? verdictFormat(f.key) : numberFormat(f.key))));
    return styles;
}

void XlsxWriter::addRows(const SheetRows& rows) {
    if (!book_) return;
    const std::vector<std::uint32_t> styles = stylesOf(rows);
    for (std::size_t first = 0; first < rows.records.size();) {
        if (row_ == kMaxRows) {
            finishSheet(sheet_, row_, records_);
            startSheet();
        }
        // Takes what still fits. With row_ at 1048570 and 10 records, 6 fill this sheet and 4
        // begin the next at row 1. The style indices hold for the whole book and carry over.
        const std::size_t end = std::min(rows.records.size(), first + (kMaxRows - row_));
        addRowsTo(*spooled_.back(), records_, rows, styles, first, end, row_);
        row_ += static_cast<std::uint32_t>(end - first);
        first = end;
    }
}

// Records [first, end) of the rows, the first in row `row` of the sheet.
void XlsxWriter::addRowsTo(Spooled& sheet, Layout& layout, const SheetRows& rows,
                           const std::vector<std::uint32_t>& styles, std::size_t first, std::size_t end,
                           std::uint32_t row) {
    // Needs at least one record in the range.
    const SheetRows::Record& from = rows.records[first];
    const std::size_t holeEnd = end < rows.records.size() ? rows.records[end].hole : rows.holes.size();
    const std::size_t xmlEnd = end < rows.records.size() ? rows.records[end].at : rows.xml.size();
    RowSpool::Chunk& chunk = spool_->filling(sheet);
    // May wrap below zero, and adding hole.at wraps it back: with 100 bytes in the chunk and
    // from.at 300, a hole at 310 lands at 110.
    const std::size_t shift = chunk.xml.size() - from.at;
    chunk.xml.append(rows.xml, from.at, xmlEnd - from.at);
    for (std::size_t h = from.hole; h < holeEnd; ++h) {
        const SheetRows::Hole& hole = rows.holes[h];
        // The XML counts rows from 1, so the first record under the header, at row 1 here, gets
        // number 2.
        const std::uint32_t number = hole.style ? styles[hole.value] : row + (hole.value - std::uint32_t(first)) + 1;
        chunk.holes.emplace_back(static_cast<std::uint32_t>(hole.at + shift), number);
    }
    for (std::size_t i = first; i < end; ++i) {
        const SheetRows::Record& r = rows.records[i];
        if (r.columns > 0) countInDimension(sheet.sheet, lxw_row_t(row + (i - first)), lxw_col_t(r.columns - 1));
        const std::size_t widthsEnd = i + 1 < rows.records.size() ? rows.records[i + 1].widths : rows.widths.size();
        // Widths are merged here, on the adding thread; the workers only counted characters.
        // Fields beyond the header's columns have no width to widen.
        for (std::size_t c = 0; r.widths + c < widthsEnd && c < layout.widths.size(); ++c)
            if (const std::uint32_t n = rows.widths[r.widths + c]; n > 0)
                layout.widths[c] = std::max(layout.widths[c], static_cast<double>(n) + 1.5);
    }
    // Comes last: once submitted, the chunk may be in another thread's hands and takes no more XML
    // or holes.
    spool_->submit(true);
}

void XlsxWriter::finishSheet(lxw_worksheet* sheet, std::uint32_t rows, const Layout& layout) {
    const std::size_t columns = layout.widths.size();
    // Also keeps columns - 1 below from wrapping.
    if (columns == 0) return;
    for (std::size_t c = 0; c < columns; ++c)
        worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), std::min(layout.widths[c], kMaxWidth), nullptr);
    // rows counts the header, so the last row is rows - 1; with a header alone the filter still
    // spans one empty row.
    worksheet_autofilter(sheet, 0, 0, rows > 1 ? rows - 1 : 1, lxw_col_t(columns - 1));
}

// To be set before the first row is made, as appendRow reads these flags on the workers.
void XlsxWriter::setProbabilityColumns(std::vector<bool> probability) { records_.probability = std::move(probability); }

// The spooled rows are put in after all that the library wrote for a sheet, so on one sheet the
// rows added here must come before those of addRows.
void XlsxWriter::addRecord(std::span<const std::string> fields) {
    if (!book_) return;
    if (row_ == kMaxRows) {
        finishSheet(sheet_, row_, records_);
        startSheet();
    }
    writeRow(sheet_, row_++, fields, records_);
}

bool XlsxWriter::close(const DigCollector& dig, std::string& error) {
    if (!book_) {
        error = "cannot create the workbook";
        return false;
    }
    finishSheet(sheet_, row_, records_);
    const std::vector<std::string> digHeader = digListHeader(dig.context());
    Layout layout;
    layout.numeric = digListNumbers(dig.context());
    layout.numeric.resize(digHeader.size());
    layout.coloured.assign(digHeader.size(), false);
    const std::size_t action = digActionColumn(dig.context());
    // An index beyond the header means that there is no action column to colour.
    if (action < digHeader.size()) layout.coloured[action] = true;
    layout.probability.assign(digHeader.size(), false);
    for (std::size_t c = 0; c < digHeader.size(); ++c) layout.probability[c] = isProbabilityColumn(digHeader[c]);
    std::vector<std::vector<std::string>> lines;
    forEachDigLine(dig, [&](DigLine&& line) {
        // The header takes one row, so 1048575 lines fit; later ones are dropped, as this sheet is
        // not continued on another.
        if (lines.size() + 1 < kMaxRows) lines.push_back(std::move(line.cells));
    });
    writeSheet("dig list", digHeader, layout, lines);
    return closeBook(error);
}

bool XlsxWriter::close(const char* sheet, const std::vector<std::vector<std::string>>& rows, std::string& error) {
    if (!book_) {
        error = "cannot create the workbook";
        return false;
    }
    finishSheet(sheet_, row_, records_);
    // Takes the flags of the records' columns but not their widths, which writeHeader starts anew
    // for this sheet.
    Layout layout;
    layout.numeric = records_.numeric;
    layout.coloured = records_.coloured;
    layout.probability = records_.probability;
    const std::size_t kept = std::min<std::size_t>(rows.size(), kMaxRows - 1);
    writeSheet(sheet, header_, layout, std::span(rows).first(kept));
    return closeBook(error);
}

// A further sheet: its header, then its rows made a block at a time on many
// threads and added in order.
void XlsxWriter::writeSheet(const char* name, const std::vector<std::string>& header, Layout& layout,
                            std::span<const std::vector<std::string>> lines) {
    lxw_worksheet* sheet = workbook_add_worksheet(book_, name);
    writeHeader(sheet, header, layout);
    auto spooled = std::make_unique<Spooled>();
    spooled->sheet = sheet;
    // sheets_ counts the records' sheets only and is not raised here, so the number is right for a
    // single further sheet, added after all the others.
    spooled->part = "xl/worksheets/sheet" + std::to_string(sheets_ + 1) + ".xml";
    constexpr std::size_t kBlock = 1024;
    // Two blocks for each job: with 4 jobs a round makes 8 blocks of 1024 lines, 8192 in all,
    // which bounds the XML held at a time.
    std::vector<SheetRows> blocks(2 * spool_->jobs());
    std::uint32_t row = 1;
    for (std::size_t start = 0; start < lines.size(); start += blocks.size() * kBlock) {
        spool_->eachOnThreads(blocks.size(), [&](std::size_t b) {
            // Cleared even when no lines are left for this block; otherwise the last round would
            // add the rows of the round before again.
            blocks[b].clear();
            const std::size_t from = std::min(lines.size(), start + b * kBlock);
            for (std::size_t i = from; i < std::min(lines.size(), from + kBlock); ++i)
                appendRow(layout, blocks[b], lines[i]);
        });
        for (const SheetRows& block : blocks) {
            if (block.records.empty()) continue;
            // Done on this thread and in block order, which fixes both the row numbers and the
            // order in which styles are made.
            addRowsTo(*spooled, layout, block, stylesOf(block), 0, block.records.size(), row);
            row += static_cast<std::uint32_t>(block.records.size());
        }
    }
    finishSheet(sheet, row, layout);
    spooled_.push_back(std::move(spooled));
}

bool XlsxWriter::closeBook(std::string& error) {
    // Must precede spliceRows, which needs every chunk in its file and the final sizes and
    // checksums.
    spool_->finish();
    lxw_error result = workbook_close(book_);
    // The library frees the book whether or not the close succeeded, so the destructor must not
    // free it again.
    book_ = nullptr;
    if (result != LXW_NO_ERROR) {
        error = lxw_strerror(result);
        return false;
    }
    return spliceRows(error);
}

// The sheets' entries in the package the library wrote, with the rows that
// went apart put before the end of their sheet data; every other entry as
// the library compressed it.
bool XlsxWriter::spliceRows(std::string& error) {
    bool any = false;
    for (const auto& s : spooled_) {
        any = any || s->size > 0;
        // The flush brings out write errors still held in the buffer before the file is read back.
        if (s->failed || s->file == nullptr || std::fflush(s->file) != 0) {
            error = "cannot write the temporary file of the rows";
            return false;
        }
    }
    // No rows were spooled, so the library's package already stands complete.
    if (!any) return true;
    // Read whole into memory, since the same path is opened for writing below and that empties the
    // file. The spooled rows are not in it yet.
    std::string package;
    if (std::FILE* in = std::fopen(path_.c_str(), "rb")) {
        char buffer[1 << 16];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) package.append(buffer, n);
        std::fclose(in);
    }
    std::vector<ZipEntry> entries;
    if (!readZipEntries(package, entries, error)) {
        error = "cannot read the workbook back: " + error;
        return false;
    }
    std::FILE* out = std::fopen(path_.c_str(), "wb");
    if (out == nullptr) {
        error = std::string("cannot write: ") + std::strerror(errno);
        return false;
    }
    ZipWriter zip(out);
    bool written = true;
    for (const ZipEntry& entry : entries) {
        const auto sheet = std::find_if(spooled_.begin(), spooled_.end(), [&](const auto& s) { return s->part == entry.name; });
        if (sheet == spooled_.end() || (*sheet)->size == 0) {
            written = written && zip.add(entry, [&](std::FILE* f) {
                return std::fwrite(package.data() + entry.data, 1, entry.compressed, f) == entry.compressed;
            });
            continue;
        }
        const Spooled& rows = **sheet;
        std::string xml;
        const std::string end = "</sheetData>";
        std::size_t at;
        // The first match is the real end tag: a "<" within a cell's text is written as an entity.
        if (!inflateEntry(package, entry, xml) || (at = xml.find(end)) == std::string::npos) {
            error = "cannot read the workbook back: " + entry.name;
            written = false;
            break;
        }
        std::string head, tail;
        // The head is left open and the tail closes the stream, so that head, spooled chunks and
        // tail read as one deflate stream. The rows need not be compressed again.
        deflatePart(std::string_view(xml).substr(0, at), false, kRowsLevel, head);
        deflatePart(std::string_view(xml).substr(at), true, kRowsLevel, tail);
        ZipEntry replaced = entry;
        replaced.method = Z_DEFLATED;
        replaced.size = xml.size() + rows.size;
        replaced.compressed = head.size() + rows.compressed + tail.size();
        // Joined in the order of the bytes: head, rows, tail. crc32_combine needs the length of
        // the part that is added.
        uLong crc = crc32(0, reinterpret_cast<const Bytef*>(xml.data()), static_cast<uInt>(at));
        crc = crc32_combine(crc, rows.crc, static_cast<z_off_t>(rows.size));
        crc = crc32_combine(crc, crc32(0, reinterpret_cast<const Bytef*>(xml.data() + at), static_cast<uInt>(xml.size() - at)),
                            static_cast<z_off_t>(xml.size() - at));
        replaced.crc = static_cast<std::uint32_t>(crc);
        written = written && zip.add(replaced, [&](std::FILE* f) {
            if (std::fwrite(head.data(), 1, head.size(), f) != head.size()) return false;
            // The file stands at its end after the writing, and C also requires a repositioning
            // between writing and reading a stream.
            std::rewind(rows.file);
            char buffer[1 << 16];
            std::uint64_t copied = 0;
            for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, rows.file)) > 0; copied += n)
                if (std::fwrite(buffer, 1, n, f) != n) return false;
            // The entry already states its compressed size, so a temporary file that gives fewer
            // or more bytes counts as a failure.
            return copied == rows.compressed && std::fwrite(tail.data(), 1, tail.size(), f) == tail.size();
        });
    }
    written = written && zip.finish();
    // Closing flushes the last bytes, so its failure counts as a failed write. A message set in
    // the loop is kept; otherwise the system's error is given.
    if (std::fclose(out) != 0) written = false;
    if (!written && error.empty()) error = std::string("cannot write: ") + std::strerror(errno);
    return written;
}

}  // namespace pipeval::report
