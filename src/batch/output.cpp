/*
 * Turns assessed records into CSV or JSONL bytes and hands them to a stdio stream or a ByteOutput.
 * TextSink::begin fixes the column names, the layout and the JSON forms and writes the CSV header;
 * appendLine, which both prepare calls share, formats from that state, and the write calls pass
 * the finished bytes on. So begin must run before any prepare, and the ColumnMap it gets must
 * outlive the formatting, because the sink keeps only its address. Once a write has failed, no
 * more bytes go out.
 */
#include "batch/output.h"

#include <algorithm>
#include <cstdio>

#include <nlohmann/json.hpp>

namespace pipeval::batch {

namespace {

// Quoted when a reader would otherwise split it, trim its spaces, or take
// its start for a byte-order mark.
bool needsQuotes(std::string_view field, char delimiter) {
    // front() and back() below need at least one byte. An empty field is written as nothing
    // between its delimiters.
    if (field.empty()) return false;
    if (field.front() == ' ' || field.back() == ' ') return true;
    if (field.front() == '\xEF' && field.starts_with("\xEF\xBB\xBF")) return true;
    // The quote and the line ends lie below '#', as most delimiters do not:
    // one comparison passes most bytes.
    for (const char c : field)
        if ((static_cast<unsigned char>(c) < '#' || c == delimiter) &&
            (c == delimiter || c == '"' || c == '\n' || c == '\r'))
            return true;
    return false;
}

}  // namespace

std::vector<Quantity> derivedQuantities(const ColumnMap& map, const BatchOptions& options) {
    std::vector<Quantity> qs;
    for (Quantity q : kQuantities)
        if (mayBeDerived(q, map, options)) qs.push_back(q);
    return qs;
}

std::vector<std::string> addedColumnNames(const ColumnMap& map, const BatchOptions& options) {
    return OutputLayout(map, options).names();
}

// A name that stands twice is kept twice here; only JSONL makes the names differ, in
// TextSink::begin.
std::vector<std::string> outputColumnNames(const ColumnMap& map, const OutputLayout& layout) {
    std::vector<std::string> names = map.header;
    const auto added = layout.names();
    names.insert(names.end(), added.begin(), added.end());
    return names;
}

std::vector<std::string> outputColumnNames(const ColumnMap& map, const BatchOptions& options) {
    return outputColumnNames(map, OutputLayout(map, options));
}

std::vector<std::string> addedFields(const AssessedRecord& record, const ColumnMap& map,
                                     const BatchOptions& options) {
    std::vector<std::string> out;
    OutputLayout(map, options).putFields(record, [&](std::string_view f) { out.emplace_back(f); });
    return out;
}

std::vector<std::string> outputFields(const AssessedRecord& record, const ColumnMap& map,
                                      const OutputLayout& layout) {
    // Sized by the header, not by the record, so the added values start at the same index in each
    // line: with 3 headers and 2 fields, out[2] stays empty and the added ones begin at 3. Fields
    // beyond the header are dropped.
    std::vector<std::string> out(map.header.size());
    for (std::size_t i = 0; i < out.size() && i < record.input.fields.size(); ++i) out[i] = record.input.fields[i];
    out.reserve(out.size() + layout.size());
    layout.putFields(record, [&](std::string_view f) { out.emplace_back(f); });
    return out;
}

std::vector<std::string> outputFields(const AssessedRecord& record, const ColumnMap& map,
                                      const BatchOptions& options) {
    return outputFields(record, map, OutputLayout(map, options));
}

void appendCsvField(std::string& out, std::string_view f, char delimiter) {
    if (!needsQuotes(f, delimiter)) {
        out.append(f.data(), f.size());
        return;
    }
    out.push_back('"');
    for (char c : f) {
        // A quote inside a quoted field is doubled: 6" pipe becomes "6"" pipe".
        if (c == '"') out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
}

void appendCsvLine(std::string& out, const std::vector<std::string>& fields, char delimiter) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) out.push_back(delimiter);
        appendCsvField(out, fields[i], delimiter);
    }
    out.push_back('\n');
}

std::vector<JsonForm> jsonForms(const ColumnMap& map, const OutputLayout& layout) {
    // The input columns get the default form, so their text stays a string even when it is empty
    // or reads "true".
    std::vector<JsonForm> forms(map.header.size());
    for (std::size_t i = 0; i < layout.size(); ++i)
        forms.push_back({layout.column(i).kind == ColumnKind::flag, layout.emptyIsNull(i)});
    return forms;
}

void appendJsonLine(std::string& out, const std::vector<std::string>& names, const std::vector<std::string>& fields,
                    const std::vector<JsonForm>& forms) {
    // ordered_json keeps the keys in the order of the columns. Assigning to a name already present
    // would overwrite the earlier value, so the names have to be unique.
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    for (std::size_t i = 0; i < names.size() && i < fields.size(); ++i) {
        const std::string& name = names[i];
        const std::string& value = fields[i];
        const JsonForm form = i < forms.size() ? forms[i] : JsonForm{};
        // An empty flag is neither true nor false: it goes on to the next two branches and becomes
        // null or "".
        if (form.flag && !value.empty()) object[name] = value == "true";
        else if (value.empty() && form.emptyIsNull) object[name] = nullptr;
        else object[name] = value;
    }
    // Indent -1 keeps the object on one line, and line breaks inside values are escaped. With the
    // replace handler, bytes that are not valid UTF-8 become U+FFFD; the default handler would
    // throw.
    out += object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    out.push_back('\n');
}

// JSON keys must differ: a name that repeats (an input header that is also
// an added column's name) gets "_2", "_3", ... from its second time on.
std::vector<std::string> uniqueNames(std::vector<std::string> names) {
    for (std::size_t i = 0; i < names.size(); ++i) {
        int seen = 1;
        for (std::size_t j = 0; j < i; ++j)
            if (names[j] == names[i]) ++seen;
        if (seen == 1) continue;
        std::string candidate;
        // The search covers the later names too, so a made name cannot collide with one still to
        // come: a, a, a_2 gives a, a_3, a_2. A name already changed no longer counts in seen, so a
        // third "a" also starts at a_2, finds it taken and gets a_3.
        do {
            candidate = names[i] + "_" + std::to_string(seen++);
        } while (std::find(names.begin(), names.end(), candidate) != names.end());
        names[i] = candidate;
    }
    return names;
}

void TextSink::begin(const ColumnMap& map) {
    map_ = &map;
    layout_ = OutputLayout(map, options_, groups_);
    names_ = outputColumnNames(map, layout_);
    if (options_.format == OutputFormat::jsonl) names_ = uniqueNames(std::move(names_));
    forms_ = jsonForms(map, layout_);
    if (options_.format == OutputFormat::csv) {
        std::string line;
        appendCsvLine(line, names_, options_.delimiter);
        writeBytes(line);
    }
}

void TextSink::prepare(AssessedRecord& record) const {
    record.prepared.clear();
    record.prepared.reserve(256);
    appendLine(record, record.prepared);
}

void TextSink::prepareAll(std::vector<AssessedRecord>& records, std::string& block) const {
    // 160 bytes a record is only a first guess; the block grows when the lines are longer. What it
    // already holds is kept.
    block.reserve(block.size() + records.size() * 160);
    for (const AssessedRecord& r : records) appendLine(r, block);
}

void TextSink::appendLine(const AssessedRecord& record, std::string& out) const {
    if (options_.format == OutputFormat::jsonl) {
        appendJsonLine(out, names_, outputFields(record, *map_, layout_), forms_);
        return;
    }
    // Straight into the line: no vector of fields on the way.
    const char delimiter = options_.delimiter;
    const auto& fields = record.input.fields;
    // The delimiter is written even where the record has run out of fields, which keeps the column
    // count: headers a, b, c with the fields 1, 2 give "1,2,". The result must match outputFields
    // followed by appendCsvLine.
    for (std::size_t i = 0; i < map_->header.size(); ++i) {
        if (i > 0) out.push_back(delimiter);
        if (i < fields.size()) appendCsvField(out, fields[i], delimiter);
    }
    layout_.putFields(record, [&](std::string_view f) {
        out.push_back(delimiter);
        appendCsvField(out, f, delimiter);
    });
    out.push_back('\n');
}

void TextSink::write(const AssessedRecord& record) { writeBytes(record.prepared); }

void TextSink::writeAll(const std::vector<AssessedRecord>&, const std::string& block) { writeBytes(block); }

void TextSink::writeBytes(std::string_view bytes) {
    // A failure is final: writing on after it would leave a gap in the middle of the output.
    if (failed_ || bytes.empty()) return;
    if (out_ == nullptr) failed_ = !output_.write(bytes);
    else if (std::fwrite(bytes.data(), 1, bytes.size(), out_) != bytes.size()) failed_ = true;
}

// Buffered bytes may fail only at the flush, so failed() has its final answer after this call. The
// stream is flushed even after a failed write, a ByteOutput only when nothing has failed.
void TextSink::end(const Totals&) {
    if (out_ != nullptr) {
        if (std::fflush(out_) != 0) failed_ = true;
    } else if (!failed_ && !output_.flush()) {
        failed_ = true;
    }
}

}  // namespace pipeval::batch
