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
// glyph), a line end as "\n", a clear screen as "\f", a typed line as its text.
// Buffered: the text goes to the sink when flushed or when the buffer is full.
class Transcript : public ConsoleObserver {
public:
    using Sink = std::function<void(std::string_view)>;
    static constexpr std::size_t kBufferLimit = 64 * 1024;

    explicit Transcript(Sink sink) : sink_(std::move(sink)) { buffer_.reserve(kBufferLimit); }

    void characterPut(std::uint8_t code) override;
    void textPut(std::string_view text) override;
    void lineEnded() override { append('\n'); }
    void screenCleared() override { append('\f'); }
    void lineTyped(std::string_view text) override;

    void flush();

private:
    void append(char c) {
        buffer_.push_back(c);
        if (buffer_.size() >= kBufferLimit) flush();
    }

    Sink sink_;
    std::string buffer_;
};

}  // namespace pipeval
