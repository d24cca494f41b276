// The batch's CSV tokenizer against libcsv, which the batch read CSV with
// before, in the same run: on a list of plain numbers (the shape of the shared
// floor's generated lists) and on a tally with every field quoted (commas,
// doubled quotes and line ends inside quotes), each 1 M records by default
// (PIPEVAL_BENCH_CSV_RECORDS). Two levels: the tokenizer alone (the record
// splitter's use: every field seen, none kept), and the reader (each record's
// fields as strings, as the batch's parse stage makes them). The figure to
// read is the ratio of ours to libcsv's time for the same list and level.
#include <benchmark/benchmark.h>
#include <csv.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "batch/csv/tokenizer.h"
#include "batch/csv_reader.h"

namespace {

using pipeval::batch::CsvReader;
using pipeval::batch::InputRecord;
namespace csv = pipeval::batch::csv;

std::size_t recordCount() {
    const char* text = std::getenv("PIPEVAL_BENCH_CSV_RECORDS");
    return text != nullptr ? std::strtoul(text, nullptr, 10) : 1000000;
}

// MAOP,D,t,SMYS,F,d,L rows of realistic numbers.
const std::string& plainList() {
    static const std::string list = [] {
        std::mt19937_64 random(1);
        auto uniform = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(random); };
        std::string text = "MAOP,D,t,SMYS,F,d,L\n";
        char line[160];
        for (std::size_t i = 0, n = recordCount(); i < n; ++i) {
            const double t = uniform(0.2, 0.9);
            std::snprintf(line, sizeof line, "%.0f,%.3f,%.3f,%.0f,%.2f,%.4f,%.2f\n", uniform(500, 1500),
                          uniform(6, 48), t, uniform(35000, 80000), uniform(0.4, 0.8), t * uniform(0.1, 0.8),
                          uniform(0.5, 40));
            text += line;
        }
        return text;
    }();
    return list;
}

// A vendor's tally with every field quoted, some holding commas, doubled quotes or a line end.
const std::string& quotedTally() {
    static const std::string list = [] {
        std::mt19937_64 random(7);
        const char* const types[] = {"Metal loss", "Girth weld", "Anomaly", "Dent"};
        const char* const comments[] = {"", "near weld \"\"GW-12\"\", see photo", "external, general corrosion",
                                        "lamination\r\nre-inspect", "ok"};
        std::string text = "\"Feature No.\",\"Log distance [m]\",\"Feature type\",\"Feature identification\","
                           "\"WT [mm]\",\"Depth [%t]\",\"Length [mm]\",\"Width [mm]\",\"Orientation [hh:mm]\",\"Comment\"\r\n";
        char line[320];
        for (std::size_t i = 0, n = recordCount(); i < n; ++i) {
            std::snprintf(line, sizeof line,
                          "%zu,\"%.3f\",\"%s\",\"Corrosion, external\",\"9.525\",\"%d\",\"%.1f\",\"%d\",\"%02d:%02d\",\"%s\"\r\n",
                          i + 1, double(i) * 2.5, types[random() % 4], int(5 + random() % 55),
                          5 + double(random() % 2950) / 10, int(5 + random() % 195), int(1 + random() % 12),
                          int(15 * (random() % 4)), comments[random() % 5]);
            text += line;
        }
        return text;
    }();
    return list;
}

constexpr std::size_t kBlock = 8 * 1024;  // as the batch reads

// ---- the tokenizer alone

struct Counter final : csv::TokenHandler {
    void field(std::string_view text) override { bytes += text.size(); }
    void recordEnd() override { ++records; }
    std::size_t bytes = 0, records = 0;
};

void oursTokenizer(benchmark::State& state, const std::string& list) {
    for (auto _ : state) {
        Counter counter;
        csv::Tokenizer tokenizer(',');
        for (std::size_t i = 0; i < list.size(); i += kBlock)
            tokenizer.feed(std::string_view(list).substr(i, kBlock), counter);
        tokenizer.finish(counter);
        benchmark::DoNotOptimize(counter.bytes);
        state.counters["records"] = double(counter.records);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * list.size()));
}

int noSpace(unsigned char) { return 0; }

void libcsvTokenizer(benchmark::State& state, const std::string& list) {
    for (auto _ : state) {
        Counter counter;
        csv_parser parser;
        csv_init(&parser, 0);
        csv_set_delim(&parser, ',');
        csv_set_space_func(&parser, noSpace);
        auto onField = [](void*, std::size_t size, void* c) { static_cast<Counter*>(c)->bytes += size; };
        auto onRecord = [](int, void* c) { ++static_cast<Counter*>(c)->records; };
        for (std::size_t i = 0; i < list.size(); i += kBlock)
            csv_parse(&parser, list.data() + i, std::min(kBlock, list.size() - i), onField, onRecord, &counter);
        csv_fini(&parser, onField, onRecord, &counter);
        csv_free(&parser);
        benchmark::DoNotOptimize(counter.bytes);
        state.counters["records"] = double(counter.records);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * list.size()));
}

// ---- the reader: every record's fields as strings, with its line

void oursReader(benchmark::State& state, const std::string& list) {
    for (auto _ : state) {
        std::size_t records = 0, bytes = 0;
        CsvReader reader(',', [&](InputRecord&& r) {
            ++records;
            bytes += r.fields.back().size();
        });
        for (std::size_t i = 0; i < list.size(); i += kBlock) reader.feed(std::string_view(list).substr(i, kBlock));
        if (!reader.finish()) state.SkipWithError(reader.error().c_str());
        benchmark::DoNotOptimize(bytes);
        state.counters["records"] = double(records);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * list.size()));
}

// The batch's reader as it was on libcsv: the bytes fed a line at a time, so
// that the line a record starts on is known.
class LibcsvReader {
public:
    template <class Callback>
    LibcsvReader(Callback callback) : onRecord_(callback) {
        csv_init(&parser_, 0);
        csv_set_delim(&parser_, ',');
        csv_set_space_func(&parser_, noSpace);
    }
    ~LibcsvReader() { csv_free(&parser_); }
    void feed(std::string_view bytes) {
        while (!bytes.empty()) {
            const auto end = bytes.find('\n');
            const std::size_t size = end == std::string_view::npos ? bytes.size() : end + 1;
            csv_parse(&parser_, bytes.data(), size, onField, onRecordEnd, this);
            if (end != std::string_view::npos) ++line_;
            bytes.remove_prefix(size);
        }
    }
    void finish() { csv_fini(&parser_, onField, onRecordEnd, this); }

private:
    static void onField(void* data, std::size_t size, void* self) {
        auto& r = *static_cast<LibcsvReader*>(self);
        const char* text = static_cast<const char*>(data);
        if (r.current_.fields.empty()) {
            r.current_.fields.reserve(r.width_);
            r.current_.line = r.line_ - std::size_t(std::count(text, text + size, '\n'));
        }
        r.current_.fields.emplace_back(text == nullptr ? "" : std::string(text, size));
    }
    static void onRecordEnd(int, void* self) {
        auto& r = *static_cast<LibcsvReader*>(self);
        InputRecord record = std::move(r.current_);
        r.width_ = std::max(r.width_, record.fields.size());
        r.current_ = InputRecord{};
        if (!(record.fields.empty() || (record.fields.size() == 1 && record.fields[0].empty())))
            r.onRecord_(std::move(record));
    }
    csv_parser parser_;
    std::function<void(InputRecord&&)> onRecord_;
    InputRecord current_;
    std::size_t width_ = 8, line_ = 1;
};

void libcsvReader(benchmark::State& state, const std::string& list) {
    for (auto _ : state) {
        std::size_t records = 0, bytes = 0;
        LibcsvReader reader([&](InputRecord&& r) {
            ++records;
            bytes += r.fields.back().size();
        });
        for (std::size_t i = 0; i < list.size(); i += kBlock) reader.feed(std::string_view(list).substr(i, kBlock));
        reader.finish();
        benchmark::DoNotOptimize(bytes);
        state.counters["records"] = double(records);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * list.size()));
}

}  // namespace

int main(int argc, char** argv) {
    const std::pair<const char*, const std::string*> lists[] = {{"plain", &plainList()}, {"quoted", &quotedTally()}};
    for (const auto& [name, list] : lists) {
        const std::string& l = *list;
        const std::string n = name;
        benchmark::RegisterBenchmark(("tokenizer/" + n + "/libcsv").c_str(), [&l](benchmark::State& s) { libcsvTokenizer(s, l); });
        benchmark::RegisterBenchmark(("tokenizer/" + n + "/ours").c_str(), [&l](benchmark::State& s) { oursTokenizer(s, l); });
        benchmark::RegisterBenchmark(("reader/" + n + "/libcsv").c_str(), [&l](benchmark::State& s) { libcsvReader(s, l); });
        benchmark::RegisterBenchmark(("reader/" + n + "/ours").c_str(), [&l](benchmark::State& s) { oursReader(s, l); });
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
