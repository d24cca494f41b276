#pragma once
#include <functional>
#include <memory>
#include <optional>

#include "console/keyboard.h"
#include "platform/key_decoder.h"

namespace pipeval {

// What the terminal keyboard tells the rest of the terminal layer while it waits.
struct TerminalEvents {
    std::function<void()> interrupted;  // a signal broke the wait: handle resize / termination flags
    std::function<void()> lost;         // the terminal is gone (hang-up, read error)
    std::function<void()> bell;         // a typed character the code page cannot hold
    int wakeFd = -1;                    // readable when a signal asks the wait to end; drained by `interrupted`
};

// Keys from a terminal in raw mode (the terminal layer owns the mode): decodes
// the terminal's key sequences, with Shift, Ctrl and Alt, into PC keys.
class TerminalKeyboard : public Keyboard {
public:
    // Decodes by the terminfo entry of TERM and the Esc delay of ESCDELAY.
    TerminalKeyboard(int fd, TerminalEvents events);
    TerminalKeyboard(int fd, TerminalEvents events, KeyDecoder decoder);
    ~TerminalKeyboard() override;
    // Bytes typed before the keyboard took over, read first.
    void typeAhead(std::string_view bytes);
    bool keyWaiting() override;
    std::optional<Key> nextKey() override;
    void discardPending() override;
    // Takes in what the terminal has sent, without waiting and without handing
    // out a key. True when a break key (Ctrl+C, Ctrl+Break) is among the keys
    // queued, or the terminal is gone.
    bool breakKeyQueued();
    int fd() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Keys from redirected standard input: each byte is the key of that code;
// a line feed not right after a carriage return ends the line like one.
class StreamKeyboard : public Keyboard {
public:
    // `interrupted` is called when a signal breaks a wait for input;
    // `beforeWait` just before a read that would wait (none is ready).
    explicit StreamKeyboard(int fd, std::function<void()> interrupted = {},
                            std::function<void()> beforeWait = {});
    ~StreamKeyboard() override;
    bool keyWaiting() override;
    std::optional<Key> nextKey() override;
    void discardPending() override;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace pipeval
