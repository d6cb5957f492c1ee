#!/usr/bin/env python3
"""Whole-process comparison of wmfslice against the reading limit and libwmf.

Generates the four mixes at the requested sizes (deterministic), then runs,
side by side on the same files, each contender several times and prints a
table of medians: MB/s, records/s, peak resident memory, and ratios.

    bench/compare.py --build build-bench --sizes 10M,100M --runs 5
"""
import argparse
import os
import shutil
import statistics
import struct
import subprocess
import sys
import time

MIXES = ["polyline", "small", "text", "bitmap"]


def count_records(path):
    """Records in a plain metafile, walked by their size fields."""
    count = 0
    with open(path, "rb") as f:
        header = f.read(18)
        words = struct.unpack_from("<H", header, 2)[0]
        f.seek(words * 2)
        while True:
            head = f.read(6)
            if len(head) < 6:
                break
            size, function = struct.unpack("<IH", head)
            count += 1
            if function == 0 or size < 3:
                break
            f.seek(size * 2 - 6, 1)
    return count


def measure(peak, argv, runs, timed_by_program=False):
    """Median seconds and the largest peak resident memory (KiB) over runs."""
    times, peaks = [], []
    for _ in range(runs):
        start = time.perf_counter()
        proc = subprocess.run([peak] + argv, capture_output=True, text=True)
        wall = time.perf_counter() - start
        if proc.returncode != 0:
            raise RuntimeError("failed: " + " ".join(argv) + ": " + proc.stderr.strip())
        times.append(float(proc.stdout.split()[2]) if timed_by_program else wall)
        peaks.append(int(proc.stderr.split("PEAK-KIB")[-1].split()[0]))
    return statistics.median(times), max(peaks)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build-bench", help="build folder with the benchmark programs")
    parser.add_argument("--data", default="build-bench/data", help="where the generated files go")
    parser.add_argument("--sizes", default="10M,100M", help="comma-separated sizes (K, M, G suffixes)")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--mixes", default=",".join(MIXES))
    args = parser.parse_args()

    bench = os.path.join(args.build, "wmfslice-bench")
    make = os.path.join(args.build, "wmfslice-make-large")
    scan = os.path.join(args.build, "wmfslice-libwmf-scan")
    tool = os.path.join(args.build, "wmfslice")
    peak = os.path.join(args.build, "wmfslice-peak")
    wmf2svg = shutil.which("wmf2svg")
    for needed in (bench, make, peak):
        if not os.path.exists(needed):
            sys.exit(f"compare.py: {needed} is missing; build with -DWMFSLICE_BUILD_BENCHMARKS=ON")
    have_scan = os.path.exists(scan)
    have_svg = os.path.exists(tool) and subprocess.run([tool, "svg", "--help"], capture_output=True).returncode == 0
    print(f"libwmf scan pass: {'yes' if have_scan else 'not installed (Debian libwmf-dev)'}")
    print(f"wmf2svg: {wmf2svg or 'not installed (Debian libwmf-bin)'}")
    print(f"wmfslice svg: {'yes' if have_svg else 'not built'}")
    os.makedirs(args.data, exist_ok=True)

    rows = []
    for size in args.sizes.split(","):
        for mix in args.mixes.split(","):
            path = os.path.join(args.data, f"{mix}-{size}.wmf")
            if not os.path.exists(path):
                subprocess.run([make, mix, size, path], check=True)
            mb = os.path.getsize(path) / 1e6
            records = count_records(path)
            results = {}
            results["read()"] = measure(peak, [bench, "read-chunks", path], args.runs, True)
            results["sum bytes"] = measure(peak, [bench, "sum-bytes", path], args.runs, True)
            results["filter"] = measure(peak, [bench, "filter", path], args.runs, True)
            if have_scan:
                results["libwmf scan"] = measure(peak, [scan, path], max(1, min(args.runs, 3)), True)
            if have_svg:
                out = os.path.join(args.data, "out.svg")
                results["wmfslice svg"] = measure(peak, [tool, "svg", path, "-o", out], max(1, min(args.runs, 3)))
            if wmf2svg:
                out = os.path.join(args.data, "out-libwmf.svg")
                results["wmf2svg"] = measure(peak, [wmf2svg, "-o", out, path], max(1, min(args.runs, 3)))
            rows.append((size, mix, mb, records, results))

    print()
    print(f"{'size':>6} {'mix':<9} {'contender':<13} {'MB/s':>9} {'records/s':>12} {'peak RSS':>10}")
    for size, mix, mb, records, results in rows:
        for name, (seconds, peak) in results.items():
            print(f"{size:>6} {mix:<9} {name:<13} {mb / seconds:9.1f} {records / seconds:12.0f} {peak / 1024:8.1f} MiB")
        r = {k: v[0] for k, v in results.items()}
        ratios = [f"filter/read() speed {r['read()'] / r['filter']:.2f}"]
        if "libwmf scan" in r:
            ratios.append(f"filter vs libwmf scan {r['libwmf scan'] / r['filter']:.1f}x")
        if "wmfslice svg" in r and "wmf2svg" in r:
            ratios.append(f"svg vs wmf2svg {r['wmf2svg'] / r['wmfslice svg']:.1f}x")
        print(f"{'':>6} {mix:<9} ratios: " + ", ".join(ratios))


if __name__ == "__main__":
    main()
