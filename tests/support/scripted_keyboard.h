#pragma once
#include <deque>
#include <string_view>

#include "console/keyboard.h"

namespace pipeval {

// A keyboard that plays back a fixed list of keys; it ends when the list runs out.
// `waitingLimit` models how many keys the user has typed ahead: keyWaiting() is
// true only while keys remain in the current burst (see endBurst()).
class ScriptedKeyboard : public Keyboard {
public:
    ScriptedKeyboard() = default;
    explicit ScriptedKeyboard(std::string_view typed) { type(typed); }

    // Types each byte of `text` as its character key, all in one burst.
    ScriptedKeyboard& type(std::string_view text) {
        for (unsigned char c : text) press(Key::character(c));
        return *this;
    }
    // Types each byte of `text` as its character key, one at a time: each in a
    // burst of its own, as a user types who waits for the echo.
    ScriptedKeyboard& typeEach(std::string_view text) {
        for (unsigned char c : text) press(Key::character(c)).endBurst();
        return *this;
    }
    ScriptedKeyboard& press(Key k) {
        keys_.push_back({k, burst_});
        return *this;
    }
    // Keys pressed after this call arrive later: the editor sees no key waiting
    // between the last key of this burst and the first of the next.
    ScriptedKeyboard& endBurst() {
        ++burst_;
        return *this;
    }

    bool keyWaiting() override { return !keys_.empty() && keys_.front().burst == currentBurst_; }
    std::optional<Key> nextKey() override {
        if (keys_.empty()) return std::nullopt;
        auto k = keys_.front();
        keys_.pop_front();
        currentBurst_ = k.burst;
        ++keysRead_;
        return k.key;
    }
    void discardPending() override {
        while (keyWaiting()) keys_.pop_front();
        ++discards_;
    }

    std::size_t remaining() const { return keys_.size(); }
    int keysRead() const { return keysRead_; }
    int discards() const { return discards_; }

private:
    struct Entry {
        Key key;
        int burst;
    };
    std::deque<Entry> keys_;
    int burst_ = 0;
    int currentBurst_ = 0;
    int keysRead_ = 0;
    int discards_ = 0;
};

}  // namespace pipeval
