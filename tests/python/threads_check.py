"""assess_frame on many threads gives what it gives on one: run under
ThreadSanitizer by scripts/tsan-python (not a pytest file: it needs the
sanitizer's run-time preloaded into the interpreter)."""
import sys

import pandas as pd

import pipeval
from conftest import LETTERS, number_of, random_texts

BAD = {"0.3x", "1e400", "&H10000%", "abc", "1,5"}


def main():
    rows = random_texts(200_000, seed=3, bad_fraction=0.01, empty_fraction=0.01)  # 4 blocks of rows
    texts = pd.DataFrame(rows, columns=LETTERS, dtype=object)
    pd.testing.assert_frame_equal(pipeval.assess_frame(texts, jobs=8), pipeval.assess_frame(texts, jobs=1))
    floats = pd.DataFrame([[number_of(s.strip()) if s not in BAD else float("nan") for s in r] for r in rows[:70_000]],
                          columns=LETTERS)
    pd.testing.assert_frame_equal(pipeval.assess_frame(floats, jobs=8, texts=True),
                                  pipeval.assess_frame(floats, jobs=1, texts=True))
    from test_interaction import HEADER, PIPE, anomaly_rows
    grouped = pd.DataFrame(anomaly_rows(20_000, seed=4), columns=HEADER, dtype=object)
    options = dict(PIPE, interaction="3t", depth_tolerance=10)
    pd.testing.assert_frame_equal(pipeval.assess_frame(grouped, jobs=8, **options),
                                  pipeval.assess_frame(grouped, jobs=1, **options))
    print("assess_frame on 8 threads equals 1 thread (also grouped): ok")


if __name__ == "__main__":
    sys.exit(main())
