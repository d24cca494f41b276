#pragma once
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

private:
    void append(char c) {
        buffer_[used_++] = c;
        if (used_ >= kBufferLimit) flush();
    }

    Sink sink_;
    void append(std::string_view text);
    void typedRow(std::string_view text);

    // Room for one more piece past the limit: a run is at most a row (80)
    // and a glyph four bytes.
    char buffer_[kBufferLimit + 128];
    std::size_t used_ = 0;
};

}  // namespace pipeval
