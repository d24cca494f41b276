#include "platform/key_decoder.h"

#include <cstdlib>
#include <string>
#include <utility>

#include "platform/codepage.h"

namespace pipeval {

namespace {

constexpr std::uint8_t kEsc = 0x1b;
constexpr std::uint8_t kDel = 0x7f;
constexpr std::uint8_t kBackspace = 8;
// Longer escape sequences are not keys; they are swallowed up to their end.
constexpr std::size_t kMaxSequenceLength = 48;
// An X10 mouse report is "ESC [ M" and three raw bytes.
constexpr int kMouseReportBytes = 3;

bool isControl(std::uint8_t b) { return b < 0x20 || b == kDel; }
bool isFinalByte(std::uint8_t b) { return b >= 0x40 && b <= 0x7e; }

struct Modifiers {
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
};

// The xterm modifier parameter: 1 + (Shift 1 | Alt 2 | Ctrl 4 | Meta 8).
// Meta counts as Alt; Caps Lock and Num Lock bits (kitty) are ignored.
Modifiers modifiersOf(int parameter) {
    if (parameter < 2) return {};
    int bits = (parameter - 1) & 15;
    return {(bits & 1) != 0, (bits & 4) != 0, (bits & (2 | 8)) != 0};
}

Modifiers operator|(Modifiers a, Modifiers b) {
    return {a.shift || b.shift, a.ctrl || b.ctrl, a.alt || b.alt};
}

Key special(SpecialKey s, Modifiers m = {}) { return Key::of(s, m.shift, m.ctrl, m.alt); }

SpecialKey functionKey(int n) {
    return static_cast<SpecialKey>(static_cast<int>(SpecialKey::f1) + n - 1);
}

Key withAlt(Key k, bool alt) {
    k.alt = k.alt || alt;
    return k;
}

// The numeric parameters of a control sequence: "1;5" -> {1, 5}. An empty
// parameter is 0. Sub-parameters after ':' are dropped. Empty when the text is
// not plain parameters (private markers such as '?' or '<', intermediates).
std::optional<std::vector<int>> parseParameters(std::string_view text) {
    std::vector<int> values;
    if (text.empty()) return values;
    values.push_back(0);
    bool inSubParameter = false;
    for (char c : text) {
        if (c == ';') {
            values.push_back(0);
            inSubParameter = false;
        } else if (c == ':') {
            inSubParameter = true;
        } else if (c >= '0' && c <= '9') {
            if (!inSubParameter && values.back() < 100000) values.back() = values.back() * 10 + (c - '0');
        } else {
            return std::nullopt;
        }
    }
    return values;
}

int parameterOr(const std::vector<int>& p, std::size_t i, int fallback) {
    return i < p.size() && p[i] != 0 ? p[i] : fallback;
}

// Letters that end cursor and F1-F4 sequences after CSI or SS3.
std::optional<SpecialKey> cursorOrPfKey(char final) {
    switch (final) {
        case 'A': return SpecialKey::up;
        case 'B': return SpecialKey::down;
        case 'C': return SpecialKey::right;
        case 'D': return SpecialKey::left;
        case 'H': return SpecialKey::home;
        case 'F': return SpecialKey::end;
        case 'P': return SpecialKey::f1;
        case 'Q': return SpecialKey::f2;
        case 'R': return SpecialKey::f3;
        case 'S': return SpecialKey::f4;
        default: return std::nullopt;
    }
}

// rxvt's lower-case arrow finals: after CSI with Shift, after SS3 with Ctrl.
std::optional<SpecialKey> rxvtArrow(char final) {
    switch (final) {
        case 'a': return SpecialKey::up;
        case 'b': return SpecialKey::down;
        case 'c': return SpecialKey::right;
        case 'd': return SpecialKey::left;
        default: return std::nullopt;
    }
}

// "CSI <n> ~": the vt220 editing keys and function keys. 7 and 8 are rxvt's
// Home and End; 25 to 34 are Shift+F3 to Shift+F10 on the Linux console and
// in rxvt (which send F11 and F12 for Shift+F1 and Shift+F2).
std::optional<Key> tildeKey(int n) {
    switch (n) {
        case 1: case 7: return special(SpecialKey::home);
        case 2: return special(SpecialKey::insert);
        case 3: return special(SpecialKey::del);
        case 4: case 8: return special(SpecialKey::end);
        case 5: return special(SpecialKey::pageUp);
        case 6: return special(SpecialKey::pageDown);
        case 11: case 12: case 13: case 14: case 15: return special(functionKey(n - 10));
        case 17: case 18: case 19: case 20: case 21: return special(functionKey(n - 11));
        case 23: case 24: return special(functionKey(n - 12));
        case 25: case 26: return special(functionKey(n - 22), {true, false, false});
        case 28: case 29: return special(functionKey(n - 23), {true, false, false});
        case 31: case 32: case 33: case 34: return special(functionKey(n - 24), {true, false, false});
        default: return std::nullopt;
    }
}

// What Ctrl makes of a character on the PC keyboard.
std::optional<std::uint8_t> controlCodeOf(char32_t c) {
    if (c >= 'a' && c <= 'z') return static_cast<std::uint8_t>(c - 'a' + 1);
    if (c >= 'A' && c <= 'Z') return static_cast<std::uint8_t>(c - 'A' + 1);
    switch (c) {
        case '@': case '2': case ' ': return 0;
        case '[': return 27;
        case '\\': return 28;
        case ']': return 29;
        case '^': case '6': return 30;
        case '_': case '-': return 31;
        default: return std::nullopt;
    }
}

// A character reported with its modifiers ("CSI 27;<m>;<c>~", "CSI <c>;<m>u"),
// which terminals send only when asked to; turned into the key the PC gives.
std::optional<Key> characterWithModifiers(int codePoint, Modifiers m) {
    if (codePoint <= 0) return std::nullopt;
    char32_t c = static_cast<char32_t>(codePoint);
    if (c == '\t' && m.shift) return special(SpecialKey::shiftTab, {false, m.ctrl, m.alt});
    if (c == '\t' || c == '\r' || c == kEsc) return withAlt(Key::character(static_cast<std::uint8_t>(c)), m.alt);
    if (c == kDel || c == kBackspace) return withAlt(Key::character(kBackspace), m.alt);
    if (m.ctrl) {
        auto code = controlCodeOf(c);
        if (!code) return std::nullopt;
        return withAlt(Key::character(*code), m.alt);
    }
    if (m.shift && c >= 'a' && c <= 'z') c = c - 'a' + 'A';
    auto code = codeOf(c);
    if (!code) return std::nullopt;
    return withAlt(Key::character(*code), m.alt);
}

// The body of "ESC [ <body>": parameters, then the final byte.
std::optional<Key> csiKey(std::string_view body) {
    char final = body.back();
    auto params = parseParameters(body.substr(0, body.size() - 1));
    if (!params) return std::nullopt;
    const auto& p = *params;
    if (auto s = cursorOrPfKey(final)) {
        if (p.size() > 2) return std::nullopt;
        // "CSI 1;5D"; a lone parameter is taken as the modifier ("CSI 5D").
        int modifier = p.size() == 2 ? parameterOr(p, 1, 1) : parameterOr(p, 0, 1);
        return special(*s, modifiersOf(modifier));
    }
    if (auto s = rxvtArrow(final)) {
        if (!p.empty()) return std::nullopt;
        return special(*s, {true, false, false});
    }
    switch (final) {
        case 'Z': {
            Modifiers m = modifiersOf(parameterOr(p, 1, 1));
            return special(SpecialKey::shiftTab, {false, m.ctrl, m.alt});
        }
        case 'u':
            return characterWithModifiers(parameterOr(p, 0, 0), modifiersOf(parameterOr(p, 1, 1)));
        case '~': case '^': case '$': case '@': {
            if (p.empty()) return std::nullopt;
            if (final == '~' && p[0] == 27 && p.size() == 3)
                return characterWithModifiers(p[2], modifiersOf(p[1]));
            if (p.size() > 2) return std::nullopt;
            auto key = tildeKey(p[0]);
            if (!key) return std::nullopt;
            Modifiers m = modifiersOf(parameterOr(p, 1, 1));
            if (final == '^') m.ctrl = true;  // rxvt's suffixes
            if (final == '$') m.shift = true;
            if (final == '@') m.ctrl = m.shift = true;
            key->shift = key->shift || m.shift;
            key->ctrl = m.ctrl;
            key->alt = m.alt;
            return key;
        }
        default:
            return std::nullopt;
    }
}

// The application keypad after SS3: p..y are 0..9, M is Enter.
std::optional<std::uint8_t> keypadCharacter(char final) {
    if (final >= 'p' && final <= 'y') return static_cast<std::uint8_t>('0' + (final - 'p'));
    switch (final) {
        case 'j': return '*';
        case 'k': return '+';
        case 'l': return ',';
        case 'm': return '-';
        case 'n': return '.';
        case 'o': return '/';
        case 'X': return '=';
        case 'M': return '\r';
        default: return std::nullopt;
    }
}

// The body of "ESC O <body>": an optional modifier ("ESC O 5 D", "ESC O 1;5 D"), the final byte.
std::optional<Key> ss3Key(std::string_view body) {
    char final = body.back();
    auto params = parseParameters(body.substr(0, body.size() - 1));
    if (!params || params->size() > 2) return std::nullopt;
    Modifiers m = params->empty() ? Modifiers{} : modifiersOf(params->back());
    if (auto s = cursorOrPfKey(final)) return special(*s, m);
    if (auto s = rxvtArrow(final)) return special(*s, Modifiers{false, true, false} | m);
    if (auto c = keypadCharacter(final)) return Key::character(*c);
    return std::nullopt;
}

// The Linux console's F1-F5: "ESC [ [ A" to "ESC [ [ E".
std::optional<Key> linuxFunctionKey(char final) {
    if (final >= 'A' && final <= 'E') return special(functionKey(final - 'A' + 1));
    return std::nullopt;
}

// The conventions built in: xterm and its descendants, the Linux console, rxvt.
std::optional<Key> builtInKey(std::string_view sequence) {
    if (sequence.size() < 3) return std::nullopt;
    std::string_view body = sequence.substr(2);
    if (sequence[1] == '[' && body.size() == 2 && body[0] == '[') return linuxFunctionKey(body[1]);
    if (sequence[1] == '[') return csiKey(body);
    if (sequence[1] == 'O') return ss3Key(body);
    return std::nullopt;
}

struct Utf8Lead {
    int continuationBytes;
    char32_t valueBits;
};

std::optional<Utf8Lead> utf8Lead(std::uint8_t b) {
    if (b >= 0xc2 && b <= 0xdf) return Utf8Lead{1, static_cast<char32_t>(b & 0x1f)};
    if (b >= 0xe0 && b <= 0xef) return Utf8Lead{2, static_cast<char32_t>(b & 0x0f)};
    if (b >= 0xf0 && b <= 0xf4) return Utf8Lead{3, static_cast<char32_t>(b & 0x07)};
    return std::nullopt;
}

bool isValidScalar(char32_t c, int length) {
    static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kSmallest[length]) return false;  // overlong
    if (c >= 0xd800 && c <= 0xdfff) return false;
    return c <= 0x10ffff;
}

}  // namespace

KeyDecoder::KeyDecoder(std::vector<KeySequence> sequences, int escDelayMs) : escDelayMs_(escDelayMs < 1 ? 1 : escDelayMs) {
    for (auto& s : sequences) {
        if (s.bytes.size() == 1) {
            auto b = static_cast<std::uint8_t>(s.bytes[0]);
            // Single bytes are taken only for DEL and BS (kbs, kdch1): a terminal
            // whose arrows send Ctrl+letters would take those keys away.
            if ((b == kDel || b == kBackspace) && s.overridesBuiltIn) singleByteKeys_.emplace(b, s.key);
        } else if (s.bytes.size() >= 2 && static_cast<std::uint8_t>(s.bytes[0]) == kEsc) {
            auto& table = s.overridesBuiltIn ? entryKeys_ : fallbackKeys_;
            table.emplace(std::move(s.bytes), s.key);
        }
    }
}

void KeyDecoder::push(std::uint8_t byte, std::int64_t nowMs) {
    expire(nowMs);
    feed(byte);
    lastByteMs_ = nowMs;
}

void KeyDecoder::push(std::string_view bytes, std::int64_t nowMs) {
    for (char c : bytes) push(static_cast<std::uint8_t>(c), nowMs);
}

std::optional<DecodedInput> KeyDecoder::poll(std::int64_t nowMs) {
    expire(nowMs);
    if (output_.empty()) return std::nullopt;
    DecodedInput next = output_.front();
    output_.pop_front();
    return next;
}

std::optional<std::int64_t> KeyDecoder::deadline() const {
    if (state_ == State::ground) return std::nullopt;
    return lastByteMs_ + escDelayMs_;
}

void KeyDecoder::reset() {
    toGround();
    output_.clear();
}

void KeyDecoder::toGround() {
    state_ = State::ground;
    sequence_.clear();
    altPrefix_ = false;
    sequenceTooLong_ = false;
    utf8Needed_ = 0;
    mouseBytesLeft_ = 0;
}

// Nothing more came in time: a lone Esc is the Esc key; "ESC [" and "ESC O"
// alone are Alt with that character; any other incomplete sequence is dropped.
void KeyDecoder::expire(std::int64_t nowMs) {
    if (state_ == State::ground || nowMs < lastByteMs_ + escDelayMs_) return;
    if (altPrefix_) emit(Key::character(kEsc));
    if (state_ == State::escape) emit(Key::character(kEsc));
    if ((state_ == State::csi || state_ == State::ss3) && sequence_.size() == 2)
        emit(Key{static_cast<std::uint8_t>(sequence_[1]), SpecialKey::none, false, false, true});
    if (state_ == State::utf8) output_.push_back(Bell{});
    toGround();
}

void KeyDecoder::feed(std::uint8_t byte) {
    switch (state_) {
        case State::ground: feedGround(byte); break;
        case State::escape: feedEscape(byte); break;
        case State::csi: feedCsi(byte); break;
        case State::linuxFunction: feedLinuxFunction(byte); break;
        case State::ss3: feedSs3(byte); break;
        case State::utf8: feedUtf8(byte); break;
        case State::mouse: feedMouse(); break;
    }
}

void KeyDecoder::feedGround(std::uint8_t byte) {
    if (byte == kEsc) {
        state_ = State::escape;
        sequence_.assign(1, static_cast<char>(kEsc));
    } else if (isControl(byte)) {
        emitControl(byte, false);
    } else if (byte < 0x80) {
        emit(Key::character(byte));
    } else {
        startUtf8(byte, false);
    }
}

void KeyDecoder::feedEscape(std::uint8_t byte) {
    if (byte == kEsc) {
        // ESC ESC: Alt held with a key that sends a sequence, or Esc twice.
        if (altPrefix_) emit(Key::character(kEsc));
        altPrefix_ = true;
        return;
    }
    if (byte == '[' || byte == 'O') {
        state_ = byte == '[' ? State::csi : State::ss3;
        sequence_.push_back(static_cast<char>(byte));
        return;
    }
    if (altPrefix_) emit(Key::character(kEsc));
    sequence_.push_back(static_cast<char>(byte));
    auto entry = lookUp(entryKeys_);
    toGround();
    if (entry) {
        emit(*entry);
    } else if (isControl(byte)) {
        emitControl(byte, true);
    } else if (byte < 0x80) {
        emit(Key{byte, SpecialKey::none, false, false, true});
    } else {
        startUtf8(byte, true);
    }
}

void KeyDecoder::feedCsi(std::uint8_t byte) {
    if (byte == '[' && sequence_.size() == 2) {
        state_ = State::linuxFunction;
        sequence_.push_back('[');
        return;
    }
    if (byte < 0x20 || byte > 0x7e) return abortSequence(byte);
    if (sequence_.size() < kMaxSequenceLength) sequence_.push_back(static_cast<char>(byte));
    else sequenceTooLong_ = true;
    // '$' ends rxvt's shifted keys ("ESC [ 2 $"); no key sequence uses it otherwise.
    if (isFinalByte(byte) || byte == '$') finishSequence();
}

void KeyDecoder::feedLinuxFunction(std::uint8_t byte) {
    if (byte < 0x20 || byte > 0x7e) return abortSequence(byte);
    sequence_.push_back(static_cast<char>(byte));
    finishSequence();
}

void KeyDecoder::feedSs3(std::uint8_t byte) {
    if (byte < 0x20 || byte > 0x7e) return abortSequence(byte);
    if (sequence_.size() < kMaxSequenceLength) sequence_.push_back(static_cast<char>(byte));
    else sequenceTooLong_ = true;
    if (isFinalByte(byte)) finishSequence();
}

void KeyDecoder::feedUtf8(std::uint8_t byte) {
    if ((byte & 0xc0) != 0x80) {
        output_.push_back(Bell{});
        toGround();
        return feed(byte);
    }
    utf8Value_ = (utf8Value_ << 6) | (byte & 0x3f);
    if (--utf8Needed_ > 0) return;
    bool alt = utf8Alt_;
    char32_t c = utf8Value_;
    int length = utf8Length_;
    toGround();
    auto code = isValidScalar(c, length) ? codeOf(c) : std::nullopt;
    if (code) emit(Key{*code, SpecialKey::none, false, false, alt});
    else output_.push_back(Bell{});
}

void KeyDecoder::feedMouse() {
    if (--mouseBytesLeft_ == 0) toGround();
}

// A control byte inside a sequence ends it unfinished: the sequence is dropped
// and the byte counts on its own (so Ctrl+C or Enter is never lost).
void KeyDecoder::abortSequence(std::uint8_t byte) {
    toGround();
    feed(byte);
}

void KeyDecoder::finishSequence() {
    std::optional<Key> key;
    if (!sequenceTooLong_) {
        key = lookUp(entryKeys_);
        if (!key) key = builtInKey(sequence_);
        if (!key) key = lookUp(fallbackKeys_);
    }
    bool mouseReport = !key && sequence_ == "\x1b[M";
    bool alt = altPrefix_;
    toGround();
    if (key) emit(withAlt(*key, alt));
    if (mouseReport) {
        state_ = State::mouse;
        mouseBytesLeft_ = kMouseReportBytes;
    }
}

void KeyDecoder::startUtf8(std::uint8_t lead, bool alt) {
    auto l = utf8Lead(lead);
    if (!l) {
        output_.push_back(Bell{});
        return;
    }
    state_ = State::utf8;
    utf8Needed_ = l->continuationBytes;
    utf8Length_ = l->continuationBytes + 1;
    utf8Value_ = l->valueBits;
    utf8Alt_ = alt;
}

void KeyDecoder::emit(Key key) { output_.push_back(key); }

// Control bytes are the Ctrl+letter codes; DEL is Backspace unless the
// terminal's entry says otherwise.
void KeyDecoder::emitControl(std::uint8_t byte, bool alt) {
    auto it = singleByteKeys_.find(byte);
    Key key = it != singleByteKeys_.end() ? it->second : Key::character(byte == kDel ? kBackspace : byte);
    emit(withAlt(key, alt));
}

std::optional<Key> KeyDecoder::lookUp(const std::map<std::string, Key>& table) const {
    auto it = table.find(sequence_);
    if (it == table.end()) return std::nullopt;
    return it->second;
}

int escDelayFromEnvironment() {
    const char* text = std::getenv("ESCDELAY");
    if (text == nullptr || *text == '\0') return kDefaultEscDelayMs;
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    if (*end != '\0' || value < 1 || value > 10000) return kDefaultEscDelayMs;
    return static_cast<int>(value);
}

}  // namespace pipeval

// The terminfo side: kept apart because <term.h> defines many short macros.
#include <curses.h>
#include <term.h>

namespace pipeval {

namespace {

struct NamedKey {
    std::string capability;
    Key key;
};

std::vector<NamedKey> namedKeyCapabilities() {
    std::vector<NamedKey> caps = {
        {"kcuu1", Key::of(SpecialKey::up)},      {"kcud1", Key::of(SpecialKey::down)},
        {"kcub1", Key::of(SpecialKey::left)},    {"kcuf1", Key::of(SpecialKey::right)},
        {"khome", Key::of(SpecialKey::home)},    {"kend", Key::of(SpecialKey::end)},
        {"kich1", Key::of(SpecialKey::insert)},  {"kdch1", Key::of(SpecialKey::del)},
        {"kpp", Key::of(SpecialKey::pageUp)},    {"knp", Key::of(SpecialKey::pageDown)},
        {"kcbt", Key::of(SpecialKey::shiftTab)}, {"kbs", Key::character(kBackspace)},
        {"kri", Key::of(SpecialKey::up, true)},  {"kind", Key::of(SpecialKey::down, true)},
    };
    for (int n = 1; n <= 12; ++n) caps.push_back({"kf" + std::to_string(n), special(functionKey(n))});
    // Shifted keys (kLFT) and xterm's modified keys (kLFT3 .. kLFT8, the
    // digit being the modifier parameter).
    static const std::pair<const char*, SpecialKey> kModifiable[] = {
        {"UP", SpecialKey::up},     {"DN", SpecialKey::down},    {"LFT", SpecialKey::left},
        {"RIT", SpecialKey::right}, {"HOM", SpecialKey::home},   {"END", SpecialKey::end},
        {"IC", SpecialKey::insert}, {"DC", SpecialKey::del},     {"PRV", SpecialKey::pageUp},
        {"NXT", SpecialKey::pageDown},
    };
    for (auto& [base, key] : kModifiable) {
        caps.push_back({std::string("k") + base, special(key, modifiersOf(2))});
        for (int m = 3; m <= 8; ++m) caps.push_back({"k" + std::string(base) + std::to_string(m), special(key, modifiersOf(m))});
    }
    return caps;
}

// kf13 and above in xterm's numbering: twelve keys each for Shift, Ctrl,
// Ctrl+Shift, Alt, Alt+Shift.
Key numberedFunctionKey(int n) {
    static constexpr int kModifierOfGroup[] = {1, 2, 5, 6, 3, 4};
    int group = (n - 1) / 12;
    return special(functionKey((n - 1) % 12 + 1), modifiersOf(kModifierOfGroup[group]));
}

std::optional<std::string> stringCapability(const char* name) {
    char* value = tigetstr(const_cast<char*>(name));
    if (value == nullptr || value == reinterpret_cast<char*>(-1) || *value == '\0') return std::nullopt;
    return std::string(value);
}

}  // namespace

std::vector<KeySequence> terminfoKeySequences(const char* term) {
    if (term == nullptr || *term == '\0') return {};
    TERMINAL* previous = cur_term;
    int status = 0;
    if (setupterm(term, -1, &status) != OK || status != 1) {
        set_curterm(previous);
        return {};
    }
    TERMINAL* loaded = cur_term;
    std::vector<KeySequence> sequences;
    for (const auto& cap : namedKeyCapabilities())
        if (auto bytes = stringCapability(cap.capability.c_str())) sequences.push_back({*bytes, cap.key, true});
    for (int n = 13; n <= 63; ++n) {
        std::string name = "kf" + std::to_string(n);
        if (auto bytes = stringCapability(name.c_str())) sequences.push_back({*bytes, numberedFunctionKey(n), false});
    }
    set_curterm(previous);
    del_curterm(loaded);
    return sequences;
}

}  // namespace pipeval
