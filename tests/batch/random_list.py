"""A random anomaly list: pipes and defects over the ranges met in practice,
with the awkward cases among them (empty and zero fields, defects deeper than
the wall, long defects, many digits, text in a number field)."""
import random

HEADER = "Feature ID,MAOP,D,t,SMYS,F,d,L"


def number(rng, low, high, digits):
    return ("%." + str(digits) + "f") % rng.uniform(low, high)


def record(rng, i):
    t = rng.choice([0.188, 0.25, 0.312, 0.375, 0.5, 0.625, float(number(rng, 0.1, 1.0, 3))])
    fields = [
        "ML-%d" % i,
        rng.choice(["1000", "720", "1440", number(rng, 100, 2000, 0)]),
        rng.choice(["24", "12.75", "30", "36", number(rng, 4, 48, 3)]),
        "%g" % t,
        rng.choice(["35000", "42000", "52000", "60000", "70000"]),
        rng.choice([".72", ".6", ".5", ".8"]),
        number(rng, 0.0, t * 1.1, rng.choice([2, 3, 4, 6])),
        number(rng, 0.0, 80.0, rng.choice([1, 2, 3, 5])),
    ]
    odd = rng.random()
    if odd < 0.02:
        fields[rng.randrange(1, 8)] = ""
    elif odd < 0.03:
        fields[rng.randrange(1, 8)] = "0"
    elif odd < 0.035:
        fields[rng.randrange(1, 8)] = "1.2.3"
    elif odd < 0.04:
        fields[6] = "1E40"
    return ",".join(fields)


def random_list(count, seed):
    rng = random.Random(seed)
    return "\n".join([HEADER] + [record(rng, i) for i in range(count)]) + "\n"


if __name__ == "__main__":
    import sys
    sys.stdout.write(random_list(int(sys.argv[1]), int(sys.argv[2])))
