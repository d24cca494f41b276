// The batch's CSV reader on standard input, its records printed one field a
// line (escaped), built once with libcsv and once with the browser build's
// tokenizer: the two must print the same for any input (csv_same_as_libcsv.py).
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

#include "batch/csv_reader.h"

int main(int argc, char** argv) {
    using namespace pipeval::batch;
    const char delimiter = argc > 1 ? argv[1][0] : ',';
    std::string input((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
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
    for (std::size_t i = 0; i < input.size() && ok; i += 3) ok = reader.feed(std::string_view(input).substr(i, 3));
    ok = ok && reader.finish();
    std::printf(ok ? "end\n" : "fault: %s\n", reader.error().c_str());
}
