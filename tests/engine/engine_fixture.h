#pragma once
#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "console/scripted_keyboard.h"
#include "engine/assessment.h"
#include "runtime/host.h"
#include "runtime/runtime.h"

namespace pipeval {

// A fresh record, screen, host and keyboard for each test. The host and the
// keyboard outlive the test, so nothing installed is left dangling.
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        console().reset();
        assessment() = Assessment{};
        host() = RecordingHost{};
        keys() = ScriptedKeyboard{};
        installRuntimeHost(host());
        installKeyboard(keys());
    }

    static RecordingHost& host() {
        static RecordingHost instance;
        return instance;
    }
    static ScriptedKeyboard& keys() {
        static ScriptedKeyboard instance;
        return instance;
    }

    // The pipe of the worked example: MAOP 1000, D 24, t 0.375, SMYS 52000, F 0.72.
    static void examplePipe() { pipe(1000, 24, 0.375, 52000, 0.72); }
    static void pipe(double MAOP, double D, double t, double SMYS, double F) {
        Assessment& a = assessment();
        a.MAOP = MAOP;
        a.D = D;
        a.t = t;
        a.SMYS = SMYS;
        a.F = F;
    }
    static void defect(double d, double L) {
        assessment().d = d;
        assessment().L = L;
    }

    // The rows of the text area as one string.
    static std::string screenText() {
        std::string text;
        for (int row = 1; row <= kTextAreaRows; ++row) text += console().rowText(row);
        return text;
    }

    // The report line's message and address, e.g. "Division by zero" and "1A2B:0040".
    std::string reportedMessage() const {
        const std::string& out = host().output;
        std::size_t at = out.find(" in module PIPEVAL  at address ");
        if (out.rfind("\r\n", 0) != 0 || at == std::string::npos) return "(no report: " + out + ")";
        return out.substr(2, at - 2);
    }
    std::string reportedAddress() const {
        const std::string marker = " at address ";
        std::size_t at = host().output.find(marker);
        return at == std::string::npos ? "" : host().output.substr(at + marker.size(), 9);
    }
};

// Runs a statement that must end the program with a run-time error.
#define EXPECT_PROGRAM_ENDS(statement) EXPECT_THROW(statement, ProgramEnded)

}  // namespace pipeval
