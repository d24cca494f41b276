"""assess_frame against `pipeval assess` on the same records, and its inputs and errors."""
import math

import numpy as np
import pandas as pd
import pytest

import pipeval
from conftest import LETTERS, assert_frame_matches_batch, number_of, random_texts, run_batch, write_csv


def test_ten_thousand_text_records_equal_the_batch(tmp_path):
    rows = random_texts(10_000, seed=17, bad_fraction=0.01, empty_fraction=0.01)
    write_csv(tmp_path / "list.csv", LETTERS, rows)
    header, batch_rows = run_batch(tmp_path / "list.csv")
    texts = pd.DataFrame(rows, columns=LETTERS, dtype=object)
    frame = pipeval.assess_frame(texts)
    assert_frame_matches_batch(frame, 7, header, batch_rows)
    assert_frame_matches_batch(pipeval.assess_frame(texts, texts=True), 7, header, batch_rows)
    statuses = set(frame["status"])
    assert {"ok", "runtime-error", "invalid"} <= statuses


def test_ten_thousand_float_records_equal_the_batch(tmp_path):
    rows = random_texts(10_000, seed=18, empty_fraction=0.005)
    write_csv(tmp_path / "list.csv", LETTERS, rows)
    header, batch_rows = run_batch(tmp_path / "list.csv")
    # each float is the double the reader makes of the field (NaN for an empty one)
    floats = pd.DataFrame([[number_of(s.strip()) for s in r] for r in rows], columns=LETTERS, dtype=np.float64)
    frame = pipeval.assess_frame(floats)
    assert_frame_matches_batch(frame, 7, header, batch_rows)
    assert_frame_matches_batch(pipeval.assess_frame(floats, texts=True), 7, header, batch_rows)
    assert frame["length_allowed"].isin([math.inf]).any()
    one_thread = pipeval.assess_frame(floats, jobs=1)
    pd.testing.assert_frame_equal(frame, one_thread)


def test_export_names_units_types_and_options_as_the_batch(tmp_path):
    header = ["Feature Type", "Feature ID", "WT [mm]", "Depth [%]", "Length [mm]", "MAOP [bar]"]
    rows = [
        ["Girth Weld", "GW1", "9.5", "", "", ""],
        ["Metal Loss", "ML1", "", "20", "150", "69"],
        ["Valve", "V1", "", "", "", ""],
        ["metal loss", "ML2", "", "35%", "80,5", "70"],
        ["Girth Weld", "GW2", "12.7", "", "", ""],
        ["Corrosion", "ML3", "", "45", "300", "71.5"],
        ["Metal Loss", "ML4", "10", "x", "12", "69"],
    ]
    write_csv(tmp_path / "list.csv", header, rows)
    args = ["--diameter", "24", "--smys", "359", "--pressure-unit", "MPa", "--factor", ".72"]
    batch_header, batch_rows = run_batch(tmp_path / "list.csv", *args)
    frame = pipeval.assess_frame(pd.DataFrame(rows, columns=header), diameter=24, smys="359",
                                 pressure_unit="MPa", factor=0.72, texts=True)
    assert_frame_matches_batch(frame, len(header), batch_header, batch_rows)
    assert frame["status"].tolist() == ["skipped", "ok", "skipped", "invalid", "skipped", "ok", "invalid"]
    assert frame.loc[1, "t"] == 9.5 / 25.4  # the weld's wall carried down, in inches


def test_float_and_text_columns_mixed_with_pipe_wide_values():
    df = pd.DataFrame({"d": [0.1, 0.3, np.nan], "L": ["6", "6", "6"]})
    out = pipeval.assess_frame(df, maop=1000, diameter=24, wall=".375", smys=52000, factor=0.72)
    assert out["P_safe"].tolist()[:2] == [1159.0, 812.0] and math.isnan(out.loc[2, "P_safe"])
    assert out["status"].tolist() == ["ok", "ok", "invalid"]
    assert out.loc[2, "error"] == 'column "d": empty'
    assert out["depth_under_10"].dtype == "boolean" and out["depth_under_10"].isna().tolist() == [False, False, True]
    assert out["MAOP"].tolist() == [1000.0] * 3


def test_missing_text_fields_are_empty_fields():
    df = pd.DataFrame({"d": pd.array(["0.1", None], dtype="string"), "L": ["6", np.nan]})
    out = pipeval.assess_frame(df, maop=1000, diameter=24, wall=.375, smys=52000, factor=.72)
    assert out["error"].tolist() == [None, 'column "d": empty']


def test_refused_numbers_name_the_column():
    df = pd.DataFrame({"MAOP": ["1000", "1e400", "&H10000%", "0.3x"], "D": 24.0, "t": 0.375, "SMYS": 52000.0,
                       "F": 0.72, "d": 0.1, "L": 6.0})
    out = pipeval.assess_frame(df)
    assert out["status"].tolist() == ["ok", "invalid", "invalid", "invalid"]
    assert out["error"].tolist()[1:] == ['column "MAOP": "1e400" is too large',
                                         'column "MAOP": "&H10000%" is not a number',
                                         'column "MAOP": "0.3x" is not a number']


def test_infinite_float_is_not_a_number():
    out = pipeval.assess_frame(np.array([[1000, 24, math.inf, 52000, .72, .1, 6]]))
    assert out.loc[0, "status"] == "invalid" and out.loc[0, "error"].startswith('column "t": "inf"')


def test_numpy_arrays_plain_and_structured():
    plain = np.array([[1000, 24, .375, 52000, .72, .1, 6], [1000, 24, .375, 52000, .72, .3, 6]])
    out = pipeval.assess_frame(plain)
    assert list(out.columns[:7]) == LETTERS and out["P_safe"].tolist() == [1159.0, 812.0]
    structured = np.array([(1000.0, 24.0, .375, 52000.0, .72, .1, 6.0)], dtype=[(n, "f8") for n in LETTERS])
    assert pipeval.assess_frame(structured, texts=True)["length_allowed"].tolist() == ["13.440"]
    with pytest.raises(ValueError, match="7 columns"):
        pipeval.assess_frame(np.zeros((2, 3)))


def test_column_overrides_and_header_errors():
    df = pd.DataFrame({"Peak": [0.1], "Len": [6.0], "OD": [24.0], "WT": [.375]})
    out = pipeval.assess_frame(df, columns={"d": "Peak", "L": "Len"}, maop=1000, smys=52000, factor=.72)
    assert out.loc[0, "P_safe"] == 1159.0
    with pytest.raises(ValueError, match="no column gives"):
        pipeval.assess_frame(pd.DataFrame({"D": [24.0]}))
    with pytest.raises(ValueError, match="length_unit"):
        pipeval.assess_frame(df, length_unit="ft")
    with pytest.raises(TypeError, match="unknown options: wal"):
        pipeval.assess_frame(df, wal=0.375)
    with pytest.raises(ValueError, match="maop must be a finite number"):
        pipeval.assess_frame(df, maop=math.nan)


def test_input_is_left_as_it_was_and_the_index_kept():
    df = pd.DataFrame({n: [v] for n, v in zip(LETTERS, [1000.0, 24.0, .375, 52000.0, .72, .1, 6.0])}, index=[42])
    before = df.copy()
    out = pipeval.assess_frame(df)
    out.loc[42, "MAOP"] = 0.0
    pd.testing.assert_frame_equal(df, before)
    assert out.index.tolist() == [42]


def test_figures_as_numbers_and_as_texts():
    row = {n: [v] for n, v in zip(LETTERS, [1000.0, 24.0, .375, 52000.0, .72, .03, 6.0])}
    numbers = pipeval.assess_frame(pd.DataFrame(row))
    texts = pipeval.assess_frame(pd.DataFrame(row), texts=True)
    figures = [name for name in pipeval.FIGURE_COLUMNS if name in numbers.columns]  # the classic method's
    assert numbers.loc[0, figures].tolist() == [1170.0, 1.786, 1170.0, 0.855, 0.202, 1.786, math.inf, 5.0]
    assert texts.loc[0, figures].tolist() == ["1170", "1.786", "1170", "0.855", "0.2020", "1.786", "infinite",
                                              "5.000"]
    # a value too wide for its template keeps its "%" in the text; the number drops it
    wide = pd.DataFrame({n: [v] for n, v in zip(LETTERS, [0.0, 24.0, 20.0, 52000.0, .72, 1.0, 6.0])})
    depth_text = pipeval.assess_frame(wide, texts=True).loc[0, "depth_allowed"]
    assert depth_text.startswith("%")
    assert pipeval.assess_frame(wide).loc[0, "depth_allowed"] == pipeval.read_number(depth_text[1:])


def test_empty_frame_gives_the_columns():
    out = pipeval.assess_frame(pd.DataFrame({n: pd.Series([], dtype=float) for n in LETTERS}))
    assert len(out) == 0 and "status" in out.columns


def test_type_and_identification_columns_named(tmp_path):
    # "Typ" and "Merkmal" are no names the matching knows as the feature type or identification
    rows = [["Girth weld", "9.525", "", ""], ["Metal loss", "", "26.666666666666668", "152.4"], ["Valve", "", "", ""]]
    pipe = dict(maop=1000, diameter=24, smys=52000, factor=.72)
    args = ["--maop", "1000", "--diameter", "24", "--smys", "52000", "--factor", ".72"]
    for role, header in [("type", "Typ"), ("identification", "Merkmal")]:
        names = [header, "WT [mm]", "Depth [%]", "Length [mm]"]
        write_csv(tmp_path / "list.csv", names, rows)
        batch_header, batch_rows = run_batch(tmp_path / "list.csv", "--column", f"{role}={header}", *args)
        frame = pipeval.assess_frame(pd.DataFrame(rows, columns=names), columns={role: header}, texts=True, **pipe)
        assert_frame_matches_batch(frame, 4, batch_header, batch_rows)
        assert frame["status"].tolist() == ["skipped", "ok", "skipped"]
        assert frame.loc[1, "P_safe"] == "1159"  # the weld's wall carried down
    with pytest.raises(ValueError, match='columns: "kind" is not one of MAOP, D, t, SMYS, F, d, L, type, identification'):
        pipeval.assess_frame(pd.DataFrame(rows, columns=names), columns={"kind": "Typ"}, **pipe)


# Each fault is named as assess_frame's keywords name it, not as the command line's flags.
KEYWORD_FAULTS = [
    (dict(maop="abc"), {}, 'maop: "abc" is not a number'),
    (dict(factor="0,72"), {}, 'factor: "0,72" is not a number'),
    ({}, {"SMYS": [52000.0]}, "no column gives F (design factor): use columns={\"F\": HEADER} or factor="),
    (dict(factor=.72, columns={"d": "Peak"}), {"SMYS": [52000.0]}, 'columns={"d": "Peak"}: no such column'),
    (dict(factor=.72, columns={"type": "Typ"}), {"SMYS": [52000.0]}, 'columns={"type": "Typ"}: no such column'),
    (dict(factor=.72, interaction="3t"), {"SMYS": [52000.0]},
     'interaction= needs the distance of each anomaly: no column named like log distance [m], odometer (ft), '
     'distance; use columns={"distance": HEADER}'),
]


@pytest.mark.parametrize("options,columns,message", KEYWORD_FAULTS)
def test_faults_name_the_keywords(options, columns, message):
    df = pd.DataFrame({"MAOP": [1000.0], "D": [24.0], "t": [.375], "d": [.1], "L": [6.0], **columns})
    with pytest.raises(ValueError) as fault:
        pipeval.assess_frame(df, **options)
    assert str(fault.value).splitlines()[0] == message


def test_pipe_wide_texts_with_a_decimal_comma_and_records_that_lack_a_value():
    df = pd.DataFrame({"d": ["0,1", "0,1"], "L": ["6", "6"], "t": [".375", ""]})
    out = pipeval.assess_frame(df, maop="1000", diameter="24", smys="52000", factor="0,72", decimal_comma=True)
    assert out["P_safe"].tolist()[0] == 1159.0
    assert out.loc[1, "error"] == 'column "t": empty, and no wall= gives t'


def test_bytes_fields_are_read_as_texts():
    df = pd.DataFrame({n: [v] for n, v in zip(LETTERS, [b"1000", b"24", b".375", b"52000", b".72", b".1", b"6"])})
    assert pipeval.assess_frame(df, texts=True).loc[0, ["P_safe", "status"]].tolist() == ["1159", "ok"]


@pytest.mark.parametrize("jobs", [0, -1])
def test_jobs_below_one_are_refused(jobs):
    df = pd.DataFrame({n: [v] for n, v in zip(LETTERS, [1000.0, 24.0, .375, 52000.0, .72, .1, 6.0])})
    with pytest.raises(ValueError, match="jobs must be at least 1"):
        pipeval.assess_frame(df, jobs=jobs)


def test_probabilities_of_exceedance_equal_the_batch(tmp_path):
    rows = random_texts(2_000, seed=26, bad_fraction=0.01)
    write_csv(tmp_path / "list.csv", LETTERS, rows)
    args = ["--tool-tolerance", "10%@80%", "--tool-bias", "1", "--growth-rate", "1%/y", "--growth-sigma", "0.5%/y",
            "--horizon", "5"]
    header, batch_rows = run_batch(tmp_path / "list.csv", *args)
    assert header[-5:] == ["POE_80", "POE_MAOP", "POE_80_T", "POE_MAOP_T", "POE_note"]
    texts = pd.DataFrame(rows, columns=LETTERS, dtype=object)
    keywords = dict(tool_tolerance="10%@80%", tool_bias=1, growth_rate="1%/y", growth_sigma="0.5%/y", horizon=5)
    frame = pipeval.assess_frame(texts, **keywords)
    assert_frame_matches_batch(frame, 7, header, batch_rows)
    assert_frame_matches_batch(pipeval.assess_frame(texts, texts=True, **keywords), 7, header, batch_rows)
    assert frame["POE_80"].dtype == float and frame["POE_80"].between(0, 1).any()
    with pytest.raises(ValueError, match="horizon needs growth_rate"):
        pipeval.assess_frame(texts, tool_tolerance="10%@80%", horizon=5)
    with pytest.raises(ValueError, match="tool_bias needs tool_tolerance"):
        pipeval.assess_frame(texts, tool_bias=2)
