// The records a CSV tokenizer makes of standard input, one field a line
// (escaped), each with the line it starts on: built once with the batch's
// tokenizer and once with libcsv set up as the batch read CSV with it (no
// character trimmed), the two must print the same for any input
// (csv_same_as_libcsv.py). The input is fed in pieces of 3 bytes, so that
// fields and quotes are split across calls too.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#if defined(PIPEVAL_DUMP_LIBCSV)
#include <csv.h>
#else
#include "batch/csv/tokenizer.h"
#endif

namespace {

struct Record {
    std::vector<std::string> fields;
    std::size_t line = 0;
};

void print(const Record& r) {
    std::printf("record at line %zu\n", r.line);
    for (const std::string& f : r.fields) {
        std::printf("  [");
        for (unsigned char c : f) std::printf(c < 32 || c == '\\' ? "\\x%02x" : "%c", c);
        std::printf("]\n");
    }
}

#if defined(PIPEVAL_DUMP_LIBCSV)

// The line a record starts on: the line its first field ends on, less the line breaks in it.
struct Dump {
    Record current;
    std::size_t line = 1;
};

int noSpace(unsigned char) { return 0; }

void onField(void* data, std::size_t size, void* self) {
    auto& d = *static_cast<Dump*>(self);
    const char* text = static_cast<const char*>(data);
    const std::string field = text == nullptr ? std::string() : std::string(text, size);
    if (d.current.fields.empty())
        d.current.line = d.line - static_cast<std::size_t>(std::count(field.begin(), field.end(), '\n'));
    d.current.fields.push_back(field);
}

void onRecord(int, void* self) {
    auto& d = *static_cast<Dump*>(self);
    print(d.current);
    d.current = Record{};
}

void dump(const std::string& input, char delimiter) {
    csv_parser parser;
    csv_init(&parser, 0);
    csv_set_delim(&parser, static_cast<unsigned char>(delimiter));
    csv_set_space_func(&parser, noSpace);
    Dump d;
    // Pieces of 3 bytes, each cut again after a line feed, so that the line is known.
    for (std::size_t i = 0; i < input.size(); i += 3) {
        std::string_view piece = std::string_view(input).substr(i, 3);
        while (!piece.empty()) {
            const std::size_t lineFeed = piece.find('\n');
            const std::size_t size = lineFeed == std::string_view::npos ? piece.size() : lineFeed + 1;
            csv_parse(&parser, piece.data(), size, onField, onRecord, &d);
            if (piece[size - 1] == '\n') ++d.line;
            piece.remove_prefix(size);
        }
    }
    csv_fini(&parser, onField, onRecord, &d);
    csv_free(&parser);
}

#else

struct Dump final : pipeval::batch::csv::TokenHandler {
    explicit Dump(char delimiter) : tokenizer(delimiter) {}
    void field(std::string_view text) override {
        if (current.fields.empty()) current.line = tokenizer.recordLine();
        current.fields.emplace_back(text);
    }
    void recordEnd() override {
        print(current);
        current = Record{};
    }
    pipeval::batch::csv::Tokenizer tokenizer;
    Record current;
};

void dump(const std::string& input, char delimiter) {
    Dump d(delimiter);
    for (std::size_t i = 0; i < input.size(); i += 3) d.tokenizer.feed(std::string_view(input).substr(i, 3), d);
    d.tokenizer.finish(d);
}

#endif

}  // namespace

// With --many, standard input holds many inputs, each as its length in bytes,
// a line end, then its bytes; each is dumped on its own, followed by "next input".
int main(int argc, char** argv) {
    const char delimiter = argc > 1 ? argv[1][0] : ',';
    const bool many = argc > 2 && std::string_view(argv[2]) == "--many";
    const std::string input((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    if (!many) {
        dump(input, delimiter);
        std::printf("end\n");
        return 0;
    }
    std::size_t at = 0;
    while (at < input.size()) {
        const std::size_t end = input.find('\n', at);
        if (end == std::string::npos) return 2;
        const std::size_t length = std::strtoul(input.c_str() + at, nullptr, 10);
        if (end + 1 + length > input.size()) return 2;
        dump(input.substr(end + 1, length), delimiter);
        std::printf("end\nnext input\n");
        at = end + 1 + length;
    }
    return 0;
}
