#!/usr/bin/env python3
"""Scores repair outputs against the intended values of damaged_replies.py.

    score.py PREFIX NAME=OUTPUT_FILE ...

Each output file holds one line per reply: the repaired value as JSON, or a
line starting with ERROR. Prints, per damage kind and overall, the share of
replies whose repaired value equals the intended one (numbers compared by
value), and for truncated replies (no intended value) the share repaired
without error.
"""
import collections
import json
import sys


def load(path):
    with open(path, encoding="utf-8") as f:
        return [line.rstrip("\n") for line in f]


def value_of(line):
    if line.startswith("ERROR"):
        return ("error",)
    return ("value", json.loads(line))


def main():
    prefix = sys.argv[1]
    systems = [arg.split("=", 1) for arg in sys.argv[2:]]
    truths = load(prefix + ".truth.jsonl")
    kinds = [line.split("\t")[1].split(",") for line in load(prefix + ".kinds.tsv")]
    outputs = {name: load(path) for name, path in systems}
    table = collections.defaultdict(lambda: collections.Counter())
    for i, truth in enumerate(truths):
        for name, out in outputs.items():
            got = value_of(out[i])
            if truth == "null-truth":
                table["truncation (no error)", name]["n"] += 1
                table["truncation (no error)", name]["ok"] += got[0] == "value"
                continue
            right = got == ("value", json.loads(truth))
            for kind in kinds[i] + ["all"]:
                table[kind, name]["n"] += 1
                table[kind, name]["ok"] += right
            if len(kinds[i]) == 1:
                table["single kind only", name]["n"] += 1
                table["single kind only", name]["ok"] += right
    names = [name for name, _ in systems]
    print("| damage kind | replies | " + " | ".join(names) + " |")
    print("|---|---:|" + "---:|" * len(names))
    rows = sorted({kind for kind, _ in table}, key=lambda k: (k in ("all", "single kind only", "truncation (no error)"), k))
    for kind in rows:
        n = table[kind, names[0]]["n"]
        cells = ["%.1f%%" % (100.0 * table[kind, name]["ok"] / n) for name in names]
        print("| %s | %d | %s |" % (kind, n, " | ".join(cells)))


if __name__ == "__main__":
    main()
