/*
 * Loads a terminal type's terminfo entry and returns the reason it cannot be used, or an empty
 * string when it can.
 */
#include "platform/terminal_probe.h"

#include <curses.h>
#include <term.h>

namespace pipeval {

namespace {

bool available(const char* capability) {
    // tigetstr gives null for an absent capability and -1 for a name that is no string capability.
    return capability != nullptr && capability != reinterpret_cast<const char*>(-1);
}

std::string quoted(const char* type) { return std::string("the terminal type '") + type + "'"; }

}  // namespace

std::string whyTerminalUnusable(const char* type, int fd) {
    if (type == nullptr || *type == '\0') return "TERM is not set";
    int status = 0;
    if (setupterm(type, fd, &status) != OK)
        return status == -1 ? "no terminal description database was found"
                            : quoted(type) + " is unknown";
    bool addressable = available(tigetstr("cup"));
    bool hardCopy = tigetflag("hc") > 0;
    // Frees the loaded entry, so the capabilities must be read before it.
    del_curterm(cur_term);
    if (!addressable || hardCopy) return quoted(type) + " cannot place the cursor";
    return {};
}

}  // namespace pipeval
