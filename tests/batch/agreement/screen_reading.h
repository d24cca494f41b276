#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pipeval::agreement {

// What the interactive program showed for one record, read from its
// transcript: the figures as the screens print them (without the spaces
// around them), which lines appeared, and the report that ended the session
// when the record failed. A figure that the screen did not show is empty.
struct ScreenReading {
    bool deepPrompt = false, shallowPrompt = false;
    int redoFromStart = 0;              // refused lines at the data prompts
    bool overflowMessage = false, typeMismatchMessage = false;
    bool resultScreen = false;          // the screen was cleared for the result
    std::string shownInputs[7];         // D, F, t, d, SMYS, L, MAOP as the result screen prints them, by field order
    std::string A, P, Psafe;
    bool repairLine = false, safeLine = false, aboveDesignLine = false, reduceLine = false;
    bool depthLine = false;             // "WITH CORR.LNGTH." was printed
    bool longDefectLine = false;        // the depth line's long-defect form
    std::string depth, depthA;
    bool lengthLine = false, lengthInfinite = false;
    std::string length, lengthA;
    bool excessLine = false;
    bool menuPrompt = false;            // the record ended at the menu prompt
    std::optional<std::string> reportMessage, reportAddress;
    std::string where;                  // the last thing printed before a report
};

// Splits a session's transcript at the first prompt of each record and
// reads each part. The last part ends at the report; records after a
// failing one are absent.
std::vector<ScreenReading> readSession(std::string_view transcript);

}  // namespace pipeval::agreement
