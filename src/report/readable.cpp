/*
 * Turns stored values, held in inches and psi, into short text in the units a list was given in.
 * listUnitsOf or methodUnits settles the units once; pipeTitle then passes them with the pipe's
 * values to listValue, which converts through fromMethodUnit and rounds through readableNumber.
 */
#include "report/readable.h"

#include <cmath>
#include <cstdio>

#include "batch/place_columns.h"
#include "batch/shortest_text.h"

namespace pipeval::report {

using batch::Quantity;
using batch::Unit;

std::string readableNumber(double value, int decimals, bool fixed) {
    // NaN fails both comparisons and so gives an empty text.
    if (!std::isfinite(value)) return value > 0 ? "infinite" : value < 0 ? "-infinite" : "";
    // The largest double has 309 digits before the point, so sign, point and terminator leave room
    // for 88 decimals.
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
    std::string text = buf;
    // Without the test for a point, 100 at zero decimals would be stripped to "1". With 3
    // decimals, 84 goes from "84.000" through "84." to "84".
    if (!fixed && text.find('.') != std::string::npos) {
        while (text.back() == '0') text.pop_back();
        if (text.back() == '.') text.pop_back();
    }
    if (text.find_first_not_of("-0.") == std::string::npos && text.front() == '-') text.erase(0, 1);  // no "-0"
    return text;
}

// 1000 psi gives about 6894.757 kPa, 6.895 MPa or 68.948 bar; a unit without a case returns the
// value unchanged.
double fromMethodUnit(double v, Unit unit) {
    constexpr double kPaPerPsi = 6.894757293168361;
    switch (unit) {
        case Unit::mm: return v * 25.4;
        case Unit::kPa: return v * kPaPerPsi;
        case Unit::MPa: return v * kPaPerPsi / 1000;
        case Unit::bar: return v * kPaPerPsi / 100;
        default: return v;
    }
}

namespace {

std::string withLeadingZero(std::string text) {
    if (text.starts_with('.')) text.insert(0, 1, '0');
    else if (text.starts_with("-.")) text.insert(1, 1, '0');
    return text;
}

bool isPressure(Quantity q) { return q == Quantity::MAOP || q == Quantity::SMYS; }

}  // namespace

ListUnits listUnitsOf(const batch::ColumnMap& map, const batch::BatchOptions& options) {
    ListUnits u;
    for (Quantity q : batch::kQuantities) {
        Unit unit = batch::optionUnit(q, options);
        // A percent column has no length unit to show, so the option's unit stands.
        if (const auto& column = map.column(q); column && column->unit != Unit::none && column->unit != Unit::percent)
            unit = column->unit;
        u.of[static_cast<std::size_t>(q)] = unit;
    }
    // Has to follow the loop, which settles the wall's unit copied here.
    if (const auto& d = map.column(Quantity::d); d && d->unit == Unit::percent) u.of[5] = u[Quantity::t];
    const batch::FoundPlaceColumns place = batch::findPlaceColumns(map, options);
    u.width = place.width ? place.widthUnit : u[Quantity::L];
    u.distance = batch::distanceUnitName(place.distanceUnit);
    return u;
}

ListUnits methodUnits() {
    ListUnits u;
    for (Quantity q : batch::kQuantities)
        u.of[static_cast<std::size_t>(q)] = q == Quantity::F ? Unit::none : isPressure(q) ? Unit::psi : Unit::in;
    return u;
}

std::string listValue(double methodValue, Unit unit) {
    // A value the list gave in the method's unit is the list's own number;
    // a converted one is rounded back to the few decimals it was given with.
    const bool unconverted = unit == Unit::none || unit == Unit::in || unit == Unit::psi;
    const std::string number =
        unconverted ? withLeadingZero(batch::shortestText(methodValue)) : readableNumber(fromMethodUnit(methodValue, unit), 3);
    if (unit == Unit::none) return number;
    return number + " " + batch::unitName(unit);
}

std::string pipeTitle(const Pipe& p, const ListUnits& units) {
    const std::pair<Quantity, double> values[] = {
        {Quantity::MAOP, p.MAOP}, {Quantity::D, p.D}, {Quantity::t, p.t}, {Quantity::SMYS, p.SMYS}, {Quantity::F, p.F}};
    std::string title;
    for (const auto& [q, v] : values) {
        const Unit unit = units[q];
        title += (title.empty() ? "" : ", ") + std::string(batch::letterOf(q)) + " " + listValue(v, unit);
        // Converted values alone get the bracket; for the others it would repeat the same number.
        if (unit != Unit::none && unit != Unit::in && unit != Unit::psi)
            title += " (" + readableNumber(v, 3) + (isPressure(q) ? " psi)" : " in)");
    }
    if (p.SMTS) title += ", SMTS " + readableNumber(*p.SMTS, 6) + " psi";  // as the methods took it
    return title;
}

}  // namespace pipeval::report
