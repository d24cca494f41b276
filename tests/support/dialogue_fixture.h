#pragma once
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "runtime/runtime.h"
#include "runtime/session.h"
#include "support/recording_host.h"
#include "support/scripted_keyboard.h"

namespace pipeval::testing {

// The screen as it stood at one moment: rows 1-25 and the cursor.
struct ScreenShot {
    std::array<std::string, kScreenRows + 1> rows;  // rows[1]..rows[25]
    std::array<std::string, kScreenRows + 1> attributes;
    int cursorRow = 0;
    int cursorColumn = 0;
    static ScreenShot of(const Console& c);
};

// A scripted keyboard that photographs the screen each time a key is asked for,
// so a test can see the screen at every prompt, also the last one.
class PhotographingKeyboard : public ScriptedKeyboard {
public:
    explicit PhotographingKeyboard(const Console& model) : model_(model) {}
    std::optional<Key> nextKey() override {
        shots.push_back(ScreenShot::of(model_));
        return ScriptedKeyboard::nextKey();
    }
    std::vector<ScreenShot> shots;

private:
    const Console& model_;
};

// Runs the whole program's dialogue on the cell model with typed lines, on a
// session of the test's own.
class DialogueTest : public ::testing::Test {
protected:
    DialogueTest() {
        session.keyboard = &keys;
        session.host = &host;
        installed.emplace(session);
    }
    // Types each line followed by Enter, each line a burst of its own.
    void typeLines(const std::vector<std::string>& lines);
    // Runs the evaluation cycle until the program ends; returns the error number.
    int runProgram();
    // The screen when the last key was asked for (the input ran out there, or the
    // closing key wait began).
    const ScreenShot& lastScreen() const { return keys.shots.back(); }
    static std::string row(std::string text);  // padded to 80 columns
    Console& console() { return session.console; }

    RecordingHost host;
    Session session;
    PhotographingKeyboard keys{session.console};
    std::optional<SessionScope> installed;
};

// The worked example's pipe: MAOP 1000, D 24, t 0.375, SMYS 52000, F 0.72.
inline std::vector<std::string> workedPipe() { return {"1000", "24", ".375", "52000", ".72"}; }

}  // namespace pipeval::testing
