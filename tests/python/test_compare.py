"""compare_frames against `pipeval compare` on the same two lists: every row
and every column, as texts and as numbers; its errors."""
import csv
import io
import math
import os
import subprocess

import pandas as pd
import pytest

import pipeval

EXAMPLES = os.path.join(os.path.dirname(__file__), "..", "..", "examples")
OLD, NEW = os.path.join(EXAMPLES, "run-2019.csv"), os.path.join(EXAMPLES, "run-2024.csv")
PIPE = {"maop": 1000, "diameter": 24, "smys": 52000, "factor": .72}
PIPE_ARGS = ["--maop", "1000", "--diameter", "24", "--smys", "52000", "--factor", ".72"]
DATES = {"old_date": "2019-06-12", "new_date": "2024-05-28"}
DATE_ARGS = ["--old-date", "2019-06-12", "--new-date", "2024-05-28"]


def run_compare(*args):
    binary = os.environ.get("PIPEVAL_BINARY")
    if not binary:
        pytest.skip("PIPEVAL_BINARY (the built pipeval) is not set")
    done = subprocess.run([binary, "compare", "-q", *args], capture_output=True)
    assert done.returncode == 0, done.stderr.decode()
    table = list(csv.reader(io.StringIO(done.stdout.decode("utf-8"))))
    return table[0], table[1:]


def as_texts(path):
    return pd.read_csv(path, dtype=str, keep_default_na=False)


def test_the_same_records_as_the_command():
    header, rows = run_compare(*PIPE_ARGS, *DATE_ARGS, OLD, NEW)
    out = pipeval.compare_frames(as_texts(OLD), as_texts(NEW), texts=True, **PIPE, **DATES)
    assert list(out.columns) == header
    assert out.fillna("").values.tolist() == rows


def test_the_probabilities_as_the_command():
    args = ["--tool-tolerance", "10%@80%", "--poe", "--tool-bias", "1", "--poe-method", "montecarlo", "--samples",
            "500", "--seed", "4"]
    header, rows = run_compare(*PIPE_ARGS, *DATE_ARGS, *args, OLD, NEW)
    assert header[-7:] == ["POE_80", "POE_MAOP", "POE_MAOP_SE", "POE_80_T", "POE_MAOP_T", "POE_MAOP_T_SE", "POE_note"]
    keywords = dict(tool_tolerance="10%@80%", poe=True, tool_bias=1, poe_method="montecarlo", samples=500, seed=4)
    out = pipeval.compare_frames(as_texts(OLD), as_texts(NEW), texts=True, **PIPE, **DATES, **keywords)
    assert list(out.columns) == header
    assert out.fillna("").values.tolist() == rows
    numbers = pipeval.compare_frames(as_texts(OLD), as_texts(NEW), **PIPE, **DATES, **keywords)
    assert numbers["POE_80_T"].dtype == float
    with pytest.raises(ValueError, match="tool_bias needs poe"):
        pipeval.compare_frames(as_texts(OLD), as_texts(NEW), **PIPE, **DATES, tool_bias=1)


def test_numbers_given_as_numbers():
    header, rows = run_compare(*PIPE_ARGS, "--years", "5", "--tool-tolerance", "10%@80%", OLD, NEW)
    out = pipeval.compare_frames(pd.read_csv(OLD), pd.read_csv(NEW), years=5, tool_tolerance="10%@80%", **PIPE)
    assert len(out) == len(rows)
    for i, name in enumerate(header):
        column = out[name]
        for r, row in enumerate(rows):
            text, value = row[i], column.iloc[r]
            if name in ("old_distance", "new_distance", "old_id", "new_id"):
                continue  # fields given as numbers are written as their shortest text
            if column.dtype == "float64":
                expected = math.inf if text == "none" else float(text) if text else math.nan
                assert (math.isnan(value) and math.isnan(expected)) or value == expected, (name, r, text, value)
            elif column.dtype == "boolean":
                assert (pd.isna(value) and text == "") or str(bool(value)).lower() == text, (name, r)
            else:
                assert (value is None and text == "") or value == text, (name, r, text, value)
    assert out.loc[out.new_id == "A-214", "rate_basis"].item() == "measured"
    assert out["T80"].dtype == "float64"


def test_groups_and_errors():
    grouped = pipeval.compare_frames(as_texts(OLD), as_texts(NEW), interaction="6t", years=5, **PIPE)
    assert "record_kind" in grouped.columns and "new_members" in grouped.columns
    with pytest.raises(ValueError, match="give old_date and new_date, or years"):
        pipeval.compare_frames(as_texts(OLD), as_texts(NEW), **PIPE)
    with pytest.raises(ValueError, match="new_date 2019-06-12 is not after old_date 2024-05-28"):
        pipeval.compare_frames(as_texts(OLD), as_texts(NEW), old_date="2024-05-28", new_date="2019-06-12", **PIPE)
    with pytest.raises(TypeError, match="unknown options: bogus"):
        pipeval.compare_frames(as_texts(OLD), as_texts(NEW), years=5, bogus=1, **PIPE)
    with pytest.raises(ValueError, match="compare needs the distance"):
        no_distance = pd.DataFrame({"Depth": [".1"], "Length": ["2"], "WT": [".375"]})
        pipeval.compare_frames(no_distance, as_texts(NEW), years=5, **PIPE)
