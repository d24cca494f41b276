// Two inspections of one made-up line for the comparison's benchmark:
//   pipeval_compare_runs ANOMALIES OLD.csv NEW.csv [SEED]
// writes a first run with ANOMALIES anomalies (ten to a joint, so a tenth as
// many girth welds) and a second one through an odometer reading 0.4 % long
// from 1 m on, its welds 1 cm apart either way, with a joint cut out, a pup
// put in and a weld not reported in every thousand joints, a known deepening,
// and one anomaly in a hundred gone and another new.
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace {

const char* kHeader =
    "Feature ID,Log distance [m],Feature type,WT [mm],Depth [%t],Length [mm],Width [mm],Clock position,Surface\n";

struct Writer {
    std::FILE* out;
    std::string buffer;
    void line(const char* text) {
        buffer += text;
        if (buffer.size() > (1 << 20)) flush();
    }
    void flush() {
        std::fwrite(buffer.data(), 1, buffer.size(), out);
        buffer.clear();
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s ANOMALIES OLD.csv NEW.csv [SEED]\n", argv[0]);
        return 2;
    }
    const long anomalies = std::atol(argv[1]);
    std::mt19937_64 random(argc > 4 ? std::strtoull(argv[4], nullptr, 10) : 1);
    std::uniform_real_distribution<double> unit(0, 1);
    Writer oldRun{std::fopen(argv[2], "wb"), {}}, newRun{std::fopen(argv[3], "wb"), {}};
    if (oldRun.out == nullptr || newRun.out == nullptr) return 1;
    oldRun.line(kHeader);
    newRun.line(kHeader);
    char text[200];
    double x = 0, y = 0;  // where the joint starts on the line, old and new
    const auto odometer = [](double at) { return at * 1.004 + 1; };
    long id = 0;
    for (long joint = 0; id < anomalies; ++joint) {
        const double length = 11 + 2 * unit(random);
        const bool cut = joint % 1000 == 500, pup = joint % 1000 == 700, unreported = joint % 1000 == 900;
        std::snprintf(text, sizeof text, "GW-%ld,%.3f,Girth weld,9.525,,,,,\n", joint, x);
        oldRun.line(text);
        if (!cut && !unreported) {
            std::snprintf(text, sizeof text, "W-%ld,%.3f,Girth weld,9.525,,,,,\n", joint,
                          odometer(y) + 0.01 * (2 * unit(random) - 1));
            newRun.line(text);
        }
        for (int k = 0; k < 10 && id < anomalies; ++k, ++id) {
            const double at = (0.05 + 0.09 * k + 0.08 * unit(random)) * length;
            const int depth = 10 + static_cast<int>(40 * unit(random));
            const int len = 10 + static_cast<int>(190 * unit(random)), width = 10 + static_cast<int>(90 * unit(random));
            const int minutes = static_cast<int>(720 * unit(random));
            const char* surface = k % 4 == 0 ? "INT" : "EXT";
            std::snprintf(text, sizeof text, "ML-%ld,%.3f,Metal loss,,%d,%d,%d,%d:%02d,%s\n", id, x + at, depth, len,
                          width, minutes / 60 == 0 ? 12 : minutes / 60, minutes % 60, surface);
            oldRun.line(text);
            if (cut || id % 100 == 37) continue;  // gone
            std::snprintf(text, sizeof text, "A-%ld,%.3f,Metal loss,,%d,%d,%d,%d:%02d,%s\n", id, odometer(y + at),
                          depth + 3, len, width, minutes / 60 == 0 ? 12 : minutes / 60, minutes % 60, surface);
            newRun.line(text);
            if (id % 100 == 71) {  // a new one half a joint away
                std::snprintf(text, sizeof text, "N-%ld,%.3f,Metal loss,,20,30,20,6:00,EXT\n", id,
                              odometer(y + (at + length / 2 > length ? at - length / 2 : at + length / 2)));
                newRun.line(text);
            }
        }
        x += length;
        if (!cut) y += length;
        if (pup) {
            std::snprintf(text, sizeof text, "P-%ld,%.3f,Girth weld,9.525,,,,,\n", joint, odometer(y));
            newRun.line(text);
            y += 1.5;
        }
    }
    oldRun.flush();
    newRun.flush();
    return std::fclose(oldRun.out) == 0 && std::fclose(newRun.out) == 0 ? 0 : 1;
}
