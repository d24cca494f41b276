"""The batch's serial path (one job, and the browser build) against its
threaded pipeline: the same output and messages, with and without grouping."""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(__file__))
from random_list import random_list  # noqa: E402

pipeval, examples = sys.argv[1], sys.argv[2]
pipe = ["--maop", "1000", "--diameter", "24", "--smys", "52000", "--factor", ".72"]
with tempfile.TemporaryDirectory() as scratch:
    random_path = os.path.join(scratch, "random.csv")
    with open(random_path, "w") as f:
        f.write(random_list(5000, 7))
    cases = [
        ([random_path], "random records"),
        ([os.path.join(examples, "anomalies.csv")] + pipe, "the example list"),
        ([os.path.join(examples, "interacting.csv"), "--length-unit", "mm", "--maop", "1000", "--diameter", "610",
          "--wall", "9.525", "--smys", "52000", "--factor", ".72", "--interaction", "3t"], "grouped anomalies"),
    ]
    failures = 0
    for args, name in cases:
        runs = [subprocess.run([pipeval, "assess", "-q", "-j", jobs] + args, capture_output=True, timeout=300)
                for jobs in ("1", "4")]
        same = all(getattr(runs[0], k) == getattr(runs[1], k) for k in ("returncode", "stdout", "stderr"))
        same = same and runs[0].returncode in (0, 1) and runs[0].stdout
        print("%-20s %s (%d bytes)" % (name, "same" if same else "DIFFERENT", len(runs[0].stdout)))
        failures += not same
sys.exit(1 if failures else 0)
