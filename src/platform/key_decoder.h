#pragma once
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "console/key.h"

namespace pipeval {

// One key sequence a terminal sends, as its terminfo entry describes it.
// `overridesBuiltIn` is true for capabilities whose meaning is fixed by name
// (kcuu1, kLFT5, kf7, ...): they win over the built-in conventions. The
// numbered function keys above kf12 mean different keys on different
// terminals, so they are consulted only for sequences the built-in
// conventions do not know.
struct KeySequence {
    std::string bytes;
    Key key;
    bool overridesBuiltIn = true;
};

// The key sequences of the terminfo entry `term` (empty when there is no such
// entry). Leaves the current curses terminal as it was.
std::vector<KeySequence> terminfoKeySequences(const char* term);

// How long a lone Esc waits for a following byte: ESCDELAY (milliseconds) from
// the environment when it is a sensible number, otherwise 25.
int escDelayFromEnvironment();

inline constexpr int kDefaultEscDelayMs = 25;

// Something the decoder produced: a key, or a bell for typed input that cannot
// become a key (a character outside the code page, broken UTF-8).
struct Bell {
    bool operator==(const Bell&) const = default;
};
using DecodedInput = std::variant<Key, Bell>;

// Turns the bytes a terminal sends into PC keys. A pure push parser: the caller
// pushes bytes with the current time and polls for results; time only matters
// for telling a lone Esc (or an incomplete sequence) from the start of a key
// sequence, so tests drive it with made-up times.
//
//   "\x1b[1;5D"         -> Ctrl+Left          "\x1b" then 25 ms -> Esc
//   "\x1bx" (in time)   -> 'x' with Alt       "\xc3\xa9"        -> 130 (e acute)
//   "\x7f"              -> Backspace (8)      "\x1b[99~"        -> nothing
class KeyDecoder {
public:
    explicit KeyDecoder(std::vector<KeySequence> sequences = {}, int escDelayMs = kDefaultEscDelayMs);

    void push(std::uint8_t byte, std::int64_t nowMs);
    void push(std::string_view bytes, std::int64_t nowMs);
    // The next decoded key or bell, resolving a pending sequence whose delay
    // has run out by `nowMs`.
    std::optional<DecodedInput> poll(std::int64_t nowMs);
    // When the bytes held back (a lone Esc, an incomplete sequence) will be
    // resolved by the delay; empty when nothing is held back.
    std::optional<std::int64_t> deadline() const;
    // Forgets held-back bytes and undelivered results.
    void reset();

private:
    enum class State { ground, escape, csi, linuxFunction, ss3, utf8, mouse };

    void expire(std::int64_t nowMs);
    void feed(std::uint8_t byte);
    void feedGround(std::uint8_t byte);
    void feedEscape(std::uint8_t byte);
    void feedCsi(std::uint8_t byte);
    void feedLinuxFunction(std::uint8_t byte);
    void feedSs3(std::uint8_t byte);
    void feedUtf8(std::uint8_t byte);
    void feedMouse();
    void abortSequence(std::uint8_t byte);
    void finishSequence();
    void startUtf8(std::uint8_t lead, bool alt);
    void emit(Key key);
    void emitControl(std::uint8_t byte, bool alt);
    std::optional<Key> lookUp(const std::map<std::string, Key>& table) const;
    void toGround();

    std::map<std::string, Key> entryKeys_;    // terminfo, by name
    std::map<std::string, Key> fallbackKeys_;  // terminfo, numbered function keys
    std::map<std::uint8_t, Key> singleByteKeys_;
    int escDelayMs_;

    State state_ = State::ground;
    std::string sequence_;  // the escape sequence so far, from its ESC
    bool altPrefix_ = false;  // an extra ESC before the sequence: Alt held
    bool sequenceTooLong_ = false;
    char32_t utf8Value_ = 0;
    int utf8Needed_ = 0;
    int utf8Length_ = 0;
    bool utf8Alt_ = false;
    int mouseBytesLeft_ = 0;
    std::int64_t lastByteMs_ = 0;
    std::deque<DecodedInput> output_;
};

}  // namespace pipeval
