"""Shared by the Python tests: random anomaly lists, the built binary, and the
field-for-field comparison of a frame with the CSV of `pipeval assess`."""
import csv
import io
import math
import os
import subprocess

import numpy as np
import pytest

import pipeval

LETTERS = list(pipeval.LETTERS)


def random_texts(count, seed, bad_fraction=0.0, empty_fraction=0.0):
    """count rows of realistic pipes and defects, as the texts of CSV fields:
    some fail in the engine (MAOP above 1.1 P), some fields are empty, and
    with bad_fraction some are not numbers."""
    rng = np.random.default_rng(seed)
    D = rng.choice([6.625, 8.625, 12.75, 16, 20, 24, 30, 36, 42], count)
    t = np.round(rng.uniform(0.188, 0.75, count), 3)
    SMYS = rng.choice([35000, 42000, 52000, 60000, 65000, 70000], count)
    F = rng.choice([0.4, 0.5, 0.6, 0.72, 0.8], count)
    MAOP = np.where(rng.random(count) < 0.5, np.round(rng.uniform(200, 1600, count)),
                    np.round(rng.uniform(200, 1600, count), 1))
    d = np.round(t * rng.uniform(0, 0.95, count), 4)
    L = np.round(rng.uniform(0, 40, count), 2)
    columns = [MAOP, D, t, SMYS, F, d, L]
    rows = [[_text(columns[c][i], rng) for c in range(7)] for i in range(count)]
    for row in rows:
        for c in range(7):
            u = rng.random()
            if u < empty_fraction:
                row[c] = ""
            elif u < empty_fraction + bad_fraction:
                row[c] = rng.choice(["0.3x", "1e400", "&H10000%", "abc", "1,5"])
    return rows


def _text(value, rng):
    forms = ["{:g}", "{:.6g}", " {:g} ", "{:E}"]
    return forms[rng.integers(0, len(forms))].format(float(value))


def write_csv(path, header, rows):
    with open(path, "w", newline="") as f:
        w = csv.writer(f, lineterminator="\n")
        w.writerow(header)
        w.writerows(rows)


def run_batch(csv_path, *args):
    """The header and rows of `pipeval assess` on the file, all as texts."""
    binary = os.environ.get("PIPEVAL_BINARY")
    if not binary:
        pytest.skip("PIPEVAL_BINARY (the built pipeval) is not set")
    done = subprocess.run([binary, "assess", "-q", *args, str(csv_path)], capture_output=True)
    # 1: some records invalid or failing, as expected here; 2: a fault of the run
    assert done.returncode in (0, 1), done.stderr.decode()
    table = list(csv.reader(io.StringIO(done.stdout.decode("utf-8"))))
    return table[0], table[1:]


def number_of(text):
    return math.nan if text == "" else pipeval.read_number(text)


def figure_number(text):
    """The number a figure's text shows, as assess_frame gives it."""
    if text == "":
        return math.nan
    if text == "infinite":
        return math.inf
    try:
        return pipeval.read_number(text.lstrip("%"))
    except ValueError:
        return math.nan


def same_double(a, b):
    if math.isnan(a) or math.isnan(b):
        return math.isnan(a) and math.isnan(b)
    return a == b and math.copysign(1, a) == math.copysign(1, b)


def as_keywords(message):
    """A message of the batch as assess_frame words it: its keywords for the command line's flags."""
    for letter, option, keyword, _, _ in pipeval._SCHEMA["quantities"]:
        if option is not None:
            message = message.replace(f"no {option} gives", f"no {keyword}= gives")
    return message


def assert_frame_matches_batch(frame, input_width, header, rows):
    """Every added column of the frame equals the batch's field for field (its
    messages naming the keywords where the batch names the flags)."""
    added = header[input_width:]
    assert list(frame.columns[input_width:]) == added
    assert len(frame) == len(rows)
    for c, name in enumerate(added, start=input_width):
        column = frame.iloc[:, c]
        batch_fields = [as_keywords(r[c]) if name == "error" else r[c] for r in rows]
        if name in pipeval.LETTERS:
            bad = [i for i, (v, s) in enumerate(zip(column, batch_fields)) if not same_double(v, number_of(s))]
        elif name in pipeval.FIGURE_COLUMNS and column.dtype == float:
            bad = [i for i, (v, s) in enumerate(zip(column, batch_fields)) if not same_double(v, figure_number(s))]
        elif name in pipeval.FLAG_COLUMNS:
            texts = ["" if v is None or v is pd_na() else ("true" if v else "false") for v in column.astype(object)]
            bad = [i for i, (v, s) in enumerate(zip(texts, batch_fields)) if v != s]
        else:
            bad = [i for i, (v, s) in enumerate(zip(column, batch_fields)) if (v if v is not None else "") != s]
        assert not bad, f"column {name}: rows {bad[:5]} differ, e.g. {column.iloc[bad[0]]!r} != {batch_fields[bad[0]]!r}"


def pd_na():
    import pandas as pd

    return pd.NA


@pytest.fixture
def built_binary():
    binary = os.environ.get("PIPEVAL_BINARY")
    if not binary:
        pytest.skip("PIPEVAL_BINARY (the built pipeval) is not set")
    return binary
