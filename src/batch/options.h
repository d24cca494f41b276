#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "batch/exceedance.h"
#include "batch/interaction.h"
#include "batch/method_options.h"
#include "batch/schema.h"

namespace pipeval::batch {

enum class LengthUnit : std::uint8_t { in, mm };
enum class PressureUnit : std::uint8_t { psi, kPa, MPa, bar };
enum class OutputFormat : std::uint8_t { csv, jsonl };
// The unit of a log-distance column without one in its header.
enum class DistanceUnit : std::uint8_t { m, ft, mm, in };
// How a front end names its options in the messages: the command line's
// flags ("--wall", "--column t=HEADER") or the keywords of assess_frame
// ("wall=", "columns={\"t\": HEADER}").
enum class OptionSpelling : std::uint8_t { flags, keywords };

// Everything `pipeval assess` is told on its command line, apart from the
// input and output files.
struct BatchOptions {
    // Units of the columns without a unit in their header and of the pipe-wide values.
    LengthUnit lengthUnit = LengthUnit::in;
    PressureUnit pressureUnit = PressureUnit::psi;

    // Pipe-wide values (--maop, --diameter, --wall, --smys, --factor), as
    // typed, in the units above; they fill a value with no column or an empty field.
    std::array<std::optional<std::string>, kQuantityCount> pipeWide;

    // --column NAME=HEADER and the lines of --columns FILE: the header that gives a value.
    std::vector<std::pair<Quantity, std::string>> columnOverrides;
    // --column type=HEADER, --column identification=HEADER: the feature-type
    // and identification columns, for a header the matching does not know.
    std::optional<std::string> typeColumn, identificationColumn;

    char delimiter = ',';
    bool decimalComma = false;  // "0,375" reads as .375

    // The feature types assessed when the list has a type column: empty means
    // the default list (defaultAssessTypes).
    std::vector<std::string> assessTypes;
    bool carryWall = true;  // a girth weld's wall carries to the rows after it

    // Interacting anomalies (--interaction): the rule, its fixed spacings
    // already in inches; none: every record is assessed alone.
    std::optional<InteractionRule> interaction;
    bool interactionAnySurface = false;   // internal and external anomalies interact
    std::optional<DistanceUnit> distanceUnit;  // none: the length unit
    // --column distance|clock|width|surface|id=HEADER: the place columns named.
    std::vector<std::pair<std::string, std::string>> placeColumns;

    // Sizing tolerances added before the assessment: --depth-tolerance in %
    // of the wall, --length-tolerance already in inches.
    double depthTolerance = 0;
    double lengthTolerance = 0;

    // --tool-tolerance and the options that go with it: the probabilities
    // that each anomaly is worse than reported; none: no such columns.
    std::optional<ExceedanceOptions> exceedance;
    // The methods beside the classic one (--methods and the options with it).
    MethodOptions methods;

    OutputFormat format = OutputFormat::csv;
    unsigned jobs = 0;  // 0: every core
    bool quiet = false;
    OptionSpelling spelling = OptionSpelling::flags;
};

// The pipe-wide option of q as the messages name it: "--wall" or "wall=";
// "" when q has none.
std::string pipeWideOption(Quantity q, OptionSpelling spelling);
// The option that names the column of `name` (a letter, type,
// identification or a place column), with `header` as it is to be shown:
// --column t=HEADER, or columns={"t": HEADER}.
std::string columnOption(std::string_view name, std::string_view header, OptionSpelling spelling);
// "--interaction" or "interaction=".
const char* interactionOption(OptionSpelling spelling);

// Checks the pipe-wide values as typed (texts[q], "" for none; with the
// decimal comma set in options, "0,72" is .72) and sets them in options.
// "" or the message of the first fault ("--maop: \"abc\" is not a number").
std::string setPipeWideValues(const std::array<std::string, kQuantityCount>& texts, BatchOptions& options);

// --interaction, the options that go with it and the sizing tolerances, as
// typed on the command line or given to assess_frame.
struct InteractionTexts {
    std::string rule;            // "3t", "6t", "AXIAL,CIRC" (in the length unit); "" for none
    bool anySurface = false;
    std::string distanceUnit;    // "m", "ft", "mm", "in"; "" for the length unit
    std::string depthTolerance;  // % of the wall; "" for none
    std::string lengthTolerance; // in the length unit; "" for none
};
// How a front end spells those options in its messages.
struct InteractionNames {
    const char* rule;
    const char* anySurface;
    const char* distanceUnit;
    const char* depthTolerance;
    const char* lengthTolerance;
};
// Checks the texts and sets them in `options`, whose length unit is set
// already: the spacings and the length tolerance in inches. "" or the
// message of the first fault ("--depth-tolerance: \"x\" is not a number").
std::string setInteractionOptions(const InteractionTexts& texts, const InteractionNames& names, BatchOptions& options);

// "metal loss", "corrosion", "ML", ...: the feature types assessed by default.
const std::vector<std::string>& defaultAssessTypes();
// "girth weld", "GW", ...: the rows whose wall carries forward.
const std::vector<std::string>& girthWeldTypes();

}  // namespace pipeval::batch
