#pragma once
#include <optional>

#include "console/key.h"

namespace pipeval {

// Where keys come from: the terminal, redirected standard input, or a script in tests.
class Keyboard {
public:
    virtual ~Keyboard() = default;
    // True when a key can be read at once (does not take it).
    virtual bool keyWaiting() = 0;
    // The next key, waiting for one. Empty when the input has ended for good
    // (redirected standard input at its end).
    virtual std::optional<Key> nextKey() = 0;
    // Drops every key typed but not yet read.
    virtual void discardPending() = 0;
};

}  // namespace pipeval
