#!/usr/bin/env python3
"""Show trees against an older build of the storage code and against nlohmann::json as a program
of its own.

The two builds of the storage code cannot share one process (they define the same symbols, and
each tunes the C library's allocator at start-up), so they run as separate processes in turn on one
pinned core: every pair runs both, in alternating order, each process loading its text warm-up + N
times. A process's figure is the median of its rounds after the first; the table gives the medians
over the pairs and the median of the per-pair ratios (older time / ours: above 1 is faster).

  bench/compare_showtrees.py --bin build/bench/bench --older PATH/showtree_load [--core 7]

The older loader is bench/showtree_load.cpp built against an older tree of this repository
(the same source, linked with that tree's storage library, release flags).
"""
import argparse
import os
import statistics
import subprocess
import tempfile

MB = 1000 * 1000
SIZES = [1000, 10 * 1000, 100 * 1000, MB, 10 * MB, 52 * MB, 100 * MB]


def rounds_for(size):
    return max(3, min(2000, int(30 * MB / size)))


def run(core, argv):
    out = subprocess.run(["taskset", "-c", str(core)] + argv, check=True, capture_output=True, text=True)
    times = [float(t) for t in out.stdout.split()]
    return statistics.median(times[1:])


def compare(args, kind, path, size, sides):
    rounds = str(rounds_for(size) + 1)
    argv = {
        "ours": [os.path.join(args.bin, "showtree_load"), kind, path, rounds],
        "older": [args.older, kind, path, rounds],
        "nlohmann": [os.path.join(args.bin, "showtree_nlohmann"), path, rounds],
    }
    pairs = args.pairs if size < 50 * MB else max(3, args.pairs // 2)
    times = {side: [] for side in sides}
    for p in range(pairs):
        order = sides if p % 2 == 0 else list(reversed(sides))
        for side in order:
            times[side].append(run(args.core, argv[side]))
    row = {side: statistics.median(times[side]) for side in sides}
    for side in sides[1:]:
        row[side + "/ours"] = statistics.median(o / t for o, t in zip(times[side], times["ours"]))
    return row


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--bin", required=True, help="folder of showtree_load, showtree_texts, showtree_nlohmann")
    parser.add_argument("--older", required=True, help="showtree_load built against the older storage code")
    parser.add_argument("--core", type=int, default=7)
    parser.add_argument("--pairs", type=int, default=5)
    parser.add_argument("--only", choices=["ini", "json"], help="one kind of tree only")
    parser.add_argument("--sizes", help="comma-separated text sizes in bytes (0: the benchmark's own text)")
    args = parser.parse_args()
    sizes = [int(s) for s in args.sizes.split(",")] if args.sizes else SIZES + [0]
    cases = []
    if args.only in (None, "ini"):
        cases += [("ini", "project", s, ["ours", "older"]) for s in sizes if s]
        if 0 in sizes:
            cases.append(("ini", "show", 0, ["ours", "older"]))
    if args.only in (None, "json"):
        cases += [("json", "json", s, ["ours", "older", "nlohmann"]) for s in sizes]
    with tempfile.TemporaryDirectory() as tmp:
        for kind, text, size, sides in cases:
            path = os.path.join(tmp, "%s-%d" % (text, size))
            subprocess.run([os.path.join(args.bin, "showtree_texts"), text, str(size), path], check=True)
            real = os.path.getsize(path)
            row = compare(args, kind, path, real if size else real, sides)
            cells = " ".join("%s %.4g" % (k, v) for k, v in row.items())
            print("%-4s %-8s %10d B  %s" % (kind, text, real, cells), flush=True)
            os.remove(path)


if __name__ == "__main__":
    main()
