// Writes an answers file for a batch run of pipeval: the typed lines of a
// given number of evaluations on varied pipes and defects, deterministic for
// a given seed.
//
//   pipeval_answers --evaluations N [--seed S] [--same-pipe-percent P]
//
// The first evaluation types a whole pipe (seven lines); after each evaluation
// the menu answer is 1 (same pipe: depth and length only) most of the time
// and 2 (a new pipe) now and then. The file ends right after the last
// evaluation, so the program ends at the next menu prompt with "Input past
// end of file". Depths at most 10 % or above 80 % of the wall get the extra
// Enter line that their acknowledge prompt reads.
//
// Every value is a plain positive decimal, and every defect is chosen so that
// no step of the evaluation fails: the engine itself assesses each candidate
// (read by the program's own number reader), and one that fails is drawn
// again. A summary goes to standard error.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "engine/outcome.h"
#include "numeric/number_reader.h"
#include "engine/arithmetic_setup.h"
#include "support/random.h"

namespace {

using namespace pipeval;

// A fixed generator whose sequence is the same on every platform (mt19937_64
// would do too, but its distributions are not portable).
using pipeval::testing_support::Random;

struct Typed {
    std::string text;  // the line as typed
    double value = 0;  // the double it stands for
};

// The value is what the program reads from the line.
Typed typed(const std::string& text) { return {text, readNumber(text).value}; }

// A decimal with a fixed number of decimals, trailing zeros dropped, and
// sometimes without the zero before the point (".375").
Typed decimal(double value, int decimals, Random& random) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    std::string text = buffer;
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0') text.pop_back();
        if (text.back() == '.') text.pop_back();
    }
    if (text.size() > 1 && text[0] == '0' && text[1] == '.' && random.percent(50)) text.erase(0, 1);
    return typed(text);
}

struct Pipe {
    Typed MAOP, D, t, SMYS, F;
};

struct Defect {
    Typed d, L;
    bool deepPrompt = false;     // d > K_DEEP*t: "...EXCEEDS 80% OF PIPEWALL..."
    bool shallowPrompt = false;  // d <= K_SHALLOW*t: "...LESS THAN 10% OF PIPE WALL..."
};

const char* const kDiameters[] = {"4.5", "6.625", "8.625", "10.75", "12.75", "16", "20", "24", "30", "36", "42"};
const char* const kWalls[] = {"0.188", ".219", ".25", "0.281", ".312", ".375", "0.438", ".5", ".625"};
const char* const kStrengths[] = {"35000", "42000", "46000", "52000", "60000", "65000", "70000"};
const char* const kFactors[] = {".72", ".6", ".5", ".4", "0.72"};

template <std::size_t N>
Typed pick(const char* const (&list)[N], Random& random) {
    return typed(list[random.below(N)]);
}

Inputs inputsOf(const Pipe& p, double d, double L) {
    return {p.MAOP.value, p.D.value, p.t.value, p.SMYS.value, p.F.value, d, L};
}

// The design pressure of a pipe, by the engine itself (d and L do not enter it).
double designPressure(const Pipe& p) {
    Outcome o = assess(inputsOf(p, 0.1, 1));
    return o.reached(Stage::shownA) ? o.P.value : 0;
}

Pipe drawPipe(Random& random) {
    for (;;) {
        Pipe p;
        p.D = pick(kDiameters, random);
        p.t = pick(kWalls, random);
        p.SMYS = pick(kStrengths, random);
        p.F = pick(kFactors, random);
        double P = designPressure(p);
        if (P < 100) continue;
        double M = static_cast<double>(P) * random.uniform(0.60, 0.97);
        p.MAOP = random.percent(85) ? decimal(std::floor(M), 0, random) : decimal(M, 1, random);
        if (p.MAOP.value >= 1) return p;
    }
}

// Depth as a share of the wall: mostly between the two screens, sometimes
// shallow (10 % prompt) or deep (80 % prompt).
std::optional<Defect> drawDefect(const Pipe& p, Random& random) {
    int kind = static_cast<int>(random.below(10));
    double share = kind == 0   ? random.uniform(0.0, 0.09)
                   : kind == 1 ? random.uniform(0.85, 0.95)
                               : random.uniform(0.15, 0.75);
    Defect x;
    x.d = decimal(p.t.value * share, 4, random);
    x.L = random.percent(20) ? decimal(random.uniform(0.5, 60.0), 1, random)
                             : decimal(random.uniform(0.5, 15.0), 2, random);
    if (x.L.value <= 0) return std::nullopt;
    // The engine decides which prompts show and whether any step fails.
    Outcome o = assess(inputsOf(p, x.d.value, x.L.value));
    if (!o.ok()) return std::nullopt;
    x.deepPrompt = o.depthOver80;
    x.shallowPrompt = o.depthUnder10;
    return x;
}

struct Totals {
    long evaluations = 0, pipes = 0, lines = 0, deepPrompts = 0, shallowPrompts = 0;
    unsigned long long bytes = 0;
};

void writeLine(const std::string& text, Totals& totals) {
    std::fputs(text.c_str(), stdout);
    std::fputc('\n', stdout);
    ++totals.lines;
    totals.bytes += text.size() + 1;
}

struct Options {
    long evaluations = -1;
    std::uint64_t seed = 1;
    int samePipePercent = 90;
};

[[noreturn]] void usage() {
    std::fputs("usage: pipeval_answers --evaluations N [--seed S] [--same-pipe-percent P]\n", stderr);
    std::exit(2);
}

Options parseOptions(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        if (i + 1 >= argc) usage();
        const char* value = argv[++i];
        if (!std::strcmp(argv[i - 1], "--evaluations"))
            o.evaluations = std::strtol(value, nullptr, 10);
        else if (!std::strcmp(argv[i - 1], "--seed"))
            o.seed = std::strtoull(value, nullptr, 10);
        else if (!std::strcmp(argv[i - 1], "--same-pipe-percent"))
            o.samePipePercent = std::atoi(value);
        else
            usage();
    }
    if (o.evaluations < 1 || o.samePipePercent < 0 || o.samePipePercent > 100) usage();
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    setUpArithmetic();
    Options options = parseOptions(argc, argv);
    Random random(options.seed);
    Totals totals;
    Pipe pipe;
    for (long n = 0; n < options.evaluations; ++n) {
        bool samePipe = n > 0 && random.percent(options.samePipePercent);
        if (n > 0) writeLine(samePipe ? "1" : "2", totals);  // the menu answer
        std::optional<Defect> defect;
        for (;;) {
            if (!samePipe) pipe = drawPipe(random);
            defect = drawDefect(pipe, random);
            if (defect) break;
        }
        if (!samePipe) {
            ++totals.pipes;
            for (const Typed* v : {&pipe.MAOP, &pipe.D, &pipe.t, &pipe.SMYS, &pipe.F}) writeLine(v->text, totals);
        }
        writeLine(defect->d.text, totals);
        writeLine(defect->L.text, totals);
        // The acknowledge prompts come in this order; Enter alone answers each.
        if (defect->deepPrompt) writeLine("", totals), ++totals.deepPrompts;
        if (defect->shallowPrompt) writeLine("", totals), ++totals.shallowPrompts;
        ++totals.evaluations;
    }
    if (std::fflush(stdout) != 0) {
        std::perror("pipeval_answers");
        return 1;
    }
    std::fprintf(stderr,
                 "evaluations=%ld pipes=%ld lines=%ld deep_prompts=%ld shallow_prompts=%ld bytes=%llu\n",
                 totals.evaluations, totals.pipes, totals.lines, totals.deepPrompts,
                 totals.shallowPrompts, totals.bytes);
    return 0;
}
