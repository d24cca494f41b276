#include "console/input.h"

#include <string>

#include "console/console.h"
#include "console/line_editor.h"
#include "numeric/run_time_errors.h"

namespace pipeval {

namespace {

void showPrompt(Console& screen, std::string_view prompt) {
    // Plain character output: no fit rule, a prompt too long for the row wraps.
    screen.putText(prompt);
    screen.putText("? ");
    // Nothing is typed in the line-full state: the line starts on the next row.
    if (screen.cursorColumn() == kLineFullColumn) screen.lineEnd();
}

// An empty row, the reader's message if it named one, and "Redo from start".
void showRefusal(Console& screen, NumberReading::Outcome outcome) {
    screen.lineEnd();
    if (outcome == NumberReading::Outcome::overflow) {
        screen.putText(errorMessage(kOverflow));
        screen.lineEnd();
    } else if (outcome == NumberReading::Outcome::typeMismatch) {
        screen.putText(errorMessage(kTypeMismatch));
        screen.lineEnd();
    }
    screen.putText("Redo from start");
    screen.lineEnd();
}

}  // namespace

LineEnding inputNumber(Console& screen, Keyboard& keys, std::string_view prompt, double& field,
                       LineReader read) {
    for (;;) {
        showPrompt(screen, prompt);
        EditedLine line = editLine(screen, keys);
        if (line.ending != LineEnding::enter) return line.ending;
        screen.lineEnd();
        NumberReading reading = read(line.text);
        if (reading.outcome == NumberReading::Outcome::accepted) {
            field = reading.value;
            screen.present();
            return LineEnding::enter;
        }
        showRefusal(screen, reading.outcome);
    }
}

LineEnding inputNumber(Console& screen, Keyboard& keys, std::string_view prompt, double& field) {
    return inputNumber(screen, keys, prompt, field, readNumber);
}

}  // namespace pipeval
