#include "console/input.h"

#include <string>

#include "console/console.h"
#include "console/line_editor.h"
#include "numeric/run_time_errors.h"

namespace pipeval {

namespace {

// Plain character output: no fit rule, a text too long for the row wraps.
void putText(std::string_view text) {
    console().putText(text);
}

void showPrompt(std::string_view prompt) {
    putText(prompt);
    putText("? ");
    // Nothing is typed in the line-full state: the line starts on the next row.
    if (console().cursorColumn() == kLineFullColumn) console().lineEnd();
}

// An empty row, the reader's message if it named one, and "Redo from start".
void showRefusal(NumberReading::Outcome outcome) {
    Console& screen = console();
    screen.lineEnd();
    if (outcome == NumberReading::Outcome::overflow) {
        putText(errorMessage(kOverflow));
        screen.lineEnd();
    } else if (outcome == NumberReading::Outcome::typeMismatch) {
        putText(errorMessage(kTypeMismatch));
        screen.lineEnd();
    }
    putText("Redo from start");
    screen.lineEnd();
}

}  // namespace

LineEnding inputNumber(std::string_view prompt, double& field, LineReader read) {
    for (;;) {
        showPrompt(prompt);
        EditedLine line = editLine();
        if (line.ending != LineEnding::enter) return line.ending;
        console().lineEnd();
        NumberReading reading = read(line.text);
        if (reading.outcome == NumberReading::Outcome::accepted) {
            field = reading.value;
            console().present();
            return LineEnding::enter;
        }
        showRefusal(reading.outcome);
    }
}

LineEnding inputNumber(std::string_view prompt, double& field) { return inputNumber(prompt, field, readNumber); }

}  // namespace pipeval
