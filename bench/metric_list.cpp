// Turns a list of MAOP,D,t,SMYS,F,d,L rows in inches into the same anomalies
// as a metric tally gives them: the wall in mm to 2 decimals, the depth in
// percent of the wall to 1 decimal, the length in mm to 1 decimal (MAOP, D,
// SMYS and F as they are). scripts/bench-metric assesses both lists.
//
//   pipeval_metric_list IN.csv OUT.csv
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> split(const std::string& line) {
    std::vector<std::string> fields;
    std::stringstream s(line);
    for (std::string f; std::getline(s, f, ',');) fields.push_back(f);
    return fields;
}

// v to `places` decimals, trailing zeros (and a bare point) dropped.
std::string decimals(double v, int places) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", places, v);
    std::string s = text;
    if (s.find('.') == std::string::npos) return s;
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: pipeval_metric_list IN.csv OUT.csv\n");
        return 2;
    }
    std::ifstream in(argv[1]);
    std::FILE* out = std::fopen(argv[2], "w");
    if (!in || out == nullptr) {
        std::fprintf(stderr, "cannot open %s or %s\n", argv[1], argv[2]);
        return 2;
    }
    std::string line;
    std::getline(in, line);  // MAOP,D,t,SMYS,F,d,L
    std::fprintf(out, "MAOP,D,t [mm],SMYS,F,d [%%],L [mm]\n");
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::vector<std::string> f = split(line);
        if (f.size() != 7) continue;
        const double t = std::stod(f[2]), d = std::stod(f[5]), L = std::stod(f[6]);
        std::fprintf(out, "%s,%s,%s,%s,%s,%s,%s\n", f[0].c_str(), f[1].c_str(), decimals(t * 25.4, 2).c_str(),
                     f[3].c_str(), f[4].c_str(), decimals(d / t * 100, 1).c_str(), decimals(L * 25.4, 1).c_str());
    }
    return std::fclose(out) == 0 ? 0 : 1;
}
