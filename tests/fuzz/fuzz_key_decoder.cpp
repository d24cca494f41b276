// The terminal's key decoder on any bytes a terminal (or a person pasting
// into it) could send, with time passing between them.
//
// Input bytes: any bytes, where 0xF7 t lets t milliseconds pass (the byte
// 0xF7 itself is 0xF7 0x00). Checks: every result is a key of the PC keyboard
// (a character code, or a special key without one) or a bell; nothing is held
// back once the Esc delay has passed; and after everything, plain text typed
// in ground state still comes through as its own keys.
#include <cstdint>
#include <string>
#include <variant>

#include "fuzz/fuzz_check.h"
#include "platform/key_decoder.h"

namespace {

using namespace pipeval;

const std::vector<KeySequence>& xtermSequences() {
    static const std::vector<KeySequence> sequences = terminfoKeySequences("xterm-256color");
    return sequences;
}

void checkResult(const DecodedInput& item) {
    if (std::holds_alternative<pipeval::Bell>(item)) return;
    const Key& key = std::get<Key>(item);
    if (key.special != SpecialKey::none) {
        FUZZ_CHECK(key.special <= SpecialKey::printScreen, "special key %d", static_cast<int>(key.special));
        FUZZ_CHECK(key.code == 0, "special key %d with code %d", static_cast<int>(key.special), key.code);
    }
}

void drain(KeyDecoder& decoder, std::int64_t now) {
    for (int i = 0; i < 100000; ++i) {
        auto item = decoder.poll(now);
        if (!item) return;
        checkResult(*item);
    }
    FUZZ_CHECK(false, "the decoder never runs dry");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    KeyDecoder decoder(xtermSequences());
    std::int64_t now = 1000;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0xF7 && i + 1 < size) {
            ++i;
            if (data[i] == 0) decoder.push(0xF7, now);
            else now += data[i];
        } else {
            decoder.push(data[i], now);
        }
        drain(decoder, now);
    }
    // Once the delay has run out nothing is left waiting.
    now += 10 * kDefaultEscDelayMs + 1000;
    drain(decoder, now);
    FUZZ_CHECK(!decoder.deadline().has_value(), "bytes still held back after the delay");

    // Plain text after it all: its own keys, in order.
    decoder.push(std::string_view("\r7x"), now);
    std::string keys;
    while (auto item = decoder.poll(now + 1000)) {
        if (auto* key = std::get_if<Key>(&*item); key && key->isCharacter()) keys.push_back(static_cast<char>(key->code));
    }
    FUZZ_CHECK(keys.size() >= 3 && keys.substr(keys.size() - 3) == "\r7x", "plain text after the input came as '%s'",
               keys.c_str());
    return 0;
}
