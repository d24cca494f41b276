"""The browser build's CSV tokenizer against libcsv: the batch's reader built
with each prints the same records for random inputs made of the characters
that matter (quotes, delimiters, spaces, CR, LF) and for a byte-order mark."""
import random
import subprocess
import sys

with_libcsv, with_web = sys.argv[1], sys.argv[2]
rng = random.Random(18)
alphabet = ['a', 'b', '1', '.', ',', ';', '"', '"', ' ', ' ', '\t', '\n', '\r\n', '\r', '""']
inputs = ["\ufeffA,B\n1,2\n", "", "\n\n", "a,\"b\"\"c\" ,d\n", "\"unclosed,x\n"]
for _ in range(1000):
    inputs.append("".join(rng.choice(alphabet) for _ in range(rng.randrange(1, 60))))
failures = 0
for text in inputs:
    for delimiter in (",", ";"):
        data = text.encode()
        a = subprocess.run([with_libcsv, delimiter], input=data, capture_output=True, check=True).stdout
        b = subprocess.run([with_web, delimiter], input=data, capture_output=True, check=True).stdout
        if a != b:
            failures += 1
            if failures <= 5:
                print("differs for %r (delimiter %r):\nlibcsv:\n%s\nbrowser build:\n%s" %
                      (text, delimiter, a.decode(), b.decode()))
print("%d inputs, %d differ" % (2 * len(inputs), failures))
sys.exit(1 if failures else 0)
