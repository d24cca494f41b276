"""pipeval.dask.assess on a local cluster of worker processes equals assess_frame."""
import os

import dask.dataframe as dd
import pandas as pd
import pytest
from distributed import Client, LocalCluster

import pipeval
import pipeval.dask
from conftest import LETTERS, random_texts

# The event loop of the cluster (tornado) warns about its own start-up.
pytestmark = pytest.mark.filterwarnings("ignore::DeprecationWarning")


@pytest.fixture(scope="module")
def client():
    # The workers are processes of their own: they import pipeval through PYTHONPATH.
    with LocalCluster(n_workers=2, processes=True, threads_per_worker=1, dashboard_address=None,
                      worker_dashboard_address=None) as cluster, Client(cluster) as c:
        yield c


def test_partitions_on_two_worker_processes_equal_assess_frame(client):
    frame = pd.DataFrame(random_texts(4_000, seed=21, bad_fraction=0.01), columns=LETTERS, dtype=object)
    ddf = dd.from_pandas(frame, npartitions=4)
    result = pipeval.dask.assess(ddf, jobs=1).compute()
    pd.testing.assert_frame_equal(result, pipeval.assess_frame(frame))
    pids = client.run(os.getpid)
    assert len(set(pids.values())) == 2 and os.getpid() not in pids.values()


def test_girth_weld_walls_carry_across_partitions(client):
    header = ["Feature Type", "WT", "d", "L"]
    rows = [["Girth Weld", ".375", "", ""], ["Metal Loss", "", ".1", "6"], ["Metal Loss", "", ".3", "6"],
            ["Valve", "", "", ""], ["Metal Loss", "", ".1", "20"], ["Girth Weld", ".5", "", ""],
            ["Metal Loss", "", ".1", "6"], ["Metal Loss", "", ".2", "6"]]
    frame = pd.DataFrame(rows, columns=header)
    options = dict(maop=1000, diameter=24, smys=52000, factor=0.72)
    whole = pipeval.assess_frame(frame, **options)
    parts = pipeval.dask.assess(dd.from_pandas(frame, npartitions=4, sort=False), **options).compute()
    pd.testing.assert_frame_equal(parts, whole)
    t = whole["t"].tolist()
    assert [t[1], t[2], t[4], t[6], t[7]] == [0.375, 0.375, 0.375, 0.5, 0.5]


def test_options_are_checked_before_anything_runs():
    ddf = dd.from_pandas(pd.DataFrame({n: [1.0] for n in LETTERS}), npartitions=1)
    with pytest.raises(TypeError, match="unknown options"):
        pipeval.dask.assess(ddf, wal=1)
    with pytest.raises(TypeError):
        pipeval.dask.assess(pd.DataFrame({n: [1.0] for n in LETTERS}))
    with pytest.raises(ValueError, match="across the whole list"):
        pipeval.dask.assess(ddf, interaction="3t")


def test_tolerances_partition_by_partition(client):
    frame = pd.DataFrame(random_texts(2_000, seed=22), columns=LETTERS, dtype=object)
    options = dict(depth_tolerance=10, length_tolerance="0.5", jobs=1)
    result = pipeval.dask.assess(dd.from_pandas(frame, npartitions=3), **options).compute()
    pd.testing.assert_frame_equal(result, pipeval.assess_frame(frame, **options))
