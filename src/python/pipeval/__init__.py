"""pipeval: the exact corrosion-assessment engine of the pipeval program.

The figures are the program's own, digit for digit, failures included: the
same number reader, the same 80-bit working arithmetic, the same screen
texts, and for whole anomaly lists the same columns as `pipeval assess`.

    >>> import pipeval
    >>> o = pipeval.assess(1000, 24, .375, 52000, .72, .1, 6)
    >>> o.P, o.P_safe, o.A_text
    (1170.0, 1159.0, '1.786')
    >>> pipeval.read_number("1.5D3")
    1500.0

    >>> import pandas as pd
    >>> df = pd.DataFrame({"D": [24.0, 24.0], "t": [.375, .375], "d": [.1, .3], "L": [6.0, 6.0]})
    >>> out = pipeval.assess_frame(df, maop=1000, smys=52000, factor=.72)
    >>> out[["P", "P_safe", "verdict", "length_allowed", "status"]].values.tolist()
    [[1170.0, 1159.0, 'safe', 13.44, 'ok'], [1170.0, 812.0, 'reduce', 2.973, 'ok']]
    >>> pipeval.assess_frame(df, texts=True, maop=1000, smys=52000, factor=.72)["depth_allowed"].tolist()
    ['0.2020', '0.2020']

Functions:
    read_number(text)                 the program's number reader
    assess(MAOP, D, t, SMYS, F, d, L) one pipe and one defect -> Outcome
    assess_frame(df, columns=None, texts=False, **pipe)
                                      a whole anomaly list (DataFrame or NumPy
                                      array) -> DataFrame with the columns of
                                      `pipeval assess`, on every core
    compare_frames(old, new, **options)
                                      two inspections of one line -> DataFrame
                                      with the columns of `pipeval compare`
    pipeval.dask.assess(ddf, **options)
                                      assess_frame over a Dask DataFrame's partitions

The module is built for Debian's /usr/bin/python3 (python3-numpy, python3-pandas,
python3-dask, python3-distributed).
"""
import numbers as _numbers

import numpy as _np

from ._pipeval import (NumberRefused, Outcome, __version__, _assess_columns, _compare_columns, _schema, _wall_after,
                       assess, read_number)

__all__ = ["NumberRefused", "Outcome", "assess", "assess_frame", "compare_frames", "read_number", "LETTERS",
           "FLAG_COLUMNS", "FIGURE_COLUMNS", "__version__"]

_SCHEMA = _schema()
LETTERS = tuple(q[0] for q in _SCHEMA["quantities"])
# The output columns that hold true or false (<NA> where not reached).
FLAG_COLUMNS = tuple(name for name, kind, _ in _SCHEMA["columns"] if kind == "flag")
# The output columns of the screen's figures: floats, or with texts=True the texts as printed.
FIGURE_COLUMNS = tuple(name for name, kind, _ in _SCHEMA["columns"] if kind == "figure")

_OPTIONS = tuple(_SCHEMA["options"])
_PIPE_WIDE = tuple(q[2] for q in _SCHEMA["quantities"] if q[2] is not None)


def _is_number_dtype(dtype):
    return dtype.kind in "fiu"


def _input_columns(data):
    """(header, columns as handed to the engine, the input as a DataFrame)."""
    import pandas as pd

    if isinstance(data, pd.DataFrame):
        frame = data
    elif isinstance(data, _np.ndarray) and data.dtype.names:
        frame = pd.DataFrame.from_records(data)
    elif isinstance(data, _np.ndarray):
        array = _np.atleast_2d(data)
        if array.ndim != 2 or array.shape[1] != len(LETTERS):
            raise ValueError(f"a plain NumPy array needs 7 columns ({', '.join(LETTERS)}), not shape {data.shape}")
        frame = pd.DataFrame(array, columns=list(LETTERS))
    elif isinstance(data, dict):
        frame = pd.DataFrame(data)
    else:
        raise TypeError(f"assess_frame() takes a DataFrame, a NumPy array or a dict of columns, not {type(data).__name__}")
    header = [str(c) for c in frame.columns]
    given = []
    for i in range(frame.shape[1]):
        series = frame.iloc[:, i]
        if _is_number_dtype(series.dtype):
            given.append(_np.ascontiguousarray(series.to_numpy(dtype=_np.float64)))
        else:
            # each field read as text; a missing one (None, NaN, pd.NA) is an empty field
            given.append(series.to_numpy(dtype=object, na_value=None))
    return header, given, frame


def _output_series(name, array, kind, index):
    import pandas as pd

    if kind == "flag":
        return pd.Series(pd.arrays.BooleanArray(array == 1, array < 0), index=index, name=name)
    return pd.Series(array, index=index, name=name, copy=False)


def assess_frame(df, *, columns=None, texts=False, **pipe):
    """assess_frame(df, *, columns=None, texts=False, **pipe) -> DataFrame

    Assesses every row of an anomaly list as `pipeval assess` does: the same
    header matching (the letters MAOP, D, t, SMYS, F, d, L exactly, the names
    of inspection exports, units in brackets such as "WT [mm]" or
    "Depth [%]"), the same units, feature types, carried girth-weld walls,
    interacting anomalies, tolerances and options, and the same output
    columns. Returns a new DataFrame: the input columns, then the columns the
    batch adds (with interaction record_kind, group_id, members, group_note;
    the values that did not come straight from a column, then P, A, P_safe,
    verdict, action, ERF, depth_over_80, depth_under_10, maop_above_P,
    depth_allowed, depth_allowed_A, length_allowed, length_allowed_A, status,
    error, error_in).

    df       a pandas DataFrame; a NumPy array of 7 columns (MAOP, D, t,
             SMYS, F, d, L) or a structured array; or a dict of columns.
             A column of a number dtype is taken as the doubles it holds
             (NaN: an empty field); any other column is read as text by the
             program's number reader, as a CSV field would be.
    columns  {name: header}: the column that gives a value (--column): a
             letter; type or identification, the feature type (a header
             such as "Typ"); with interaction distance, clock, width,
             surface, id.
    texts    False: the figures (P, A, P_safe, ERF, depth_allowed,
             depth_allowed_A, length_allowed, length_allowed_A) as floats,
             the numbers their printed texts show ("0.2020" is 0.202,
             "infinite" is inf); True: the texts exactly as `pipeval assess`
             writes them.
    pipe     maop, diameter, wall, smys, factor: pipe-wide values for rows
             without one (numbers or texts); length_unit ("in", "mm"),
             pressure_unit ("psi", "kPa", "MPa", "bar"), decimal_comma,
             assess_types (list of feature types), carry_wall (default True),
             jobs (threads; default every core); depth_tolerance (% of the
             wall added to every depth), length_tolerance (added to every
             length, in the length unit); interaction ("3t", "6t" or
             "AXIAL,CIRC" in the length unit), interaction_any_surface,
             distance_unit ("m", "ft", "mm", "in"); methods ("all",
             "modified,dnv" or a list of modified, effective-area, dnv,
             pcorrc: the methods beside the classic one, whose columns
             Pf_<m>, P_safe_<m>, ERF_<m>, verdict_<m>, valid_<m>, ea_start,
             ea_end, ea_length, ea_area, governing and ERF_governing follow
             error_in), governing ("classic", "least" or a method), smts (in
             the pressure unit), grade ("X52", ...), dnv_model_factor
             (default 0.9), profile (the river-bottom profiles of the
             effective-area method: a CSV file's path, or a DataFrame of
             anomaly ID, axial position and depth).
    poe      tool_tolerance ("10%@80%") adds POE_80, POE_MAOP and POE_note,
             the probabilities that the true depth passes 80 % of the wall
             and that the true defect's P_safe is below MAOP (floats, or
             their texts with texts=True); length_tolerance_spec
             ("0.5in@80%"), tool_bias (% of the wall); growth_rate ("1%/y",
             "0.3mm/y") with growth_sigma and horizon (years) adds POE_80_T
             and POE_MAOP_T; poe_method ("closed" or "montecarlo") with
             samples and seed, and then POE_MAOP_SE (and POE_MAOP_T_SE).

    With interaction the result has a row for each output record of the
    batch: the input's rows in order, each group's record after its last
    member (its input columns as the batch writes them: the pipe's and the
    distance of the member that starts first, the covering arc's clock and
    width, in a column of numbers the clock in hours, or degrees for a
    degree column), and a new index (0, 1, ...). members names the rows as
    the lines of a CSV file would: row + 2.

    The added values are floats (NaN where not found); the figures are floats
    (NaN where not reached) or texts; true/false columns are pandas "boolean"
    (<NA> where not reached); verdict, action, status, error and error_in hold the
    batch's texts ("safe", "ok", "runtime-error", "Division by zero", ...) or
    None where the batch writes an empty field; the messages name the
    keywords where `pipeval assess` names its options ("no wall= gives t").
    A pipe-wide text that is no number raises ValueError naming its keyword.
    The GIL is released while the rows are assessed, on every core (or on
    `jobs` threads).

    >>> import pandas as pd
    >>> df = pd.DataFrame({"MAOP": [1000.0], "D": [24.0], "t": [.375], "SMYS": [52000.0],
    ...                    "F": [.72], "d": [.1], "L": [6.0]})
    >>> assess_frame(df).loc[0, ["P", "A", "P_safe", "depth_allowed", "length_allowed"]].tolist()
    [1170.0, 1.786, 1159.0, 0.202, 13.44]
    >>> assess_frame(df, texts=True).loc[0, ["A", "depth_allowed", "length_allowed"]].tolist()
    ['1.786', '0.2020', '13.440']
    >>> assess_frame(df.assign(MAOP=1200.0, d=0.0)).loc[0, ["status", "error", "error_in"]].tolist()
    ['runtime-error', 'Illegal function call', 'allowable length']
    """
    return _assess(df, columns, texts, pipe)


def _options(columns, pipe):
    unknown = sorted(set(pipe) - set(_OPTIONS))
    if unknown:
        raise TypeError(f"assess_frame() got unknown options: {', '.join(unknown)} (known: {', '.join(_OPTIONS)})")
    options = dict(pipe)
    for name in _PIPE_WIDE:
        value = options.get(name)
        if value is not None and not isinstance(value, (str, _numbers.Real)):
            raise TypeError(f"{name} must be a number or a text")
    if columns is not None:
        options["columns"] = dict(columns)
    return options


def _with_groups(frame, origin, group_columns):
    """The input's rows in output order, each group's record after its last
    member, with a new index: origin gives each output row's input row (-1
    for a group's), group_columns the group records' input columns."""
    import pandas as pd

    members = origin >= 0
    groups = pd.DataFrame({i: _np.asarray(c, dtype=float if isinstance(c, _np.ndarray) else object)
                           for i, c in enumerate(group_columns)})
    groups.columns = frame.columns
    if not len(groups):
        return frame.iloc[origin].reset_index(drop=True)
    whole = pd.concat([frame.iloc[origin[members]], groups], ignore_index=True)
    order = _np.empty(len(origin), dtype=_np.int64)
    order[members] = _np.arange(int(members.sum()))
    order[~members] = int(members.sum()) + _np.arange(int((~members).sum()))
    return whole.iloc[order].reset_index(drop=True)


def _assess(df, columns, texts, pipe, start_wall=None):
    """assess_frame with the wall carried into the first row (for a part of a longer list)."""
    import pandas as pd

    options = _options(columns, pipe)
    header, given, frame = _input_columns(df)
    result = _assess_columns(header, given, options, start_wall, bool(texts))
    names, arrays, kinds = result[:3]
    if len(result) > 3:
        frame = _with_groups(frame, *result[3:])
    added = [_output_series(n, a, k, frame.index) for n, a, k in zip(names, arrays, kinds)]
    if len(set(frame.columns) | set(names)) < frame.shape[1] + len(names):
        # a name twice (the batch may add a letter the input has too): both kept, as in the CSV
        return pd.concat([frame] + added, axis=1)
    # column by column, without gathering the arrays into one block; the
    # input's columns are copies, so that changing the result leaves df as it was
    columns = {name: frame.iloc[:, i].copy() for i, name in enumerate(frame.columns)}
    columns.update((s.name, s) for s in added)
    return pd.DataFrame(columns, index=frame.index, copy=False)


# The keywords of compare_frames besides assess_frame's.
_COMPARE_SETTINGS = ("old_date", "new_date", "years", "install_date", "joint_tolerance", "match_distance",
                     "match_clock", "ignore_clock", "any_surface", "growth_floor", "growth_rate", "growth",
                     "length_growth", "detection_threshold", "tool_tolerance", "old_tool_tolerance",
                     "rate_confidence", "conservative", "horizon", "safety_factor", "max_interval",
                     "poe", "poe_horizon", "tool_bias", "length_tolerance_spec", "poe_method", "samples", "seed")


def compare_frames(old_df, new_df, *, columns=None, old_columns=None, new_columns=None, texts=False, **options):
    """compare_frames(old_df, new_df, *, columns=None, old_columns=None, new_columns=None, texts=False, **options) -> DataFrame

    Compares two inspections of one line as `pipeval compare` does, from the
    same library code: each list read as assess_frame reads one (header
    matching, units, feature types, carried walls, place columns, options),
    the girth welds aligned, the anomalies matched, their growth, remaining
    life and the next inspection. Returns a DataFrame with the columns of
    `pipeval compare`, one row per row of either list (a matched pair in
    one), in the new list's order.

    old_df, new_df  the lists, as assess_frame takes one
    columns         {name: header} for both lists (as assess_frame's);
                    old_columns, new_columns for one of them
    texts           False: the numbers as floats ("none" is inf, an
                    engine's failure NaN), true/false columns as pandas
                    "boolean", texts as str (None where empty); True: every
                    column as the command writes it
    options         assess_frame's (maop, diameter, wall, smys, factor,
                    length_unit, interaction, ...) and the comparison's, as
                    the command's options with _ for -: old_date and
                    new_date ("YYYY-MM-DD" or datetime.date) or years,
                    joint_tolerance ("5%"), match_distance ("0.3m"),
                    match_clock ("1:00"), ignore_clock, any_surface,
                    growth_floor ("0.1mm/y"), growth_rate, growth
                    ("measured", "percentile:P"), length_growth,
                    detection_threshold, install_date, tool_tolerance
                    ("10%@80%"), old_tool_tolerance, rate_confidence,
                    conservative, horizon, safety_factor, max_interval;
                    poe (with tool_tolerance: the probabilities of
                    exceedance), poe_horizon, tool_bias,
                    length_tolerance_spec, poe_method, samples, seed

    >>> import pandas as pd
    >>> header = ["Feature ID", "Log distance [m]", "Feature type", "Depth", "Length", "Clock"]
    >>> old = pd.DataFrame([["W1", 0.0, "GW", None, None, None], ["A", 5.0, "ML", .0625, 2.0, "3:00"],
    ...                     ["W2", 12.0, "GW", None, None, None]], columns=header)
    >>> new = old.assign(**{"Log distance [m]": [1.0, 6.02, 13.04], "Depth": [None, .125, None]})
    >>> out = compare_frames(old, new, maop=1000, diameter=24, wall=.375, smys=52000, factor=.72, years=5)
    >>> out.loc[out.status == "matched", ["old_id", "new_id", "depth_rate", "rate_basis"]].values.tolist()
    [['A', 'A', 0.0125, 'measured']]
    """
    import datetime
    import pandas as pd

    settings = {}
    for name in _COMPARE_SETTINGS:
        if name in options:
            value = options.pop(name)
            settings[name] = value.isoformat() if isinstance(value, datetime.date) else value
    unknown = sorted(set(options) - set(_OPTIONS))
    if unknown:
        known = ", ".join(sorted(set(_OPTIONS) | set(_COMPARE_SETTINGS)))
        raise TypeError(f"compare_frames() got unknown options: {', '.join(unknown)} (known: {known})")

    def side(df, own):
        merged = dict(columns or {})
        merged.update(own or {})
        header, given, _ = _input_columns(df)
        return header, given, _options(merged or None, options)

    names, arrays, kinds = _compare_columns(*side(old_df, old_columns), *side(new_df, new_columns), settings,
                                            bool(texts))
    index = pd.RangeIndex(len(arrays[0]) if arrays else 0)
    return pd.DataFrame({n: _output_series(n, a, k, index) for n, a, k in zip(names, arrays, kinds)}, index=index)
