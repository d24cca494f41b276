// Turns a list of MAOP,D,t,SMYS,F,d,L rows into an inspection list that
// --interaction can group: the rows come in joints of 40 anomalies on one
// pipe (the joint's first row; each depth keeps its fraction of the wall),
// with an ID, a log distance in metres (about a third of the anomalies a few
// inches past the one before), a clock position, a width and a surface.
//
//   pipeval_interaction_list IN.csv OUT.csv [SEED]
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kJointAnomalies = 40;

std::vector<std::string> split(const std::string& line) {
    std::vector<std::string> fields;
    std::stringstream s(line);
    for (std::string f; std::getline(s, f, ',');) fields.push_back(f);
    return fields;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: pipeval_interaction_list IN.csv OUT.csv [SEED]\n");
        return 2;
    }
    std::ifstream in(argv[1]);
    std::FILE* out = std::fopen(argv[2], "w");
    if (!in || out == nullptr) {
        std::fprintf(stderr, "cannot open %s or %s\n", argv[1], argv[2]);
        return 2;
    }
    std::mt19937_64 random(argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1);
    std::uniform_real_distribution<double> unit(0, 1);
    std::string line;
    std::getline(in, line);  // MAOP,D,t,SMYS,F,d,L
    std::fprintf(out, "Feature ID,Log distance [m],Clock position,Width [in],Surface location,MAOP,D,t,SMYS,F,d,L\n");
    std::vector<std::string> pipe;
    double distance = 0;
    long row = 0;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<std::string> f = split(line);
        if (f.size() != 7) continue;
        if (row % kJointAnomalies == 0) pipe.assign(f.begin(), f.begin() + 5);
        const double depth = std::strtod(f[5].c_str(), nullptr) / std::strtod(f[2].c_str(), nullptr) *
                             std::strtod(pipe[2].c_str(), nullptr);
        distance += unit(random) < 0.35 ? 0.02 + 0.1 * unit(random) : 1 + 30 * unit(random);
        const int minutes = static_cast<int>(unit(random) * 720);
        std::fprintf(out, "ML-%07ld,%.3f,%d:%02d,%.2f,%s,%s,%s,%s,%s,%s,%.4f,%s\n", row + 1, distance,
                     minutes / 60 == 0 ? 12 : minutes / 60, minutes % 60, 0.3 + 4 * unit(random),
                     unit(random) < 0.8 ? "EXT" : "INT", pipe[0].c_str(), pipe[1].c_str(), pipe[2].c_str(),
                     pipe[3].c_str(), pipe[4].c_str(), depth, f[6].c_str());
        ++row;
    }
    return std::fclose(out) == 0 ? 0 : 1;
}
