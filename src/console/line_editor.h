#pragma once
#include <cstddef>
#include <string>

#include "console/key.h"

namespace pipeval {

class Console;
class Keyboard;

inline constexpr std::size_t kMaxLineLength = 255;  // characters in an edit line
inline constexpr std::size_t kRunLength = 16;       // typed characters gathered into one run

// What a key does in the line editor.
enum class EditAction {
    type,          // the character enters the line
    enter,         // the line is finished
    backspace,     // deletes left of the cursor (under it at the start of the line)
    deleteChar,    // deletes under the cursor
    eraseLine,     // the whole line
    eraseToEnd,    // from the cursor to the end
    left,
    right,         // at the end of the line it types a space
    home,
    end,
    wordLeft,
    wordRight,
    toggleInsert,
    tab,           // spaces up to the next multiple of 8, as a run of its own
    functionKeys,  // the function-key line on or off
    nothing,       // no effect, but insert mode ends
    breakKey,
    beep,          // no function; the bell sounds
    ignore,        // no function and no sound
};

EditAction editActionFor(const Key& key);
bool endsInsertMode(EditAction action);

// Words for the word moves: runs of the letters A-Z, a-z and the digits 0-9.
bool isWordCharacter(char c);

// How an edit line ended: Enter, the break key, or the end of the keyboard's
// input (redirected standard input at its end). The last two end the program,
// which is the caller's to do.
enum class LineEnding { enter, breakKey, endOfInput };

struct EditedLine {
    std::string text;
    LineEnding ending = LineEnding::enter;
};

// Runs the line editor from the console's cursor, with the keys of `keys`,
// until Enter, the break key or the end of the input, and returns the edit
// line as it stands. The cursor must not be in the line-full state.
EditedLine editLine(Console& screen, Keyboard& keys);

}  // namespace pipeval
