"""pipeval.assess and pipeval.read_number: the engine's figures, texts and failures."""
import math

import numpy as np
import pytest

import pipeval

K_MILLI = float(np.float32(0.001))
K_DEEP = float(np.float32(0.8))
PIPE = dict(MAOP=1000, D=24, t=0.375, SMYS=52000, F=0.72)  # P = 1170


def run(d, L, **changes):
    values = {**PIPE, **changes}
    return pipeval.assess(values["MAOP"], values["D"], values["t"], values["SMYS"], values["F"], d, L)


def test_worked_example_figures_and_texts():
    o = run(0.1, 6)
    assert o.status == "ok" and o.ok and o.error is None and o.error_location is None
    assert (o.depth_over_80, o.depth_under_10) == (False, False)
    assert (o.P, o.Psafe) == (1170.0, 1159.0)
    assert o.A == 1786 * K_MILLI == 1.786000084830448
    assert (o.P_text, o.Psafe_text, o.A_text) == ("1170", "1159", "1.786")
    assert (o.short_defect, o.safe_at_MAOP, o.reduce, o.MAOP_above_P) == (True, True, False, False)
    assert o.dAllow == 202 * K_MILLI
    assert (o.depth_allowed_text, o.depth_allowed_A_text) == ("0.2020", "1.786")
    assert (o.length_infinite, o.aAllow) == (False, 4.0)
    assert o.length_allowed == 13440 * K_MILLI
    assert (o.length_allowed_text, o.length_allowed_A_text) == ("13.440", "4.000")


def test_repr_reads_like_the_result_screen():
    lines = repr(run(0.1, 6)).splitlines()
    assert lines == [
        "pipeval.Outcome: MAOP=1000 D=24 t=.375 SMYS=52000 F=.72 d=.1 L=6",
        "  INTERMEDIATE FACTOR  (A)= 1.786",
        "  DESIGN PRESS.(P)= 1170 PSI  SAFE PRESS.(P') = 1159 PSI",
        "  PIPE MAY BE OPERATED SAFELY AT MAOP, 1000 PSI",
        "  MAXIMUM DEPTH IS 0.2020 In.  A = 1.786",
        "  MAX. LENGTH IS 13.440 In.  A = 4.000",
    ]
    failed = repr(run(0, 6, MAOP=1200)).splitlines()
    assert failed[-1] == "  Illegal function call in the allowable length calculation (1C08:0124)"


# (changes to the worked example, attribute, expected value)
FIGURES = [
    (dict(L=20), "A", 5953 * K_MILLI),
    (dict(L=20), "short_defect", False),
    (dict(L=20), "Psafe", 944.0),
    (dict(L=20), "dAllow", 0.08362471494009785),  # long defect: not truncated
    (dict(L=20), "depth_allowed_text", "0.0840"),
    (dict(L=20), "depth_allowed_A_text", "5.953"),
    (dict(d=0.3), "Psafe", 812.0),
    (dict(d=0.3), "dAllow", 202 * K_MILLI),
    (dict(d=0.3), "aAllow", 885 * K_MILLI),
    (dict(d=0.3), "length_allowed", 2973 * K_MILLI),
    (dict(d=0.15), "aAllow", 4.0),  # rounds to 4.638: above the cap
    (dict(d=0.15), "length_allowed", 13440 * K_MILLI),
    (dict(d=0.03), "depth_under_10", True),
    (dict(d=0.03), "Psafe", 1170.0),  # capped at P
    (dict(d=0.03), "length_infinite", True),
    (dict(d=0.03), "aAllow", 5.0),
    (dict(d=0.03), "length_allowed", math.inf),
    (dict(d=0.03), "length_allowed_text", None),
    (dict(d=0.03), "length_allowed_A_text", "5.000"),
    # the depth screening against the single-precision 0.8 and 0.1
    (dict(d=0.3), "depth_over_80", False),
    (dict(d=0.3000001), "depth_over_80", True),
    (dict(t=0.25, d=0.025), "depth_under_10", True),
    (dict(d=0), "depth_under_10", True),
    # a factor that truncates to 4.000 is 4000 * K_MILLI, above 4: a long defect
    (dict(L=13.44), "A", 4000 * K_MILLI),
    (dict(L=13.44), "short_defect", False),
    # a negative L: a negative, short A, printed one thousandth lower
    (dict(L=-6), "A", -1787 * K_MILLI),
    (dict(L=-6), "A_shown", -1788 * K_MILLI),
    (dict(L=-6), "A_text", "-1.788"),
    (dict(L=-6), "short_defect", True),
    # a short-defect allowable depth above 0.8 t is 0.8 t itself
    (dict(MAOP=0), "dAllow", 0.300000004470348358154296875),
    (dict(MAOP=0), "depth_allowed_text", "0.3000"),
    # the verdicts
    (dict(MAOP=1159), "safe_at_MAOP", True),
    (dict(MAOP=1159), "reduce", False),
    (dict(MAOP=1159.5), "reduce", True),
    (dict(MAOP=1159.5), "safe_at_MAOP", False),
    (dict(MAOP=1200, d=0.03), "MAOP_above_P", True),
    (dict(MAOP=1200, d=0.03), "reduce", True),
    # a fractional MAOP moves the check pressure across it (P = 780)
    (dict(t=0.25, d=0.075, MAOP=725.4), "aAllow", 3583 * K_MILLI),
    (dict(t=0.25, d=0.075, MAOP=725.6), "aAllow", 4.0),
    (dict(t=0.25, d=0.075, MAOP=725.6), "length_allowed", 10973 * K_MILLI),
    # MAOP above P (P = 1000): the check pressure is capped at P
    (dict(D=36, t=0.5, SMYS=50000, MAOP=1010, d=0.05), "aAllow", 3914 * K_MILLI),
    (dict(D=36, t=0.5, SMYS=50000, MAOP=1010, d=0.05), "length_allowed", 18598 * K_MILLI),
    (dict(D=36, t=0.5, SMYS=50000, MAOP=1010, d=0.0525), "aAllow", 4.0),
    (dict(D=36, t=0.5, SMYS=50000, MAOP=1010, d=0.0525), "length_allowed", 19007 * K_MILLI),
]


@pytest.mark.parametrize("changes,name,expected", FIGURES)
def test_figures(changes, name, expected):
    values = {"d": 0.1, "L": 6, **changes}
    d, L = values.pop("d"), values.pop("L")
    assert getattr(run(d, L, **values), name) == expected


# (changes, error, error number, calculation, location, the last value reached)
FAILURES = [
    (dict(MAOP=1200, d=0), "Illegal function call", 5, "allowable length", "1C08:0124", "depth_allowed_A_text"),
    (dict(D=20, t=0.25, SMYS=35000, MAOP=1200, L=2), "Illegal function call", 5, "allowable length", "1C08:0124",
     "depth_allowed_A_text"),
    (dict(D=0), "Division by zero", 11, "pressures", "1A60:0042", None),
    (dict(D=0, SMYS=0), "Overflow", 6, "pressures", "1A60:0042", None),
    (dict(t=0), "Division by zero", 11, "pressures", "1A60:0071", None),
    (dict(t=-0.375, d=-0.1), "Illegal function call", 5, "pressures", "1A60:0071", None),
    (dict(SMYS=1e308, D=0.01), "Overflow", 6, "pressures", "1A60:0042", None),
]


@pytest.mark.parametrize("changes,error,number,calculation,location,last_shown", FAILURES)
def test_failures(changes, error, number, calculation, location, last_shown):
    values = {"d": 0.1, "L": 6, **changes}
    d, L = values.pop("d"), values.pop("L")
    o = run(d, L, **values)
    assert (o.status, o.ok) == ("runtime-error", False)
    assert (o.error, o.error_number, o.failed_calculation, o.error_location) == (error, number, calculation, location)
    if last_shown is None:
        assert (o.P, o.Psafe, o.A, o.A_text) == (None, None, None, None)
    else:
        assert getattr(o, last_shown) is not None
    assert (o.length_allowed, o.aAllow, o.length_infinite) == (None, None, None)


def test_fields_are_the_batch_columns():
    assert run(0.1, 6).fields() == {
        "P": "1170", "A": "1.786", "P_safe": "1159", "verdict": "safe", "action": "safe", "ERF": "0.863", "depth_over_80": "false",
        "depth_under_10": "false", "maop_above_P": "false", "depth_allowed": "0.2020", "depth_allowed_A": "1.786",
        "length_allowed": "13.440", "length_allowed_A": "4.000", "status": "ok", "error": None, "error_in": None}
    failed = run(0, 6, MAOP=1200).fields()
    assert (failed["status"], failed["error"], failed["error_in"], failed["length_allowed"]) == (
        "runtime-error", "Illegal function call", "allowable length", None)


def test_negative_wall_shows_both_prompts_before_failing():
    o = run(-0.1, 6, t=-0.375)
    assert (o.depth_over_80, o.depth_under_10, o.error) == (True, True, "Illegal function call")


def test_texts_are_read_by_the_number_reader():
    assert repr(pipeval.assess("1000", "24", ".375", "52000", ".72", ".1", "6")) == repr(run(0.1, 6))
    with pytest.raises(pipeval.NumberRefused, match="^Redo from start$"):
        pipeval.assess("1000", "24", ".375", "52000", ".72", ".1x", "6")


@pytest.mark.parametrize("text,value", [
    (".375", 0.375), ("1.5D3", 1500.0), ("1.5E3", 1500.0), ("-0.5", -0.5), ("&H1F", 31.0), ("&O17", 15.0),
    ("", 0.0), ("  24  ", 24.0), ("2 4", 24.0), ("&HFFFF%", -1.0), (b"0.72", 0.72),
])
def test_read_number_accepts(text, value):
    assert pipeval.read_number(text) == value


@pytest.mark.parametrize("text,reason", [
    ("0.3x", "Redo from start"), ("abc", "Redo from start"), ("1,5", "Redo from start"),
    ("1e400", "Overflow"), ("&H100000000", "Overflow"), ("&H10000%", "Type mismatch"),
    ("0,3\u00b5", "Redo from start"),
])
def test_read_number_refuses_with_the_prompts_reason(text, reason):
    with pytest.raises(ValueError) as refused:
        pipeval.read_number(text)
    assert isinstance(refused.value, pipeval.NumberRefused)
    assert str(refused.value) == reason


def test_read_number_takes_only_text():
    with pytest.raises(TypeError):
        pipeval.read_number(1.5)


def test_callers_floating_point_modes_are_left_as_found():
    # NumPy's float64 arithmetic after an assessment rounds as before
    before = np.float64(1) / np.float64(3)
    run(0.1, 6)
    assert np.float64(1) / np.float64(3) == before


@pytest.mark.parametrize("position,name", list(enumerate(["MAOP", "D", "t", "SMYS", "F", "d", "L"])))
@pytest.mark.parametrize("value", [None, [1], object()])
def test_a_value_neither_number_nor_text_is_a_type_error_naming_it(position, name, value):
    values = [1000, 24, 0.375, 52000, 0.72, 0.1, 6]
    values[position] = value
    with pytest.raises(TypeError, match=f"^assess\\(\\) argument {name} must be a number or a text"):
        pipeval.assess(*values)


@pytest.mark.parametrize("values", [
    (b"1000", b"24", b".375", b"52000", b".72", b".1", b"6"),
    ("1000", 24, b".375", np.float64(52000), np.int64(1), ".1", 6),
])
def test_bytes_and_numpy_numbers_are_values(values):
    expected = pipeval.assess(*[float(pipeval.read_number(v)) if isinstance(v, bytes) else float(v) for v in values])
    assert pipeval.assess(*values) == expected


def test_version_is_the_programs(built_binary):
    import subprocess

    shown = subprocess.run([built_binary, "--version"], capture_output=True, text=True).stdout.split()
    assert shown == ["pipeval", pipeval.__version__]


def test_outcomes_compare_and_pickle_by_their_figures():
    import copy
    import pickle

    worked, failed = run(0.1, 6), run(0, 6, MAOP=1200)
    assert worked == run(0.1, 6) and not (worked != run(0.1, 6))
    assert worked != run(0.1000001, 6) and worked != failed
    assert worked != "1159" and worked.__eq__(1159) is NotImplemented
    for o in (worked, failed):
        back = pickle.loads(pickle.dumps(o))
        assert back == o and repr(back) == repr(o) and back.fields() == o.fields()
        assert copy.deepcopy(o) == o


def test_outcome_names_its_figures_as_the_frame_does():
    import pandas as pd

    for d, L, maop in [(0.1, 6, 1000), (0.3, 6, 1000), (0.01, 6, 1200), (0, 6, 1200)]:
        o = run(d, L, MAOP=maop)
        row = pd.DataFrame({n: [float(v)] for n, v in zip(pipeval.LETTERS, [maop, 24, .375, 52000, .72, d, L])})
        numbers, texts = pipeval.assess_frame(row).iloc[0], pipeval.assess_frame(row, texts=True).iloc[0]
        for name in ["P", "P_safe", "depth_over_80", "depth_under_10", "maop_above_P", "status", "error"]:
            mine = getattr(o, name)
            assert pd.isna(numbers[name]) if mine is None else mine == numbers[name], name
        # the frame's figures are the numbers their texts show, the Outcome's the values printed
        for name in ["P", "P_safe", "depth_allowed", "length_allowed"]:
            mine = getattr(o, name + "_text")
            assert (texts[name] in (None, "infinite")) if mine is None else mine == texts[name], name
        # the old names stay
        assert (o.Psafe, o.Psafe_text, o.MAOP_above_P) == (o.P_safe, o.P_safe_text, o.maop_above_P)
