// Micro-benchmarks of the pieces one evaluation leans on: the number reader,
// the free-format number text, the template formats, and one whole evaluation
// stage on the cell model (no terminal attached).
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

#include "console/console.h"
#include "console/keyboard.h"
#include "numeric/number_reader.h"
#include "numeric/number_text.h"
#include "console/template.h"
#include "dialogue/cycle.h"
#include "engine/outcome.h"
#include "support/recording_host.h"
#include "runtime/runtime.h"
#include "runtime/session.h"
#include "engine/arithmetic_setup.h"

namespace {

using namespace pipeval;

// Typical answers, and the lines that take the reader's longer paths.
constexpr std::string_view kLines[] = {
    "24", ".72", "52000", "  1000  ", "0.375", "1.5E3", "1 2", "12#", "&HFFFF",
    "0.1234567890123456789", "1.7976931348623158E308", "8033E-9", "12abc", "1E400",
};

struct ValueCase {
    const char* name;
    double value;
};

// Names hold no comma or quote: scripts/bench reads the CSV report.
// Fixed and exponent forms, short and 16-digit texts.
const ValueCase kValues[] = {
    {"0", 0}, {"24", 24}, {".72", 0.72}, {"-2.5", -2.5}, {"1/3", 1.0 / 3},
    {"1786 thousandths", 1.786000084830448}, {".08362471494009785", 0.08362471494009785},
    {"1D+16", 1e16}, {"1D-17", 1e-17}, {"1.234567890123457D+17", 123456789012345678.0},
};

struct TemplateCase {
    const char* name;
    NumericField field;
    double value;
};

const TemplateCase kTemplates[] = {
    {"##.###/1.786", {2, true, 3}, 1.786000084830448},
    {"##.###/123.4 too wide", {2, true, 3}, 123.4},
    {"#.####/.202", {1, true, 4}, 0.202},
    {"###.###/13.44", {3, true, 3}, 13.44},
    {"###.###/5", {3, true, 3}, 5},
};

void readNumberBench(benchmark::State& state, std::string_view line) {
    for (auto _ : state) {
        NumberReading reading = readNumber(line);
        benchmark::DoNotOptimize(reading);
    }
}

void numberTextBench(benchmark::State& state, double value) {
    for (auto _ : state) {
        NumberString text = freeFormatText(value);
        benchmark::DoNotOptimize(text);
    }
}

void templateTextBench(benchmark::State& state, TemplateCase c) {
    for (auto _ : state) {
        NumberString text = templateText(c.field, c.value);
        benchmark::DoNotOptimize(text);
    }
}

// Answers every acknowledge prompt with Enter alone, as often as it is asked.
class EnterKeyboard : public Keyboard {
public:
    bool keyWaiting() override { return true; }
    std::optional<Key> nextKey() override { return Key::character(13); }
    void discardPending() override {}
};

struct Defect {
    const char* name;
    double d, L;
};

// The pipe of the worked example (P = 1170) with defects that take the main paths.
const Defect kDefects[] = {
    {"short defect/d .1 L 6", 0.1, 6},
    {"short defect/d .3 L 6", 0.3, 6},
    {"long defect/d .1 L 20", 0.1, 20},
    {"10% prompt and infinite length/d .03 L 6", 0.03, 6},
    {"80% prompt and excess depth/d .32 L 6", 0.32, 6},
};

void evaluationStageBench(benchmark::State& state, Defect defect) {
    RecordingHost host;
    EnterKeyboard keys;
    Session session(keys, host);
    SessionScope installed(session);
    Console& screen = session.console;
    screen.setScreenMode(0, 0, 0, std::nullopt);
    screen.setWidth(80, std::nullopt);
    screen.setColours(14, 1, 0);
    screen.clearScreen();
    Assessment& a = session.record;
    a.MAOP = 1000;
    a.D = 24;
    a.t = 0.375;
    a.SMYS = 52000;
    a.F = 0.72;
    a.d = defect.d;
    a.L = defect.L;
    for (auto _ : state) {
        try {
            runEvaluationStage();
        } catch (const ProgramEnded&) {
            state.SkipWithError("the evaluation ended the program");
            break;
        }
        benchmark::ClobberMemory();
    }
}

// The engine alone: one assessment, no screen.
void assessBench(benchmark::State& state, Defect defect) {
    const Inputs inputs{1000, 24, 0.375, 52000, 0.72, defect.d, defect.L};
    for (auto _ : state) {
        Outcome o = assess(inputs);
        benchmark::DoNotOptimize(o);
    }
}

void registerAll() {
    for (std::string_view line : kLines)
        benchmark::RegisterBenchmark(("readNumber/[" + std::string(line) + "]").c_str(), readNumberBench, line);
    for (const ValueCase& c : kValues)
        benchmark::RegisterBenchmark((std::string("freeFormatText/") + c.name).c_str(), numberTextBench, c.value);
    for (const TemplateCase& c : kTemplates)
        benchmark::RegisterBenchmark((std::string("templateText/") + c.name).c_str(), templateTextBench, c);
    for (const Defect& defect : kDefects)
        benchmark::RegisterBenchmark((std::string("assess/") + defect.name).c_str(), assessBench, defect);
    for (const Defect& defect : kDefects)
        benchmark::RegisterBenchmark((std::string("evaluationStage/") + defect.name).c_str(),
                                     evaluationStageBench, defect);
}

}  // namespace

int main(int argc, char** argv) {
    setUpArithmetic();
    registerAll();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
