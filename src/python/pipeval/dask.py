"""pipeval.dask: assess_frame over the partitions of a Dask DataFrame.

    >>> import dask.dataframe as dd
    >>> from distributed import Client, LocalCluster
    >>> import pipeval.dask
    >>> with LocalCluster(n_workers=2, processes=True) as cluster, Client(cluster):  # doctest: +SKIP
    ...     ddf = dd.read_csv("archive/*.csv", dtype=str)
    ...     result = pipeval.dask.assess(ddf, length_unit="mm").compute()

Every partition is assessed by assess_frame on a worker, with the same
options; the result is a Dask DataFrame with the columns assess_frame gives,
equal to assess_frame on the whole list computed at once. When walls carry
from girth welds (a feature-type column), a quick pass over each partition
finds the wall it hands on, so that a weld's wall reaches across partitions
as it reaches down the list.
"""
import dask
import dask.dataframe as dd

from . import _assess, _input_columns, _options, _wall_after

__all__ = ["assess"]


def _wall_summary(part, options):
    header, given, _ = _input_columns(part)
    return _wall_after(header, given, options)


def _fold_starts(summaries):
    """The wall each partition starts with, from what each hands on."""
    starts, wall = [], None
    for _, welded, after in summaries:
        starts.append(wall)
        if welded:
            wall = after
    return starts


def _start_walls(ddf, options):
    """The wall carried into each partition (delayed), or None for all when walls do not carry."""
    carries = _wall_summary(ddf._meta, options)[0]
    if not carries:
        return [None] * ddf.npartitions
    summaries = [dask.delayed(_wall_summary)(p, options) for p in ddf.to_delayed()]
    starts = dask.delayed(_fold_starts, nout=ddf.npartitions)(summaries)
    return [starts[i] for i in range(ddf.npartitions)]


def assess(ddf, *, columns=None, texts=False, **options):
    """assess(ddf, *, columns=None, texts=False, **options) -> dask.dataframe.DataFrame

    Maps pipeval.assess_frame over the partitions of ddf (a Dask DataFrame),
    with the same columns=, texts= and options (maop, diameter, wall, smys, factor,
    length_unit, pressure_unit, decimal_comma, assess_types, carry_wall,
    depth_tolerance, length_tolerance, jobs; not interaction, which groups
    anomalies across partitions). Nothing runs until the result is computed. Read CSV archives with
    dtype=str so that every field goes through the program's number reader,
    as `pipeval assess` reads it.

    >>> import pandas as pd, dask.dataframe as dd
    >>> df = pd.DataFrame({"MAOP": [1000.0, 1200.0], "D": [24.0] * 2, "t": [.375] * 2,
    ...                    "SMYS": [52000.0] * 2, "F": [.72] * 2, "d": [.1, 0.0], "L": [6.0] * 2})
    >>> out = assess(dd.from_pandas(df, npartitions=2)).compute(scheduler="sync")
    >>> out["status"].tolist()
    ['ok', 'runtime-error']
    """
    if not isinstance(ddf, dd.DataFrame):
        raise TypeError(f"pipeval.dask.assess() takes a dask.dataframe.DataFrame, not {type(ddf).__name__}")
    if options.get("interaction") is not None:
        raise ValueError("interaction groups anomalies across the whole list, not partition by partition: "
                         "use pipeval.assess_frame on the computed frame")
    checked = _options(columns, options)  # unknown options fail here, before anything runs
    meta = _assess(ddf._meta, columns, texts, options)
    starts = _start_walls(ddf, checked)
    parts = [dask.delayed(_assess)(p, columns, texts, options, start) for p, start in zip(ddf.to_delayed(), starts)]
    return dd.from_delayed(parts, meta=meta, divisions=ddf.divisions, verify_meta=False)
