"""A column added in one place, the batch's table of output columns, reaches
every output with its kind: CSV, JSON lines, the spreadsheet's cells, the
report's dig list (through a pipeval built with four columns made for the
test, tests/batch/extra_columns_main.cpp) and pandas (the same four added
to the module)."""
import csv
import io
import json
import os
import re
import subprocess
import zipfile

import pandas as pd
import pytest

import pipeval
from pipeval import _pipeval

# name, kind, the column whose fields it has
ADDED = [("test_value", "value", "t"), ("test_figure", "figure", "P_safe"), ("test_flag", "flag", "depth_over_80"),
         ("test_text", "text", "verdict")]
PIPE = ["--maop", "1000", "--diameter", "24", "--smys", "52000", "--factor", ".72"]


@pytest.fixture
def probe():
    binary = os.environ.get("PIPEVAL_EXTRA_COLUMNS_BINARY")
    if not binary:
        pytest.skip("PIPEVAL_EXTRA_COLUMNS_BINARY (pipeval with the test's columns) is not set")
    return binary


@pytest.fixture
def anomalies(tmp_path):
    """The example list and a record deeper than 80 % of the wall."""
    with open(os.path.join(os.environ.get("PIPEVAL_EXAMPLES", "examples"), "anomalies.csv")) as f:
        text = f.read()
    path = tmp_path / "anomalies.csv"
    path.write_text(text + "99,40.000,Metal loss,,,85,100,30,03:00,deep\n")
    return str(path)


def run(binary, *args, cwd=None):
    done = subprocess.run([binary, "assess", "-q", *PIPE, *args], capture_output=True, cwd=cwd)
    assert done.returncode == 1, done.stderr.decode()  # the example has an invalid record
    return done.stdout.decode()


def column_letters(index):
    letters = ""
    index += 1
    while index:
        index, rest = divmod(index - 1, 26)
        letters = chr(ord("A") + rest) + letters
    return letters


def test_the_schema_as_the_module_gives_it():
    columns = {name: kind for name, kind, _ in pipeval._SCHEMA["columns"]}
    assert pipeval.FLAG_COLUMNS == ("depth_over_80", "depth_under_10", "maop_above_P")
    methods = [figure + "_" + m for m in ("modified", "effective-area", "dnv", "pcorrc")
               for figure in ("Pf", "P_safe", "ERF")]
    methods[6:6] = ["ea_start", "ea_end", "ea_length", "ea_area"]
    assert pipeval.FIGURE_COLUMNS == ("P", "A", "P_safe", "ERF", "depth_allowed", "depth_allowed_A",
                                      "length_allowed", "length_allowed_A", *methods, "ERF_governing", "POE_80",
                                      "POE_MAOP", "POE_MAOP_SE", "POE_80_T", "POE_MAOP_T", "POE_MAOP_T_SE")
    assert [columns[q] for q in pipeval.LETTERS] == ["value"] * 7
    assert columns["record_kind"] == "text" and columns["status"] == "text"
    assert [q[1] for q in pipeval._SCHEMA["quantities"]] == ["--maop", "--diameter", "--wall", "--smys", "--factor",
                                                             None, None]
    assert pipeval._OPTIONS[:5] == ("maop", "diameter", "wall", "smys", "factor")


def test_added_columns_in_csv_jsonl_spreadsheet_and_report(probe, anomalies, tmp_path):
    rows = list(csv.DictReader(io.StringIO(run(probe, anomalies))))
    header = list(rows[0].keys())
    assert header[-4:] == [name for name, _, _ in ADDED]
    for row in rows:
        for name, _, like in ADDED:
            assert row[name] == row[like], (name, row)
    assert {r["test_text"] for r in rows} >= {"safe", "reduce", ""}

    lines = [json.loads(line) for line in run(probe, "--format", "jsonl", anomalies).splitlines()]
    for line in lines:
        assert line["test_flag"] in (True, False, None) and line["test_flag"] == line["depth_over_80"]
        assert line["test_figure"] is None or isinstance(line["test_figure"], str)
        assert line["test_text"] == (line["verdict"] or None)
    assert any(line["test_flag"] is True for line in lines)

    run(probe, "--format", "xlsx", "-o", "out.xlsx", "--report", "report.html", anomalies, cwd=tmp_path)
    with zipfile.ZipFile(tmp_path / "out.xlsx") as book:
        sheet = book.read("xl/worksheets/sheet1.xml").decode()
    cells = dict(re.findall(r'<c r="([A-Z]+\d+)"([^>]*)>', sheet))
    for i, (name, kind, like) in enumerate(ADDED):
        mine, theirs = column_letters(len(header) - 4 + i), column_letters(header.index(like))
        for r, row in enumerate(rows, start=2):
            if row[name] == "":
                assert mine + str(r) not in cells
                continue
            attributes = cells[mine + str(r)]
            number = 't="inlineStr"' not in attributes
            assert number == (kind in ("value", "figure")), (name, r, attributes)
            assert attributes == cells[theirs + str(r)], (name, like, r)  # the same cell kind and colour

    # The report's dig list holds the crew's columns, not every output column.
    page = (tmp_path / "report.html").read_text()
    dig = page[page.index("<h2>Dig list</h2>"):]
    head = re.search(r"<thead><tr>(.*?)</tr></thead>", dig).group(1)
    names = re.findall(r"<th>(.*?)</th>", head)
    assert names[:2] == ["rank", "ID"] and names[-3:] == ["action", "group", "note"]
    assert not set(names) & {name for name, _, _ in ADDED}


def test_added_columns_in_pandas(anomalies):
    for name, kind, like in ADDED:
        _pipeval._add_column(name, kind, like)
    try:
        df = pd.read_csv(anomalies, dtype=str, keep_default_na=False)
        out = pipeval.assess_frame(df, maop=1000, diameter=24, smys=52000, factor=.72)
        texts = pipeval.assess_frame(df, maop=1000, diameter=24, smys=52000, factor=.72, texts=True)
    finally:
        for name, _, _ in reversed(ADDED):
            _pipeval._remove_column(name)
    assert list(out.columns[-4:]) == [name for name, _, _ in ADDED]
    assert [str(out[name].dtype) for name, _, _ in ADDED] == ["float64", "float64", "boolean", "object"]
    assert [str(texts[name].dtype) for name, _, _ in ADDED] == ["float64", "object", "boolean", "object"]
    for name, _, like in ADDED:
        pd.testing.assert_series_equal(out[name], out[like], check_names=False)
        pd.testing.assert_series_equal(texts[name], texts[like], check_names=False)
    assert "test_value" not in pipeval.assess_frame(df, maop=1000, diameter=24, smys=52000, factor=.72).columns
