#pragma once
#include <cstdint>
#include <string>

#include "console/console.h"

namespace pipeval::e2e {

// A screen that exercises the terminal layer: the program's set-up (yellow on
// blue), printed lines that scroll the text area, the glyphs of codes 1-31, 127
// and 128-255, all 16 foregrounds on all 8 backgrounds, a blinking cell, text on
// row 25 and the bottom-right cell. The driver shows it; the tests rebuild it
// on their own console to know what the terminal must show.
inline void drawKnownScreen(Console& screen) {
    screen.setScreenMode(0, 0, 0, {});
    screen.setWidth(80, {});
    screen.setColours(14, 1, 0);
    screen.clearScreen();
    for (int line = 1; line <= 26; ++line)
        screen.printText("Printed line " + std::to_string(line) + " scrolls the text area",
                         ItemEnd::withLineEnd);
    screen.printText(std::string(100, 'W'), ItemEnd::withLineEnd);  // wraps onto the next row

    for (int code = 1; code <= 31; ++code) screen.writeCell(2, code, static_cast<std::uint8_t>(code));
    screen.writeCell(2, 33, 127);
    for (int code = 128; code <= 255; ++code) {
        int index = code - 128;
        screen.writeCell(3 + index / 80, 1 + index % 80, static_cast<std::uint8_t>(code));
    }
    for (int background = 0; background < 8; ++background) {
        for (int foreground = 0; foreground < 16; ++foreground) {
            screen.setColours(foreground, background, {});
            int index = background * 16 + foreground;
            screen.writeCell(6 + index / 80, 1 + index % 80, static_cast<std::uint8_t>('A' + foreground));
        }
    }
    screen.setColours(16 + 15, 4, {});  // blinking bright white on red
    screen.writeCell(8, 1, '*');

    screen.setColours(0, 7, {});
    const std::string bottom = "Row 25 stays put";
    for (std::size_t i = 0; i < bottom.size(); ++i)
        screen.writeCell(kBottomRow, 1 + static_cast<int>(i), static_cast<std::uint8_t>(bottom[i]));
    screen.setColours(12, 2, {});
    screen.writeCell(kBottomRow, kScreenColumns, '#');
    screen.setColours(14, 1, {});
}

}  // namespace pipeval::e2e
