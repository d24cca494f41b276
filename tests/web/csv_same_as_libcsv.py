"""The browser build's CSV tokenizer against libcsv: the batch's reader built
with each prints the same records for random inputs made of the characters
that matter (quotes, delimiters, spaces, CR, LF) and for a byte-order mark.
Each program reads all the inputs of a delimiter in one run (--many), each
input with a reader of its own."""
import random
import subprocess
import sys

with_libcsv, with_web = sys.argv[1], sys.argv[2]
rng = random.Random(18)
alphabet = ['a', 'b', '1', '.', ',', ';', '"', '"', ' ', ' ', '\t', '\n', '\r\n', '\r', '""']
inputs = ["\ufeffA,B\n1,2\n", "", "\n\n", "a,\"b\"\"c\" ,d\n", "\"unclosed,x\n"]
for _ in range(1000):
    inputs.append("".join(rng.choice(alphabet) for _ in range(rng.randrange(1, 60))))
data = [text.encode() for text in inputs]
many = b"".join(b"%d\n" % len(d) + d for d in data)


def dumps(program, delimiter):
    out = subprocess.run([program, delimiter, "--many"], input=many, capture_output=True, check=True).stdout
    parts = out.split(b"next input\n")
    if len(parts) != len(data) + 1 or parts[-1]:
        sys.exit("%s printed %d inputs of %d" % (program, len(parts) - 1, len(data)))
    return parts[:-1]


failures = 0
for delimiter in (",", ";"):
    for text, a, b in zip(inputs, dumps(with_libcsv, delimiter), dumps(with_web, delimiter)):
        if a != b:
            failures += 1
            if failures <= 5:
                print("differs for %r (delimiter %r):\nlibcsv:\n%s\nbrowser build:\n%s" %
                      (text, delimiter, a.decode(), b.decode()))
print("%d inputs, %d differ" % (2 * len(inputs), failures))
sys.exit(1 if failures else 0)
