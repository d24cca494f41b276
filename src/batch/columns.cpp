/*
 * Works out which column of a table header gives each quantity, the feature type and the
 * identification, and in which unit. Choices made by option, on their own or read from a
 * NAME=HEADER text, are collected in the batch options first; matching then applies them before it
 * tries to recognize the remaining headers by name. Header names are compared without their unit,
 * case and punctuation where an exact comparison does not settle it. Problems in the header are
 * gathered as messages in the result instead of stopping at the first.
 */
#include "batch/columns.h"

#include <algorithm>

#include "batch/text.h"

namespace pipeval::batch {

namespace {

// Accepts ASCII letters and digits only, so the result does not depend on the locale.
bool isAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool isFeatureTypeName(const std::string& n) {
    return n == "featuretype" || n == "event" || n == "eventtype" || n == "type" || n == "anomalytype";
}
bool isIdentificationName(const std::string& n) {
    return n == "featureidentification" || n == "identification" || n == "featureclass" ||
           n == "eventdescription";
}
bool isInternalDiameterName(const std::string& n) {
    return n == "id" || n == "internaldiameter" || n == "insidediameter" || n == "innerdiameter";
}

// A column of the header that could give q, by letter or by export name.
std::optional<Quantity> quantityOfHeader(std::string_view header) {
    // The letter is looked up in the name as written, because normalizing lowers the case and
    // would make D and d the same. Only then are the export names tried, in normalized form.
    const auto [name, unit] = splitUnit(header);
    if (auto q = quantityOfLetter(name)) return q;
    const std::string n = normalizedName(header);
    for (const QuantityInfo& info : quantityTable())
        for (std::string_view exported : info.exportNames)
            if (n == exported) return info.quantity;
    return std::nullopt;
}

// Looks through all headers for the exact text before comparing normalized names. With columns "D"
// and "d", asking for "d" must find the second, though both normalize to "d". Within each pass the
// leftmost match wins.
std::optional<std::size_t> findHeader(const std::vector<std::string>& header, std::string_view wanted) {
    for (std::size_t i = 0; i < header.size(); ++i)
        if (trimmed(header[i]) == trimmed(wanted)) return i;
    const std::string n = normalizedName(wanted);
    // A text without letters or digits normalizes to nothing and would otherwise match any other
    // such header.
    for (std::size_t i = 0; i < header.size(); ++i)
        if (!n.empty() && normalizedName(header[i]) == n) return i;
    return std::nullopt;
}

// Holds the state of one match. The header and options are kept by reference and must outlive it,
// and run() moves the result out, so an object serves for one run.
class Matcher {
public:
    Matcher(const std::vector<std::string>& header, const BatchOptions& options)
        : header_(header), options_(options) {
        result_.map.header = header;
    }

    HeaderMatch run() {
        // Marked even when the wanted header is missing, so that a failed override is reported and
        // not silently replaced by a column recognized by name.
        std::array<bool, kQuantityCount> overridden{};
        for (const auto& [q, wanted] : options_.columnOverrides) {
            overridden[index(q)] = true;
            if (auto i = findHeader(header_, wanted)) setColumn(q, *i);
            else noSuchColumn(letterOf(q), wanted);
        }
        // These two must be settled before the loop over the columns, which checks them to avoid
        // giving one column both roles.
        namedColumn("type", options_.typeColumn, result_.map.featureType);
        namedColumn("identification", options_.identificationColumn, result_.map.identification);
        for (std::size_t i = 0; i < header_.size(); ++i) matchColumn(i, overridden);
        // Has to follow both the overrides and the name matching, since it reports whatever is
        // still empty.
        for (Quantity q : kQuantities) checkFound(q);
        if (options_.methods.any())
            result_.map.methodColumns = matchMethodColumns(header_, options_, result_.errors.messages);
        if (!result_.errors.empty()) result_.errors.notes.push_back("headers found: " + headersFound());
        return std::move(result_);
    }

private:
    static std::size_t index(Quantity q) { return static_cast<std::size_t>(q); }

    void error(std::string message) { result_.errors.messages.push_back(std::move(message)); }
    void noSuchColumn(std::string_view name, std::string_view wanted) {
        error(columnOption(name, quoted(wanted), options_.spelling) + ": no such column");
    }

    // The feature-type or identification column as an option names it.
    void namedColumn(std::string_view name, const std::optional<std::string>& wanted, std::optional<std::size_t>& column) {
        if (!wanted) return;
        // A header that is not found leaves the column empty, and matchColumn does not fall back
        // on names once the option is given.
        column = findHeader(header_, *wanted);
        if (!column) noSuchColumn(name, *wanted);
    }

    // For the feature type and identification the first matching column is kept and later ones are
    // passed over. Two columns for one quantity are an error instead, because picking either could
    // evaluate the wrong values.
    void matchColumn(std::size_t i, const std::array<bool, kQuantityCount>& overridden) {
        const std::string n = normalizedName(header_[i]);
        // A column named for one of the two by an option is not the other too.
        if (isFeatureTypeName(n) && !options_.typeColumn && !result_.map.featureType &&
            result_.map.identification != i)
            result_.map.featureType = i;
        if (isIdentificationName(n) && !options_.identificationColumn && !result_.map.identification &&
            result_.map.featureType != i)
            result_.map.identification = i;
        if (isInternalDiameterName(n)) internalDiameter_ = i;
        const auto q = quantityOfHeader(header_[i]);
        if (!q || overridden[index(*q)]) return;
        auto& existing = result_.map.values[index(*q)];
        if (existing && existing->index != i) {
            error("columns " + quoted(header_[existing->index]) + " and " + quoted(header_[i]) + " both give " +
                  letterOf(*q) + ": choose one with " + columnOption(letterOf(*q), "HEADER", options_.spelling));
            return;
        }
        setColumn(*q, i);
    }

    // Records the column only if its unit is acceptable; after a unit error the quantity keeps
    // what it had. A header without brackets gets Unit::none. Any bracketed text counts as a unit,
    // so "d (max)" is looked up as the unit "max".
    void setColumn(Quantity q, std::size_t i) {
        const auto [name, unitText] = splitUnit(header_[i]);
        Unit unit = Unit::none;
        if (!unitText.empty()) {
            const auto named = unitNamed(unitText);
            if (!named) {
                error("column " + quoted(header_[i]) + ": unknown unit " + quoted(unitText));
                return;
            }
            if (!unitFits(q, *named)) {
                error("column " + quoted(header_[i]) + ": " + unitText + " is not a unit of " + letterOf(q));
                return;
            }
            unit = *named;
        }
        result_.map.values[index(q)] = ValueColumn{i, unit};
    }

    void checkFound(Quantity q) {
        // A quantity given once for the whole pipe needs no column.
        if (result_.map.values[index(q)] || options_.pipeWide[index(q)]) return;
        const QuantityInfo& info = quantityInfo(q);
        std::string message = std::string("no column gives ") + info.letter + " (" + info.description +
                              "): use " + columnOption(info.letter, "HEADER", options_.spelling);
        // Quantities without a pipe-wide option have a null option here, so the message offers
        // only the column choice.
        if (info.option != nullptr) message += " or " + pipeWideOption(q, options_.spelling);
        error(message);
        if (q == Quantity::D && internalDiameter_)
            result_.errors.notes.push_back("column " + quoted(header_[*internalDiameter_]) +
                                           " is an internal diameter; D is the outside diameter");
    }

    std::string headersFound() const {
        std::string list;
        for (const auto& h : header_) list += (list.empty() ? "" : ", ") + quoted(h);
        return list.empty() ? "none" : list;
    }

    const std::vector<std::string>& header_;
    const BatchOptions& options_;
    HeaderMatch result_;
    // Serves only the note that explains a missing D; if several headers match, the last one is
    // named.
    std::optional<std::size_t> internalDiameter_;
};

}  // namespace

// Splits a trailing [unit] or (unit) off a header: "d [in]" has its bracket at 2 and size 6, so
// the unit is the 6 - 2 - 2 = 2 characters from 3, "in". The last opening bracket of the same kind
// counts, so "Depth (max) [mm]" gives "Depth (max)" and "mm". Without a matching opening bracket
// the whole trimmed header is the name and the unit is empty.
std::pair<std::string, std::string> splitUnit(std::string_view header) {
    std::string_view h = trimmed(header);
    if (!h.empty() && (h.back() == ']' || h.back() == ')')) {
        const char open = h.back() == ']' ? '[' : '(';
        const auto at = h.rfind(open);
        if (at != std::string_view::npos) {
            return {std::string(trimmed(h.substr(0, at))),
                    std::string(trimmed(h.substr(at + 1, h.size() - at - 2)))};
        }
    }
    return {std::string(h), ""};
}

// Drops the unit first, then everything but letters and digits: "Wall Thickness (mm)" becomes
// "wallthickness". The result can be empty.
std::string normalizedName(std::string_view header) {
    const std::string name = splitUnit(header).first;
    std::string n;
    for (char c : name)
        if (isAlnum(c)) n.push_back(lower(c));
    return n;
}

// The names must already be in normalized form, as they are compared with normalized headers; the
// leftmost match is returned.
std::optional<std::size_t> columnNamed(const std::vector<std::string>& header, const std::set<std::string>& names) {
    for (std::size_t i = 0; i < header.size(); ++i)
        if (names.count(normalizedName(header[i]))) return i;
    return std::nullopt;
}

const std::set<std::string>& featureIdNames() {
    static const std::set<std::string> names = {"featureid", "anomalyid", "defectid", "featureno", "featurenumber",
                                                "anomalyno", "anomalynumber"};
    return names;
}

HeaderMatch matchHeader(const std::vector<std::string>& header, const BatchOptions& options) {
    return Matcher(header, options).run();
}

// Stops at the first bad line with its file name and number in `error`; overrides from the lines
// before it stay in the options.
bool readColumnOverrides(std::string_view text, std::string_view fileName, BatchOptions& options,
                         std::string& error) {
    std::size_t lineNumber = 0;
    while (!text.empty()) {
        // Counted before blank and comment lines are skipped, so the number reported is the one an
        // editor shows.
        ++lineNumber;
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // The last line may lack a newline; then the rest of the text is consumed and the loop
        // ends.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        line = trimmed(line);
        if (line.empty() || line.front() == '#') continue;
        // Splits at the first equals sign, so a header may contain further ones. A line without
        // any gets an empty name.
        const auto eq = line.find('=');
        const std::string_view name = eq == std::string_view::npos ? std::string_view() : trimmed(line.substr(0, eq));
        std::string_view wanted = trimmed(line.substr(eq == std::string_view::npos ? 0 : eq + 1));
        // Strips one enclosing pair of quotes; quotes inside the header stay.
        if (wanted.size() >= 2 && wanted.front() == '"' && wanted.back() == '"')
            wanted = wanted.substr(1, wanted.size() - 2);
        if (!setColumnOverride(name, wanted, options)) {
            error = std::string(fileName) + ":" + std::to_string(lineNumber) + ": not NAME=HEADER with NAME one of " +
                    columnNameList() + ": " + quoted(line);
            return false;
        }
    }
    return true;
}

// Only records the choice; whether the header exists is found out in matchHeader. Repeated
// quantities are appended and applied in order, so a later usable column replaces an earlier one,
// while type and identification are simply overwritten.
bool setColumnOverride(std::string_view name, std::string_view header, BatchOptions& options) {
    if (const auto q = quantityOfLetter(name)) options.columnOverrides.emplace_back(*q, std::string(header));
    else if (name == "type") options.typeColumn = std::string(header);
    else if (name == "identification") options.identificationColumn = std::string(header);
    else return false;
    return true;
}

// Must list the same names that setColumnOverride accepts, since the error for a bad line quotes
// it.
std::string columnNameList() { return letterList() + ", type, identification"; }

}  // namespace pipeval::batch
