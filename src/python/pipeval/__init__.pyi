import os
from typing import Literal, Mapping, Optional, Sequence, Union

import numpy as np
import pandas as pd

from ._pipeval import NumberRefused as NumberRefused
from ._pipeval import Outcome as Outcome
from ._pipeval import __version__ as __version__
from ._pipeval import assess as assess
from ._pipeval import read_number as read_number

LETTERS: tuple[str, ...]
FLAG_COLUMNS: tuple[str, ...]
FIGURE_COLUMNS: tuple[str, ...]

PipeValue = Union[float, int, str]

def assess_frame(
    df: Union[pd.DataFrame, np.ndarray, Mapping[str, Sequence[object]]],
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
    interaction: Optional[str] = ...,
    interaction_any_surface: bool = ...,
    distance_unit: Optional[Literal["m", "ft", "mm", "in"]] = ...,
    methods: Optional[Union[str, Sequence[str]]] = ...,
    governing: Optional[str] = ...,
    smts: Optional[PipeValue] = ...,
    grade: Optional[str] = ...,
    dnv_model_factor: Optional[PipeValue] = ...,
    profile: Optional[Union[str, "os.PathLike[str]", pd.DataFrame]] = ...,
) -> pd.DataFrame: ...
