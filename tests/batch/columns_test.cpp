// Header matching: the letters, the names of inspection exports, the units in
// brackets, the overrides, and the faults a header can have.
#include <gtest/gtest.h>

#include "batch/columns.h"

namespace pipeval::batch {
namespace {

// The entries stand in the order MAOP, D, t, SMYS, F, d, L, so the first five quantities have a
// value for the whole pipe and the two empty ones, d and L, must come from a column. A header of
// just "d" and "L" is therefore complete with these options.
BatchOptions pipeWide() {
    BatchOptions o;
    o.pipeWide = {"1000", "24", ".375", "52000", ".72", std::nullopt, std::nullopt};
    return o;
}

TEST(HeaderMatch, ExportNamesAndUnits) {
    struct Case {
        const char* header;
        Quantity q;
        Unit unit;
    };
    // Brackets and parentheses both hold units, and case, underscores and a trailing point do not
    // hinder a match. The bare letters are the exception: "D" and "d" are different quantities.
    const Case cases[] = {
        {"Nominal thickness [mm]", Quantity::t, Unit::mm}, {"WT (in)", Quantity::t, Unit::in},
        {"wall_thickness", Quantity::t, Unit::none},       {"Max. depth [%t]", Quantity::d, Unit::percent},
        {"Depth (%)", Quantity::d, Unit::percent},         {"peak depth", Quantity::d, Unit::none},
        {"Depth [% wt]", Quantity::d, Unit::percent},      {"Length [mm]", Quantity::L, Unit::mm},
        {"axial length", Quantity::L, Unit::none},         {"diameter", Quantity::D, Unit::none},
        {"OD [mm]", Quantity::D, Unit::mm},                {"SMYS [MPa]", Quantity::SMYS, Unit::MPa},
        {"MAOP (bar)", Quantity::MAOP, Unit::bar},         {"maop [kPa]", Quantity::MAOP, Unit::kPa},
        {"Design factor", Quantity::F, Unit::none},        {"D", Quantity::D, Unit::none},
        {"d [mm]", Quantity::d, Unit::mm},                 {"t", Quantity::t, Unit::none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        // The "id" column in front shifts the tested header to index 1, so a match that fell back
        // to the first column would show. Most of these headers lack d or L and so leave errors
        // behind; only the map is looked at here.
        const HeaderMatch m = matchHeader({"id", c.header}, pipeWide());
        ASSERT_TRUE(m.map.column(c.q).has_value());
        EXPECT_EQ(m.map.column(c.q)->index, 1u);
        EXPECT_EQ(m.map.column(c.q)->unit, c.unit);
    }
}

TEST(HeaderMatch, SingleLettersAreCaseSensitive) {
    // "T" and "l" match nothing. The missing t raises no message because the pipe-wide .375 stands
    // in for it, which leaves L as the single error.
    const HeaderMatch m = matchHeader({"D", "d", "T", "l"}, pipeWide());
    EXPECT_EQ(m.map.column(Quantity::D)->index, 0u);
    EXPECT_EQ(m.map.column(Quantity::d)->index, 1u);
    EXPECT_FALSE(m.map.column(Quantity::t));
    EXPECT_FALSE(m.map.column(Quantity::L));  // and so L is missing
    ASSERT_EQ(m.errors.messages.size(), 1u);
    EXPECT_EQ(m.errors.messages[0], "no column gives L (corrosion length): use --column L=HEADER");
}

TEST(HeaderMatch, EveryMissingColumnIsNamedAndTheHeadersShown) {
    // With empty options no quantity has a pipe-wide value, so all but d, which "Depth [mm]"
    // gives, are reported, in the order of the fields. The message for L offers no pipe-wide
    // option, only --column.
    const HeaderMatch m = matchHeader({"Feature", "ID [mm]", "Depth [mm]"}, BatchOptions{});
    const std::vector<std::string> expected = {
        "no column gives MAOP (maximum allowable operating pressure): use --column MAOP=HEADER or --maop",
        "no column gives D (outside diameter): use --column D=HEADER or --diameter",
        "no column gives t (wall thickness): use --column t=HEADER or --wall",
        "no column gives SMYS (specified minimum yield strength): use --column SMYS=HEADER or --smys",
        "no column gives F (design factor): use --column F=HEADER or --factor",
        "no column gives L (corrosion length): use --column L=HEADER",
    };
    EXPECT_EQ(m.errors.messages, expected);
    const std::vector<std::string> notes = {
        "column \"ID [mm]\" is an internal diameter; D is the outside diameter",
        "headers found: \"Feature\", \"ID [mm]\", \"Depth [mm]\"",
    };
    EXPECT_EQ(m.errors.notes, notes);
}

TEST(HeaderMatch, Faults) {
    struct Case {
        std::vector<std::string> header;
        std::vector<std::pair<Quantity, std::string>> overrides;
        std::string message;
    };
    // The pipe-wide options already give t and F, yet a bad unit in a column for either is still a
    // fault: the column is matched before the pipe-wide value could make it unnecessary.
    const Case cases[] = {
        {{"d", "L", "WT [ft]"}, {}, "column \"WT [ft]\": unknown unit \"ft\""},
        {{"d", "L [psi]"}, {}, "column \"L [psi]\": psi is not a unit of L"},
        {{"d", "L", "F [%]"}, {}, "column \"F [%]\": % is not a unit of F"},
        {{"Depth [mm]", "Depth [%]", "L"}, {},
         "columns \"Depth [mm]\" and \"Depth [%]\" both give d: choose one with --column d=HEADER"},
        {{"d", "L"}, {{Quantity::d, "Peak"}}, "--column d=\"Peak\": no such column"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        BatchOptions o = pipeWide();
        o.columnOverrides = c.overrides;
        const HeaderMatch m = matchHeader(c.header, o);
        // Only the first message is compared, so a case may leave further ones behind it. The
        // assertion before it keeps the index valid.
        ASSERT_FALSE(m.errors.messages.empty());
        EXPECT_EQ(m.errors.messages[0], c.message);
    }
}

TEST(HeaderMatch, OverridesWinAndSettleADoubleMatch) {
    BatchOptions o = pipeWide();
    // "Depth [%]" names a header with its unit, which settles the choice between the two depth
    // columns. "Extent" finds "extent (mm)" without regard to case or unit, and the unit mm is
    // still read from the header. L is then index 2, not the "Length" at index 3 that its name
    // would match.
    o.columnOverrides = {{Quantity::d, "Depth [%]"}, {Quantity::L, "Extent"}};
    const HeaderMatch m = matchHeader({"Depth [mm]", "Depth [%]", "extent (mm)", "Length"}, o);
    ASSERT_TRUE(m.errors.empty());
    EXPECT_EQ(m.map.column(Quantity::d)->index, 1u);
    EXPECT_EQ(m.map.column(Quantity::d)->unit, Unit::percent);
    EXPECT_EQ(m.map.column(Quantity::L)->index, 2u);
    EXPECT_EQ(m.map.column(Quantity::L)->unit, Unit::mm);
}

TEST(HeaderMatch, TypeAndIdentificationColumns) {
    const HeaderMatch m = matchHeader({"Event", "Feature identification", "d", "L"}, pipeWide());
    EXPECT_EQ(m.map.featureType, 0u);
    EXPECT_EQ(m.map.identification, 1u);
    // Named by the options: in place of the columns the names would match.
    BatchOptions named = pipeWide();
    // "Event" was the feature type by its own name above. Here it is claimed as the
    // identification, in another case, and must not serve as the type as well.
    named.typeColumn = "Typ";
    named.identificationColumn = "event";
    const HeaderMatch n = matchHeader({"Event", "Typ", "d", "L"}, named);
    ASSERT_TRUE(n.errors.empty());
    EXPECT_EQ(n.map.featureType, 1u);
    EXPECT_EQ(n.map.identification, 0u);
    // The identification still names "event", which exists, so the one message expected comes from
    // the type alone.
    named.typeColumn = "Kind";
    const HeaderMatch absent = matchHeader({"Event", "Typ", "d", "L"}, named);
    ASSERT_EQ(absent.errors.messages.size(), 1u);
    EXPECT_EQ(absent.errors.messages[0], "--column type=\"Kind\": no such column");
}

TEST(ColumnOverrides, FileLines) {
    BatchOptions o;
    std::string error;
    // The text mixes a comment, a CRLF line end, an empty line, spaces around the equals sign and
    // a quoted header; none of these may end up in the stored names. The second argument is just
    // the name that messages show.
    EXPECT_TRUE(readColumnOverrides("# vendor X\r\nd = Peak Depth\n\nL=\"Axial extent\"\ntype=Typ\nidentification = Art\n",
                                    "x.cols", o, error));
    // The type and identification lines go to their own options, so four settings leave only two
    // overrides.
    ASSERT_EQ(o.columnOverrides.size(), 2u);
    EXPECT_EQ(o.columnOverrides[0], std::make_pair(Quantity::d, std::string("Peak Depth")));
    EXPECT_EQ(o.columnOverrides[1], std::make_pair(Quantity::L, std::string("Axial extent")));
    EXPECT_EQ(o.typeColumn, "Typ");
    EXPECT_EQ(o.identificationColumn, "Art");
    // The first line is good and the second is not: the error carries line number 2, and a long
    // name such as "depth" is no substitute for the letter d.
    EXPECT_FALSE(readColumnOverrides("d=x\ndepth=y\n", "x.cols", o, error));
    EXPECT_EQ(error, "x.cols:2: not NAME=HEADER with NAME one of MAOP, D, t, SMYS, F, d, L, type, identification: "
                     "\"depth=y\"");
}

}  // namespace
}  // namespace pipeval::batch
