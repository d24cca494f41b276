#pragma once
// What the batch's output is made of, written once: the quantities of an
// assessment (their letters, options, units and where the engine takes
// them) and the columns the output adds after the input's (their names,
// kinds, and how each field is made from an assessed record). The writers,
// the spreadsheet, the report, the Python module, the command line and the
// header matching all read these tables.
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/outcome.h"

namespace pipeval::batch {

struct AssessedRecord;
struct BatchOptions;
struct ColumnMap;

// ---- The quantities ----------------------------------------------------------

// The seven values of one assessment, in the order the prompts ask for them.
enum class Quantity : std::uint8_t { MAOP, D, t, SMYS, F, d, L };
inline constexpr std::size_t kQuantityCount = 7;
inline constexpr std::array<Quantity, kQuantityCount> kQuantities = {
    Quantity::MAOP, Quantity::D, Quantity::t, Quantity::SMYS, Quantity::F, Quantity::d, Quantity::L};
// The place of q in kQuantities and in the arrays that follow its order.
constexpr std::size_t index(Quantity q) { return static_cast<std::size_t>(q); }

// What a quantity measures, and so the units it may come in.
enum class Dimension : std::uint8_t { pressure, length, factor };

struct QuantityInfo {
    Quantity quantity;
    const char* letter;       // "MAOP": its column's name, the prompt's letter
    const char* option;       // "--maop": its pipe-wide option; null when it has none
    const char* keyword;      // "maop": that option as a keyword of assess_frame; null likewise
    const char* optionHelp;   // "MAOP of every record without one": the option's help line
    const char* description;  // "maximum allowable operating pressure"
    Dimension dimension;
    double Inputs::*member;   // where the engine takes it
    // The names inspection exports give its column, as normalizedName makes them.
    std::vector<std::string_view> exportNames;
};

// The quantities in prompt order; quantityInfo(q) is the entry of q.
const std::array<QuantityInfo, kQuantityCount>& quantityTable();
const QuantityInfo& quantityInfo(Quantity q);

// "MAOP", "D", "t", "SMYS", "F", "d", "L": the column names of the values.
const char* letterOf(Quantity q);
std::optional<Quantity> quantityOfLetter(std::string_view letter);
// "MAOP, D, t, SMYS, F, d, L"
std::string letterList();

inline double valueOf(const Inputs& in, Quantity q) { return in.*quantityInfo(q).member; }
inline double& valueOf(Inputs& in, Quantity q) { return in.*quantityInfo(q).member; }

// ---- The output columns ------------------------------------------------------

// How a column is taken by whoever reads it as data: an assessed value (a
// number, in inches or psi), a figure as the screens print it (a number
// shown as text), true or false, or text.
enum class ColumnKind : std::uint8_t { value, figure, flag, text };
const char* columnKindName(ColumnKind kind);  // "value", "figure", "flag", "text"
std::optional<ColumnKind> columnKindNamed(std::string_view name);

struct OutputColumn;

// The field of one column for one record: a view of the record's own text,
// of a constant, or of `scratch`; empty where the record has none.
using FieldOf = std::string_view (*)(const AssessedRecord& record, const OutputColumn& column, std::string& scratch);
// Whether a column is in the output of a run with this header and these options.
using ShownFor = bool (*)(const OutputColumn& column, const ColumnMap& map, const BatchOptions& options);

struct OutputColumn {
    std::string name;
    ColumnKind kind = ColumnKind::text;
    FieldOf field = nullptr;
    bool coloured = false;               // a verdict: its cells coloured in the spreadsheet
    std::optional<Quantity> quantity{};  // a value column: the value it holds
    ShownFor shown = nullptr;            // null: whenever its group is
};

// Columns that come and go together: the columns of an option, say.
struct ColumnGroup {
    std::string name;
    std::vector<OutputColumn> columns;
    // Whether the group is in the output of a run; null: always.
    bool (*shown)(const ColumnMap& map, const BatchOptions& options) = nullptr;
    bool emptyIsNull = true;  // JSON lines: an empty field is null (else "")
};

// The columns a command adds after the input's, group by group, in order.
using ColumnGroups = std::deque<ColumnGroup>;

// The columns `pipeval assess` adds after the input's, group by group: with
// --interaction record_kind, group_id, members, group_note; the letters of
// the values that may not come straight from a column; then the results.
// A new column is one more entry of a group, or a group of its own; another
// command over a list may have groups of its own.
const ColumnGroups& columnGroups();

// Adds a group after the others for as long as it lives (groups added so
// end in the reverse order): a column made for a test. Not to be made or
// ended while a run is going.
class AddedColumns {
public:
    explicit AddedColumns(ColumnGroup group);
    ~AddedColumns();
    AddedColumns(const AddedColumns&) = delete;
    AddedColumns& operator=(const AddedColumns&) = delete;

private:
    std::string name_;
};

// A column named `name` of the given kind whose fields are those of the
// column `like` (any column of the groups): for a column made for a test.
// nullopt when there is no column `like`.
std::optional<OutputColumn> columnLike(std::string name, ColumnKind kind, std::string_view like);

// True when value q may not come straight from a column (converted, in
// percent, from an option, carried, read with a decimal comma, with a
// tolerance added), and so gets a column of its own.
bool mayBeDerived(Quantity q, const ColumnMap& map, const BatchOptions& options);

// The added columns of one run: those of the groups and columns shown, in order.
class OutputLayout {
public:
    OutputLayout() = default;
    OutputLayout(const ColumnMap& map, const BatchOptions& options, const ColumnGroups& groups = columnGroups());

    std::size_t size() const { return columns_.size(); }
    const OutputColumn& column(std::size_t i) const { return *columns_[i].column; }
    bool emptyIsNull(std::size_t i) const { return columns_[i].emptyIsNull; }
    std::vector<std::string> names() const;
    std::vector<Quantity> values() const;  // the quantities of the value columns, in order

    // Hands each added field of the record to put(std::string_view), in column order.
    // put takes each field before the next is made; the scratch text lives on
    // with its thread, so a field longer than a short string's room costs no
    // allocation per record.
    template <typename Put>
    void putFields(const AssessedRecord& record, Put&& put) const {
        thread_local std::string scratch;
        for (const Shown& c : columns_) put(c.column->field(record, *c.column, scratch));
    }

private:
    struct Shown {
        const OutputColumn* column;
        bool emptyIsNull;
    };
    std::vector<Shown> columns_;
};

// MAOP / Psafe with three decimals; "" when Psafe is 0 or was not reached.
std::string erfText(const Outcome& outcome);
// The same of a safe pressure: MAOP/Psafe; empty when it is not finite.
std::string erfText(double MAOP, double Psafe);

}  // namespace pipeval::batch
