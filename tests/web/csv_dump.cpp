// The batch's CSV reader on standard input, its records printed one field a
// line (escaped), built once with libcsv and once with the browser build's
// tokenizer: the two must print the same for any input (csv_same_as_libcsv.py).
//
//   pipeval_csv_dump_... DELIMITER          the whole of standard input is one input
//   pipeval_csv_dump_... DELIMITER --many   standard input holds many inputs, each as
//                                           its length in bytes, a line end, then its bytes;
//                                           each input's records end with "next input"
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>

#include "batch/csv_reader.h"

namespace {

void dump(std::string_view input, char delimiter) {
    using namespace pipeval::batch;
    CsvReader reader(delimiter, [](InputRecord&& r) {
        std::printf("record at line %zu\n", r.line);
        for (const std::string& f : r.fields) {
            std::printf("  [");
            for (unsigned char c : f) std::printf(c < 32 || c == '\\' ? "\\x%02x" : "%c", c);
            std::printf("]\n");
        }
    });
    // In pieces of 3 bytes, so that fields and quotes are split across calls too.
    bool ok = true;
    for (std::size_t i = 0; i < input.size() && ok; i += 3) ok = reader.feed(input.substr(i, 3));
    ok = ok && reader.finish();
    std::printf(ok ? "end\n" : "fault: %s\n", reader.error().c_str());
}

}  // namespace

int main(int argc, char** argv) {
    const char delimiter = argc > 1 ? argv[1][0] : ',';
    const bool many = argc > 2 && std::string_view(argv[2]) == "--many";
    std::string input((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    if (!many) {
        dump(input, delimiter);
        return 0;
    }
    std::size_t at = 0;
    while (at < input.size()) {
        const std::size_t end = input.find('\n', at);
        if (end == std::string::npos) return 2;
        const std::size_t length = std::strtoul(input.c_str() + at, nullptr, 10);
        if (end + 1 + length > input.size()) return 2;
        dump(std::string_view(input).substr(end + 1, length), delimiter);
        std::printf("next input\n");
        at = end + 1 + length;
    }
    return 0;
}
