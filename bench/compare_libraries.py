#!/usr/bin/env python3
"""Two or more builds of the filter's shared library, timed in one interleaved run.

The same benchmark program (wmfslice-bench filter: the null host, no
extension routine installed) loads each build in turn through
LD_LIBRARY_PATH, round after round, the order turned about every round, so
that a drift of the machine's speed falls on every build alike. Prints, per
file, each build's median and least time and the medians' ratio to the
first build's.

    bench/compare_libraries.py --build build-bench \\
        --library before=/tmp/base/build-rel --library now=build-bench --sizes 100M --runs 11
"""
import argparse
import os
import statistics
import subprocess
import sys

# compare.py's files and generators; no bytecode left in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import compare  # noqa: E402


def loaded_library(bench, folder):
    """The libwmfslice the program loads with folder first on the search path."""
    env = dict(os.environ, LD_LIBRARY_PATH=folder)
    out = subprocess.run(["ldd", bench], env=env, capture_output=True, text=True, check=True).stdout
    for line in out.splitlines():
        if "libwmfslice.so" in line:
            return line.split("=>")[1].split("(")[0].strip()
    return "?"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build-bench", help="build folder with the benchmark programs")
    parser.add_argument("--data", default=None, help="where the generated files are (default BUILD/data)")
    parser.add_argument("--library", action="append", required=True,
                        help="NAME=FOLDER holding a libwmfslice.so.0; the first is the reference")
    parser.add_argument("--sizes", default="100M")
    parser.add_argument("--mixes", default=",".join(compare.MIXES + compare.RANDOM_MIXES))
    parser.add_argument("--random-seed", type=int, default=1)
    parser.add_argument("--runs", type=int, default=11, help="rounds: runs of each build per file")
    parser.add_argument("--limit", type=float, default=2.0, help="percent within which builds count as equal")
    args = parser.parse_args()
    data = args.data or os.path.join(args.build, "data")
    bench = os.path.abspath(os.path.join(args.build, "wmfslice-bench"))
    libraries = []
    for given in args.library:
        name, _, folder = given.partition("=")
        folder = os.path.abspath(folder)
        found = loaded_library(bench, folder)
        if os.path.dirname(os.path.realpath(found)) != os.path.realpath(folder):
            sys.exit(f"compare_libraries.py: with {folder} first, {bench} loads {found}")
        print(f"{name}: {os.path.realpath(found)}")
        libraries.append((name, folder))

    rows = []
    for size in args.sizes.split(","):
        for mix in args.mixes.split(","):
            path, _ = compare.mix_file(args.build, data, mix, size, args.random_seed)
            times = {name: [] for name, _ in libraries}
            checks = {}
            for round_ in range(args.runs):
                order = libraries if round_ % 2 == 0 else libraries[::-1]
                for name, folder in order:
                    env = dict(os.environ, LD_LIBRARY_PATH=folder)
                    out = subprocess.run([bench, "filter", path], env=env, capture_output=True, text=True,
                                         check=True).stdout.split()
                    times[name].append(float(out[2]))
                    checks[name] = out[3]
            if len(set(checks.values())) != 1:
                print(f"  {size} {mix}: the builds make different numbers of calls: {checks}", file=sys.stderr)
            rows.append((size, mix, times))
            print(f"  {size} {mix}: " + ", ".join(f"{n} {statistics.median(t) * 1e3:.2f} ms"
                                                  for n, t in times.items()), file=sys.stderr)

    reference = libraries[0][0]
    heads = ["size", "mix"] + [f"{n} median / least ms" for n, _ in libraries] + \
        [f"{n} / {reference}" for n, _ in libraries[1:]]
    print("| " + " | ".join(heads) + " |")
    print("|---|---|" + "---:|" * (len(heads) - 2))
    worst = 0.0
    for size, mix, times in rows:
        cells = [size, mix]
        for name, _ in libraries:
            cells.append(f"{statistics.median(times[name]) * 1e3:.2f} / {min(times[name]) * 1e3:.2f}")
        base = statistics.median(times[reference])
        for name, _ in libraries[1:]:
            change = statistics.median(times[name]) / base - 1
            worst = max(worst, abs(change))
            cells.append(f"{change * 100:+.1f} %")
        print("| " + " | ".join(cells) + " |")
    verdict = "within" if worst * 100 <= args.limit else "NOT within"
    print(f"largest difference of the medians: {worst * 100:.1f} %, {verdict} {args.limit:g} %")


if __name__ == "__main__":
    main()
