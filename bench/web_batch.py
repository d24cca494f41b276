"""The browser batch at volume: its CSV against the native command's, and its
speed against the native software-format build's, measured in the same run.

    bench/web_batch.py X87_PIPEVAL SOFT_PIPEVAL COUNT...   (PIPEVAL_WEB_DIR: the built page)
"""
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "web"))
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "batch"))
import page_driver as pd  # noqa: E402
from random_list import random_list  # noqa: E402
from test_batch import browser_assess  # noqa: E402


def native(binary, path, jobs):
    with tempfile.TemporaryDirectory() as scratch:
        out = os.path.join(scratch, "out.csv")
        start = time.perf_counter()
        subprocess.run([binary, "assess", path, "-o", out, "-q", "-j", str(jobs)], check=False, timeout=3600,
                       stderr=subprocess.DEVNULL)
        seconds = time.perf_counter() - start
        with open(out, "rb") as f:
            return f.read(), seconds


def main():
    x87, soft = sys.argv[1], sys.argv[2]
    counts = [int(c) for c in sys.argv[3:]] or [10000, 100000]
    failures = 0
    print("%9s  %14s  %14s  %14s  %8s  %s" % ("records", "browser rec/s", "soft -j1 rec/s", "x87 -j1 rec/s",
                                             "soft/web", "CSV equal (x87, soft)"))
    with tempfile.TemporaryDirectory() as scratch, pd.opened() as page:
        for count in counts:
            path = os.path.join(scratch, "random-%d.csv" % count)
            with open(path, "w") as f:
                f.write(random_list(count, count))
            web = browser_assess(page, path, report=False)
            x87_csv, x87_s = native(x87, path, 1)
            soft_csv, soft_s = native(soft, path, 1)
            equal = (web["output"] == x87_csv, web["output"] == soft_csv)
            failures += not all(equal)
            web_rate, soft_rate = count / web["seconds"], count / soft_s
            print("%9d  %14.0f  %14.0f  %14.0f  %7.2fx  %s" % (count, web_rate, soft_rate, count / x87_s,
                                                              soft_rate / web_rate, equal))
    print("goal: the browser within 3x of the native software-format build (soft/web <= 3)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
