#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "console/console.h"

namespace pipeval {

// The console as plain text, for a standard output that is no terminal (or a
// terminal that cannot be driven): never an escape sequence. Each character as
// it is put (codes 32-126 as themselves, the others as the UTF-8 of their
// glyph), a line end as "\n", a clear screen as "\f", a typed line as its text
// broken into the rows the screen shows it on.
// Buffered: the text goes to the sink when flushed or when the buffer is full.
// An ending signal's handler may send what is buffered (`unflushed`) at any
// moment: a flush holds the ending signals back until the sink has taken the
// text and the buffer is empty again, and a piece counts as buffered once
// it is whole in the buffer.
class Transcript : public ConsoleObserver {
public:
    using Sink = std::function<void(std::string_view)>;
    static constexpr std::size_t kBufferLimit = 64 * 1024;

    explicit Transcript(Sink sink) : sink_(std::move(sink)) {}

    void characterPut(std::uint8_t code) override;
    void textPut(std::string_view text) override;
    void lineEnded() override { append('\n'); }
    void screenCleared() override { append('\f'); }
    void lineTyped(std::string_view text, int startColumn) override;

    void flush();
    // Async-signal-safe: the text buffered and not yet handed to the sink.
    std::string_view unflushed() const {
        return std::string_view(buffer_, used_.load(std::memory_order_relaxed));
    }

private:
    void append(char c) {
        std::size_t used = used_.load(std::memory_order_relaxed);
        buffer_[used] = c;
        grow(used + 1);
    }
    void grow(std::size_t used) {
        std::atomic_signal_fence(std::memory_order_release);  // the bytes before the count
        used_.store(used, std::memory_order_relaxed);
        if (used >= kBufferLimit) flush();
    }

    Sink sink_;
    void append(std::string_view text);
    void typedRow(std::string_view text);

    // Room for one more piece past the limit: a run is at most a row (80)
    // and a glyph four bytes.
    char buffer_[kBufferLimit + 128];
    std::atomic<std::size_t> used_ = 0;
};

}  // namespace pipeval
