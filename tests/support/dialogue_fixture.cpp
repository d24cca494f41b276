/*
 * Plays typed lines through the whole dialogue and turns the screen into strings that tests can
 * compare.
 */
#include "support/dialogue_fixture.h"

#include "dialogue/cycle.h"

namespace pipeval::testing {

ScreenShot ScreenShot::of(const Console& c) {
    ScreenShot shot;
    for (int r = 1; r <= kScreenRows; ++r) {
        shot.rows[r] = c.rowText(r);
        // One byte per cell, so column col is at index col - 1; rows keep their 1-based numbers
        // and index 0 stays empty.
        shot.attributes[r].resize(kScreenColumns);
        for (int col = 1; col <= kScreenColumns; ++col)
            shot.attributes[r][col - 1] = static_cast<char>(c.cell(r, col).attribute);
    }
    shot.cursorRow = c.cursorRow();
    shot.cursorColumn = c.cursorColumn();
    return shot;
}

void DialogueTest::typeLines(const std::vector<std::string>& lines) {
    // A burst per line keeps later lines in the queue when the pending keys are discarded.
    for (const std::string& line : lines) keys.type(line).type("\r").endBurst();
}

int DialogueTest::runProgram() {
    try {
        runEvaluationCycle();
    } catch (const ProgramEnded& e) {
        return e.errorNumber;
    }
}

std::string DialogueTest::row(std::string text) {
    text.resize(kScreenColumns, ' ');
    return text;
}

}  // namespace pipeval::testing
