"""pipeval: the exact corrosion-assessment engine of the pipeval program.

The figures are the program's own, digit for digit, failures included: the
same number reader, the same 80-bit working arithmetic, the same screen texts.

    >>> import pipeval
    >>> o = pipeval.assess(1000, 24, .375, 52000, .72, .1, 6)
    >>> o.P, o.Psafe, o.A_text
    (1170.0, 1159.0, '1.786')
    >>> pipeval.read_number("1.5D3")
    1500.0

Functions:
    read_number(text)                 the program's number reader
    assess(MAOP, D, t, SMYS, F, d, L) one pipe and one defect -> Outcome
    assess_frame(df, columns=None, **pipe)
                                      a whole anomaly list (pandas DataFrame or
                                      NumPy array) with the columns of
                                      `pipeval assess`, on every core
    pipeval.dask.assess(ddf, **options)
                                      the same over a Dask DataFrame's partitions
"""
from ._pipeval import NumberRefused, Outcome, assess, read_number

__all__ = ["NumberRefused", "Outcome", "assess", "read_number"]
