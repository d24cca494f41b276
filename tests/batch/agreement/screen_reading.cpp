// Reading the interactive program's redirected transcript.
#include "screen_reading.h"

#include <regex>

namespace pipeval::agreement {

namespace {

// The leading form feed clears the screen for a new record. readSession steps over it, so that the
// first form feed readRecord finds is the one before the result screen.
constexpr std::string_view kFirstPrompt = "\fMAXIMUM ALLOWABLE PRESSURE (MAOP) #/SQ. IN.                 ? ";
constexpr std::string_view kMenuPrompt = "PRESS<1> FOR MORE CORROSION EVALUATIONS ON SAME PIPE";

std::string trimmed(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return std::string(s);
}

// Row wraps and the fit rule both put "\n" into the transcript; the texts
// read here never hold one of their own, so they are joined back.
std::string joined(std::string_view part) {
    std::string s;
    s.reserve(part.size());
    for (char c : part)
        if (c != '\n') s.push_back(c);
    return s;
}

bool contains(const std::string& s, std::string_view what) { return s.find(what) != std::string::npos; }

// The text between `before` and the first `after` that follows it; "" when absent.
std::string between(const std::string& s, std::string_view before, std::string_view after, std::size_t& at) {
    // Leaves `at` on the start of `after`, not behind it, so the next call can use the same text
    // as its `before`. An absent `before` leaves `at` alone, so later fields can still be found;
    // an absent `after` takes the rest of the text and moves `at` to its end, so later calls with
    // the same `at` return "".
    std::size_t b = s.find(before, at);
    if (b == std::string::npos) return "";
    b += before.size();
    std::size_t e = after.empty() ? s.size() : s.find(after, b);
    if (e == std::string::npos) e = s.size();
    at = e;
    return trimmed(std::string_view(s).substr(b, e - b));
}

std::size_t count(const std::string& s, std::string_view what) {
    std::size_t n = 0;
    for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
    return n;
}

void readPrompts(const std::string& s, ScreenReading& r) {
    r.redoFromStart = static_cast<int>(count(s, "Redo from start"));
    r.overflowMessage = contains(s, "OverflowRedo from start");  // the lines joined
    r.typeMismatchMessage = contains(s, "Type mismatchRedo from start");
    r.deepPrompt = contains(s, "DEPTH OF CORROSION EXCEEDS 80% OF PIPEWALL.");
    r.shallowPrompt = contains(s, "CORROSION DEPTH IS LESS THAN 10% OF PIPE WALL.");
}

void readInputs(const std::string& s, ScreenReading& r) {
    // The fields are read in screen order, since `at` only moves forward, but stored in typing
    // order: MAOP is typed first and shown last, so index 0 is filled last.
    std::size_t at = 0;
    r.shownInputs[1] = between(s, "PIPE DIAMETER  (D)=", "In.", at);
    r.shownInputs[4] = between(s, "DESIGN FACTOR(F)=", "WALL THICKNESS", at);
    r.shownInputs[2] = between(s, "WALL THICKNESS(t) =", "In.", at);
    r.shownInputs[5] = between(s, "MAX.COR.DPTH(d) =", "In.", at);
    r.shownInputs[3] = between(s, "SMYS              =", "PSI", at);
    r.shownInputs[6] = between(s, "MAX COR.LGTH(L) =", "In.", at);
    r.shownInputs[0] = between(s, "MAOP  =", "PSI", at);
}

void readPressures(const std::string& s, ScreenReading& r) {
    std::size_t at = 0;
    r.A = between(s, "INTERMEDIATE FACTOR  (A)= ", "  DESIGN PRESS.(P)=", at);
    r.P = between(s, "DESIGN PRESS.(P)=", "PSI", at);
    r.Psafe = between(s, "SAFE PRESS.(P') =", "PSI", at);
    r.repairLine = contains(s, "REPAIR OF REPLACE PIPE BECAUSE CORROSION DEPTH EXCEEDS .8t.");
    r.safeLine = contains(s, "PIPE MAY BE OPERATED SAFELY AT MAOP,");
    r.aboveDesignLine = contains(s, "MAOP EXCEEDS DESIGN PRESSURE (P). VERIFY THAT THIS VARIANCE IS VALID.");
    r.reduceLine = contains(s, "REDUCE OPERATING PRESSURE SO IT WILL NOT EXCEED");
}

void readAllowable(const std::string& s, ScreenReading& r) {
    std::size_t at = s.find("WITH CORR.LNGTH.");
    r.depthLine = at != std::string::npos;
    if (!r.depthLine) return;
    // The two wordings differ in phrase and in unit text, so this decides which markers bound the
    // depth and its A.
    r.longDefectLine = s.find("In., MAX.DEPTH IS ", at) != std::string::npos;
    if (r.longDefectLine) {
        r.depth = between(s, "In., MAX.DEPTH IS ", " Inch.  A = ", at);
        r.depthA = between(s, " Inch.  A = ", "WITH CORR.DEPTH", at);
    } else {
        r.depth = between(s, "In., MAXIMUM DEPTH IS ", " In.   A = ", at);
        r.depthA = between(s, " In.   A = ", "WITH CORR.DEPTH", at);
    }
    // After depthA, `at` stands on this very text; when it is absent, `at` is the end of the
    // screen, the search fails and the length fields keep their defaults.
    std::size_t length = s.find("WITH CORR.DEPTH", at);
    r.lengthLine = length != std::string::npos;
    if (!r.lengthLine) return;
    at = length;
    // Tested first because the finite marker is also the beginning of the infinite one and would
    // match there too. `length` then stays empty, and rowOfScreen writes "infinite" from the flag.
    r.lengthInfinite = s.find("In., MAX. LENGTH IS INFINITY.  A = ", at) != std::string::npos;
    if (r.lengthInfinite) {
        r.lengthA = between(s, "In., MAX. LENGTH IS INFINITY.  A = ", "!!! BUT", at);
    } else {
        r.length = between(s, "In., MAX. LENGTH IS ", " In. A = ", at);
        r.lengthA = between(s, " In. A = ", "!!! BUT", at);
    }
    r.excessLine = contains(s, "!!! BUT");
}

// The report ends the transcript: CR LF, the message, " in module PIPEVAL  at
// address SSSS:OOOO", CR LF. Cuts it off `part` and keeps message and address.
void readReport(std::string& part, ScreenReading& r) {
    // Built once and then only read, so the threads that parse sessions can share it.
    static const std::regex report("\r\n([^\r\n]*) in module PIPEVAL  at address ([0-9A-F]{4}:[0-9A-F]{4})\r\n$");
    std::smatch m;
    if (!std::regex_search(part, m, report)) return;
    r.reportMessage = m[1].str();
    r.reportAddress = m[2].str();
    // Message and address are copied out before this, because the erase invalidates the iterators
    // `m` holds into `part`. `where` is then the line on which the output stopped.
    part.erase(static_cast<std::size_t>(m.position(0)));
    std::size_t lastLine = part.find_last_of('\n');
    r.where = part.substr(lastLine == std::string::npos ? 0 : lastLine + 1);
}

ScreenReading readRecord(std::string part) {
    ScreenReading r;
    // The report is taken first because it is matched at the end of the part; cutting at the menu
    // before that would lose a report that follows the prompt. The menu cut in turn keeps its text
    // out of the last value on the screen, which may run to the end.
    readReport(part, r);
    std::size_t menu = part.find(kMenuPrompt);
    r.menuPrompt = menu != std::string::npos;
    if (r.menuPrompt) part.erase(menu);
    std::size_t clear = part.find('\f');
    r.resultScreen = clear != std::string::npos;
    // Without a form feed `clear` is npos, so the whole part is read as prompts and the result
    // fields stay at their defaults.
    readPrompts(joined(std::string_view(part).substr(0, clear)), r);
    if (!r.resultScreen) return r;
    std::string screen = joined(std::string_view(part).substr(clear + 1));
    readInputs(screen, r);
    readPressures(screen, r);
    readAllowable(screen, r);
    return r;
}

}  // namespace

std::vector<ScreenReading> readSession(std::string_view transcript) {
    // Text before the first prompt belongs to no record, and a transcript without that prompt
    // gives an empty list.
    std::vector<std::size_t> starts;
    for (std::size_t at = transcript.find(kFirstPrompt); at != std::string_view::npos;
         at = transcript.find(kFirstPrompt, at + 1))
        starts.push_back(at + 1);
    std::vector<ScreenReading> records;
    for (std::size_t i = 0; i < starts.size(); ++i) {
        std::size_t end = i + 1 < starts.size() ? starts[i + 1] - 1 : transcript.size();  // before the next clear
        records.push_back(readRecord(std::string(transcript.substr(starts[i], end - starts[i]))));
    }
    return records;
}

}  // namespace pipeval::agreement
