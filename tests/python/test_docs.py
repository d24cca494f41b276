"""The examples in the docstrings run as shown, and help() describes every public name."""
import doctest
import pydoc

import pytest

import pipeval
import pipeval.dask


@pytest.mark.parametrize("module", [pipeval, pipeval._pipeval, pipeval.dask], ids=lambda m: m.__name__)
def test_docstring_examples(module):
    failures, tried = doctest.testmod(module, optionflags=doctest.NORMALIZE_WHITESPACE)
    assert tried > 0 and failures == 0


def test_help_page_names_every_function():
    page = pydoc.render_doc(pipeval, renderer=pydoc.plaintext)
    for name in ["read_number", "assess", "assess_frame", "compare_frames", "Outcome", "NumberRefused",
                 "pipeval.dask.assess"]:
        assert name in page
    assert "Redo from start" in pydoc.render_doc(pipeval.read_number, renderer=pydoc.plaintext)
