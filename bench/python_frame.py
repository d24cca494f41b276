#!/usr/bin/python3
"""assess_frame on a whole list: records/s on one core and on all cores, with
float columns and with text columns, and the Dask run on a local cluster of
worker processes against assess_frame in one process.

  python_frame.py LIST.csv [--reps R] [--workers W]

Prints one key=value line per measure (the best of R runs).
"""
import argparse
import os
import time

import numpy as np
import pandas as pd

import pipeval


def best_of(reps, run):
    times = []
    for _ in range(reps):
        start = time.perf_counter()
        run()
        times.append(time.perf_counter() - start)
    return min(times)


def measure_frame(df, reps, label):
    cores = os.cpu_count()
    one = best_of(reps, lambda: pipeval.assess_frame(df, jobs=1))
    every = best_of(reps, lambda: pipeval.assess_frame(df))
    n = len(df)
    print(f"frame columns={label} rows={n} cores=1 seconds={one:.3f} records_per_s={n / one:.0f}")
    print(f"frame columns={label} rows={n} cores={cores} seconds={every:.3f} records_per_s={n / every:.0f}")
    return every


def measure_dask(df, reps, workers, frame_seconds):
    import dask.dataframe as dd
    from distributed import Client, LocalCluster, wait

    import pipeval.dask

    cores = os.cpu_count()
    jobs = max(1, cores // workers)
    with LocalCluster(n_workers=workers, threads_per_worker=1, processes=True, dashboard_address=None) as cluster, \
            Client(cluster) as client:
        ddf = client.persist(dd.from_pandas(df, npartitions=workers * 4))
        wait(ddf)

        def in_cluster():
            result = pipeval.dask.assess(ddf, jobs=jobs).persist()
            wait(result)
            del result

        def gathered():
            pipeval.dask.assess(ddf, jobs=jobs).compute()

        in_cluster()  # the workers import pipeval once
        kept = best_of(reps, in_cluster)
        back = best_of(reps, gathered)
    n = len(df)
    for label, seconds in (("in-cluster", kept), ("gathered", back)):
        print(f"dask result={label} rows={n} workers={workers} jobs_per_worker={jobs} seconds={seconds:.3f} "
              f"records_per_s={n / seconds:.0f} overhead_vs_frame={seconds / frame_seconds - 1:+.0%}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("csv")
    parser.add_argument("--reps", type=int, default=3)
    parser.add_argument("--workers", type=int, default=4)
    args = parser.parse_args()
    floats = pd.read_csv(args.csv, dtype=np.float64)
    every = measure_frame(floats, args.reps, "float")
    texts = pd.read_csv(args.csv, dtype=str, keep_default_na=False)
    measure_frame(texts, args.reps, "text")
    measure_dask(floats, args.reps, args.workers, every)


if __name__ == "__main__":
    main()
