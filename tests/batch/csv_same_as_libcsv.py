"""The batch's CSV tokenizer against libcsv, which the batch once read CSV
with: both print the same records, with the same lines, for random inputs
made of the characters that matter (quotes, delimiters, spaces, CR, LF), for
a byte-order mark, and for every input of the CSV fuzz corpus."""
import pathlib
import random
import subprocess
import sys

ours, with_libcsv, corpus = sys.argv[1], sys.argv[2], pathlib.Path(sys.argv[3])
rng = random.Random(18)
alphabet = ['a', 'b', '1', '.', ',', ';', '"', '"', ' ', ' ', '\t', '\n', '\r\n', '\r', '""']
inputs = [s.encode() for s in ["\ufeffA,B\n1,2\n", "", "\n\n", "a,\"b\"\"c\" ,d\n", "\"unclosed,x\n"]]
for _ in range(1000):
    inputs.append("".join(rng.choice(alphabet) for _ in range(rng.randrange(1, 60))).encode())
# A fuzz input's first two bytes choose its options; the rest is the list.
inputs += [path.read_bytes()[2:] for path in sorted(corpus.iterdir())]
# Each program reads all the inputs of a delimiter in one run (--many), each
# input dumped on its own.
many = b"".join(b"%d\n" % len(d) + d for d in inputs)


def dumps(program, delimiter):
    out = subprocess.run([program, delimiter, "--many"], input=many, capture_output=True, check=True).stdout
    parts = out.split(b"next input\n")
    if len(parts) != len(inputs) + 1 or parts[-1]:
        sys.exit("%s printed %d inputs of %d" % (program, len(parts) - 1, len(inputs)))
    return parts[:-1]


failures = 0
for delimiter in (",", ";"):
    for data, a, b in zip(inputs, dumps(with_libcsv, delimiter), dumps(ours, delimiter)):
        if a != b:
            failures += 1
            if failures <= 5:
                print("differs for %r (delimiter %r):\nlibcsv:\n%s\nours:\n%s" %
                      (data, delimiter, a.decode(errors="replace"), b.decode(errors="replace")))
print("%d inputs, %d differ" % (2 * len(inputs), failures))
sys.exit(1 if failures else 0)
