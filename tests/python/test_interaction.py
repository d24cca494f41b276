"""assess_frame with interaction= and the sizing tolerances against `pipeval
assess` with --interaction and --depth-tolerance / --length-tolerance on the
same list: every row, group records included, and every column."""
import math

import numpy as np
import pandas as pd
import pytest

import pipeval
from conftest import assert_frame_matches_batch, number_of, run_batch, write_csv

HEADER = ["Feature ID", "Log distance [m]", "Feature type", "Surface", "Clock position", "WT [mm]", "Depth [%t]",
          "Length [mm]", "Width [mm]"]
PIPE = {"length_unit": "mm", "maop": 1000, "diameter": 610, "smys": 52000, "factor": .72, "wall": 9.525}
PIPE_ARGS = ["--length-unit", "mm", "--maop", "1000", "--diameter", "610", "--smys", "52000", "--factor", ".72",
             "--wall", "9.525"]


def anomaly_rows(count, seed):
    """Anomalies close together along a line, girth welds among them, some
    that cannot be placed, as the texts of CSV fields."""
    rng = np.random.default_rng(seed)
    rows, distance = [], 0.0
    for i in range(count):
        distance += float(rng.choice([0.0, 0.02, 0.05, 0.3, 2.0]))
        if rng.random() < 0.04:
            rows.append(["GW-%d" % i, "%.3f" % distance, "Girth weld", "", "", rng.choice(["9.525", "12.7"]), "", "",
                         ""])
            continue
        clock = "%d:%02d" % (rng.integers(0, 12), rng.integers(0, 60)) if rng.random() < 0.97 else ""
        rows.append(["ML-%d" % i if rng.random() < 0.9 else "", "%.3f" % distance,
                     str(rng.choice(["Metal loss", "Corrosion", "Dent"])), str(rng.choice(["EXT", "INT", ""])), clock,
                     "", "%d" % rng.integers(5, 85) if rng.random() < 0.99 else "3o", "%.1f" % rng.uniform(5, 300),
                     "%.1f" % rng.uniform(5, 120)])
    return rows


def assert_inputs_match_batch(frame, header, rows):
    """The input columns of every output row, a group's record's included, as the batch writes them."""
    assert len(frame) == len(rows)
    for c, name in enumerate(header):
        column = frame.iloc[:, c]
        fields = [r[c] for r in rows]
        if column.dtype == np.float64:
            bad = [i for i, (v, s) in enumerate(zip(column, fields))
                   if not (math.isnan(v) and s == "" or v == number_of(s))]
        else:
            bad = [i for i, (v, s) in enumerate(zip(column, fields)) if (v if v is not None else "") != s]
        assert not bad, f"column {name}: rows {bad[:5]} differ, e.g. {column.iloc[bad[0]]!r} != {fields[bad[0]]!r}"


CASES = [
    ({"interaction": "3t"}, ["--interaction", "3t"]),
    ({"interaction": "6t", "interaction_any_surface": True, "jobs": 1},
     ["--interaction", "6t", "--interaction-any-surface", "-j", "1"]),
    ({"interaction": "25.4,50", "distance_unit": "m", "depth_tolerance": 10, "length_tolerance": "12.7"},
     ["--interaction", "25.4,50", "--distance-unit", "m", "--depth-tolerance", "10", "--length-tolerance", "12.7"]),
    ({"depth_tolerance": 5.5, "length_tolerance": 3}, ["--depth-tolerance", "5.5", "--length-tolerance", "3"]),
]


@pytest.mark.parametrize("keywords,args", CASES)
def test_interaction_and_tolerances_as_the_batch(tmp_path, keywords, args):
    rows = anomaly_rows(3000, seed=len(args))
    write_csv(tmp_path / "list.csv", HEADER, rows)
    header, batch_rows = run_batch(tmp_path / "list.csv", *PIPE_ARGS, *args)
    df = pd.DataFrame(rows, columns=HEADER, dtype=object)
    for texts in (False, True):
        frame = pipeval.assess_frame(df, texts=texts, **PIPE, **keywords)
        assert_frame_matches_batch(frame, len(HEADER), header, batch_rows)
        assert_inputs_match_batch(frame, HEADER, batch_rows)
    if "interaction" in keywords:
        assert (frame["record_kind"] == "group").sum() > 10
        assert frame.index.equals(pd.RangeIndex(len(batch_rows)))
    else:
        assert frame.index.equals(df.index)


def test_place_columns_of_numbers_and_named_columns(tmp_path):
    header = ["KP", "Clock", "WT", "Depth", "Length", "Width", "ID"]
    rows = [["10.000", "4.5", ".375", ".075", "1.5", "1.2", "1"],
            ["10.030", "4.75", ".375", ".1", "1.0", "0.8", "2"],
            ["10.060", "5", ".375", ".09", "1.1", "1.0", "3"],
            ["12.000", "", ".375", ".1", "1.0", "1.0", "4"],
            ["20.000", "10", ".375", ".05", "2.0", "1.0", "5"]]
    write_csv(tmp_path / "list.csv", header, rows)
    columns = {"distance": "KP", "clock": "Clock", "width": "Width", "id": "ID", "d": "Depth", "L": "Length"}
    args = [f"--column={k}={v}" for k, v in columns.items()]
    batch_header, batch_rows = run_batch(tmp_path / "list.csv", "--maop", "1000", "--diameter", "24", "--smys",
                                         "52000", "--factor", ".72", "--interaction", "3t", *args)
    floats = pd.DataFrame([[number_of(s) for s in r] for r in rows], columns=header, dtype=np.float64)
    frame = pipeval.assess_frame(floats, columns=columns, maop=1000, diameter=24, smys=52000, factor=.72,
                                 interaction="3t")
    assert_frame_matches_batch(frame, len(header), batch_header, batch_rows)
    assert frame["members"].tolist()[3] == "2:1;3:2;4:3"
    group = frame.iloc[3]
    assert group["Clock"] == 4.75 and group["KP"] == 10.0 and group["WT"] == .375  # the covering arc's centre
    assert frame["group_note"].tolist()[4] == 'not grouped: no clock position (column "Clock" is empty)'


def test_interaction_and_tolerance_errors():
    df = pd.DataFrame(anomaly_rows(5, seed=1), columns=HEADER, dtype=object)
    with pytest.raises(ValueError, match='interaction "x": give a multiple of the wall'):
        pipeval.assess_frame(df, **PIPE, interaction="x")
    with pytest.raises(ValueError, match="interaction_any_surface needs interaction"):
        pipeval.assess_frame(df, **PIPE, interaction_any_surface=True)
    with pytest.raises(ValueError, match='distance_unit: "km" is not one of m, ft, mm, in'):
        pipeval.assess_frame(df, **PIPE, interaction="3t", distance_unit="km")
    with pytest.raises(ValueError, match="give it without a sign"):
        pipeval.assess_frame(df, **PIPE, depth_tolerance=-1)
    with pytest.raises(ValueError, match='length_tolerance: "1x" is not a number'):
        pipeval.assess_frame(df, **PIPE, length_tolerance="1x")
    with pytest.raises(ValueError, match="clock"):
        pipeval.assess_frame(df.drop(columns=["Clock position"]), **PIPE, interaction="3t")
    with pytest.raises(ValueError, match="not one of MAOP"):
        pipeval.assess_frame(df, **PIPE, columns={"depth": "Depth [%t]"})
