"""assess_frame with the methods beside the classic one against `pipeval assess --methods`."""
import numpy as np
import pandas as pd
import pytest

import pipeval
from conftest import LETTERS, assert_frame_matches_batch, number_of, random_texts, run_batch, write_csv

METHOD_COLUMNS = [name for name, _, group in pipeval._SCHEMA["columns"] if group == "methods"]


def test_every_method_as_the_batch(tmp_path):
    rows = random_texts(3_000, seed=23, bad_fraction=0.005)
    header = LETTERS + ["Grade"]
    grades = np.random.default_rng(23).choice(["X52", "", "Grade B", "X65", "X99"], len(rows))
    rows = [r + [g] for r, g in zip(rows, grades)]
    write_csv(tmp_path / "list.csv", header, rows)
    args = ["--methods", "all", "--smts", "70000", "--governing", "least", "--dnv-model-factor", ".85"]
    batch_header, batch_rows = run_batch(tmp_path / "list.csv", *args)
    assert batch_header[-len(METHOD_COLUMNS):] == METHOD_COLUMNS
    texts = pd.DataFrame(rows, columns=header, dtype=object)
    options = dict(methods="all", smts=70000, governing="least", dnv_model_factor=0.85)
    assert_frame_matches_batch(pipeval.assess_frame(texts, **options), len(header), batch_header, batch_rows)
    assert_frame_matches_batch(pipeval.assess_frame(texts, texts=True, **options), len(header), batch_header,
                               batch_rows)
    floats = texts.copy()
    for letter in LETTERS:
        floats[letter] = [number_of(s.strip()) if s.strip() not in ("0.3x", "1e400", "&H10000%", "abc", "1,5")
                          else np.nan for s in texts[letter]]
    frame = pipeval.assess_frame(floats, methods=["modified", "dnv"], grade="X52")
    assert [c for c in frame.columns if c.endswith("_dnv")] == ["Pf_dnv", "P_safe_dnv", "ERF_dnv", "verdict_dnv",
                                                              "valid_dnv"]
    assert frame["Pf_dnv"].dtype == float
    assert set(frame["valid_dnv"].dropna()) >= {"yes", "invalid: column \"Grade\": \"X99\" is not an API 5L PSL1 grade"}


def test_profiles_as_a_frame_or_a_file(tmp_path):
    header = ["Feature ID"] + LETTERS
    rows = [["A", "1000", "30", ".375", "52000", ".72", ".2", "4"], ["B", "1000", "30", ".375", "52000", ".72", ".1", "2"]]
    write_csv(tmp_path / "list.csv", header, rows)
    profile = pd.DataFrame({"ID": ["A"] * 4, "position [in]": [0, 1, 3, 4], "depth": [0, .2, .2, 0]})
    profile.to_csv(tmp_path / "profile.csv", index=False)
    batch_header, batch_rows = run_batch(tmp_path / "list.csv", "--methods", "effective-area", "--profile",
                                         str(tmp_path / "profile.csv"))
    df = pd.DataFrame(rows, columns=header)
    for given in (profile, tmp_path / "profile.csv", str(tmp_path / "profile.csv")):
        frame = pipeval.assess_frame(df, methods="effective-area", profile=given, texts=True)
        assert_frame_matches_batch(frame, len(header), batch_header, batch_rows)
    assert frame["valid_effective-area"].tolist() == ["yes", "not-applicable: no profile"]
    assert frame.loc[0, "ea_area"] == ".6"


def test_method_options_refused():
    df = pd.DataFrame({n: [v] for n, v in zip(LETTERS, [1000.0, 30.0, .375, 52000.0, .72, .15, 8.0])})
    for options, message in [
        (dict(methods="dnvv"), 'methods: "dnvv" is not a method'),
        (dict(methods="modified", governing="dnv"), "governing: dnv is not among the methods of methods"),
        (dict(smts=66700), "smts needs methods with a method beside the classic one"),
        (dict(methods="dnv", grade="X99"), 'grade: "X99" is not an API 5L PSL1 grade'),
        (dict(methods="dnv", dnv_model_factor=2), 'dnv_model_factor: "2" is not a factor above 0 and at most 1'),
    ]:
        with pytest.raises(ValueError, match=message):
            pipeval.assess_frame(df, **options)
    with pytest.raises(TypeError):
        pipeval.assess_frame(df, methods=[1])


def test_dask_partitions_with_the_methods():
    dd = pytest.importorskip("dask.dataframe")
    import pipeval.dask

    frame = pd.DataFrame(random_texts(1_000, seed=24), columns=LETTERS, dtype=object)
    options = dict(methods="all", smts="66700", governing="least", jobs=1)
    result = pipeval.dask.assess(dd.from_pandas(frame, npartitions=3), **options).compute(scheduler="synchronous")
    pd.testing.assert_frame_equal(result, pipeval.assess_frame(frame, **options))
