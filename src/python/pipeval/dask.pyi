import os
from typing import Literal, Mapping, Optional, Sequence, Union

import dask.dataframe as dd
import pandas

PipeValue = Union[float, int, str]

def assess(
    ddf: dd.DataFrame,
    *,
    columns: Optional[Mapping[str, str]] = ...,
    texts: bool = ...,
    maop: Optional[PipeValue] = ...,
    diameter: Optional[PipeValue] = ...,
    wall: Optional[PipeValue] = ...,
    smys: Optional[PipeValue] = ...,
    factor: Optional[PipeValue] = ...,
    length_unit: Literal["in", "mm"] = ...,
    pressure_unit: Literal["psi", "kPa", "MPa", "bar"] = ...,
    decimal_comma: bool = ...,
    assess_types: Optional[Sequence[str]] = ...,
    carry_wall: bool = ...,
    jobs: Optional[int] = ...,
    depth_tolerance: Optional[PipeValue] = ...,
    length_tolerance: Optional[PipeValue] = ...,
    methods: Optional[Union[str, Sequence[str]]] = ...,
    governing: Optional[str] = ...,
    smts: Optional[PipeValue] = ...,
    grade: Optional[str] = ...,
    dnv_model_factor: Optional[PipeValue] = ...,
    profile: Optional[Union[str, "os.PathLike[str]", "pandas.DataFrame"]] = ...,
) -> dd.DataFrame: ...
