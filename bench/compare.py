#!/usr/bin/env python3
"""Whole-process comparison of wmfslice against the reading limits and libwmf.

Generates the files at the requested sizes (deterministic) with two
generators: wmfslice-make-large's four mixes, and wmfslice-make-random's
records of random kinds and sizes (mixes named random-*). Then runs, side by
side on the same files, each contender several times and prints a table of
medians: MB/s, records/s, peak resident memory, and the ratios.

    bench/compare.py --build build-bench --sizes 10M,100M --runs 5

Contenders: read() in 2048-byte chunks and in the 64 KiB blocks the filter's
host reads, the header-hop floor (every record visited by its size field, on
the host's stream and windows) and a byte-at-a-time sum over a 2048-byte
window (the limits), the filter driven to the end by a host that does
nothing, libwmf's scan pass, `wmfslice svg` and libwmf's wmf2svg (both
writing the SVG, bitmaps inline, to /dev/null). Peers that are not installed
are reported as such. A peer whose runs take longer than --peer-budget
seconds is not run again; the runs column says how many runs each median
comes from.
"""
import argparse
import os
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import time

# wmfslice-make-large's mixes, then wmfslice-make-random's flavours.
MIXES = ["polyline", "small", "text", "bitmap"]
RANDOM_MIXES = ["random-small", "random-objects", "random-mixed"]
RANDOM_FLAVOURS = {"random-small": "small", "random-objects": "small-objects", "random-mixed": "mixed"}
CONTENDERS = ["read() 2K", "read() 64K", "floor", "sum bytes", "filter", "libwmf scan", "wmfslice svg",
              "wmf2svg"]
PLACEABLE_KEY = 0x9AC6CDD7


def count_records(path):
    """Records in a metafile (a placeable header in front or not), walked by their size fields."""
    count = 0
    with open(path, "rb") as f:
        header = f.read(22 + 18)
        origin = 22 if struct.unpack_from("<I", header)[0] == PLACEABLE_KEY else 0
        words = struct.unpack_from("<H", header, origin + 2)[0]
        f.seek(origin + words * 2)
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


class TimedOut:
    """A contender stopped after a number of seconds: a bound, not a time."""

    def __init__(self, seconds):
        self.seconds = seconds


def run_once(argv, cwd, stdout, timeout):
    """Runs argv in its own process group, killed whole when it overruns."""
    proc = subprocess.Popen(argv, stdout=stdout, stderr=subprocess.PIPE, text=True, cwd=cwd,
                            start_new_session=True)
    try:
        out, err = proc.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        os.killpg(proc.pid, signal.SIGKILL)
        proc.communicate()
        return None, None, None
    return proc.returncode, out, err


def measure(peak, argv, runs, budget, cwd, timed_by_program=False, timeout=None):
    """Median seconds, the largest peak resident memory (KiB) and the runs made.

    Stops repeating once the runs so far have taken longer than budget; a
    run longer than timeout is stopped and gives TimedOut."""
    times, peaks = [], []
    spent = 0.0
    for _ in range(runs):
        start = time.perf_counter()
        code, out, err = run_once([peak] + argv, cwd,
                                  subprocess.PIPE if timed_by_program else subprocess.DEVNULL, timeout)
        wall = time.perf_counter() - start
        if code is None:
            return TimedOut(timeout)
        if code != 0:
            raise RuntimeError("failed: " + " ".join(argv) + ": " + err.strip()[-500:])
        times.append(float(out.split()[2]) if timed_by_program else wall)
        peaks.append(int(err.split("PEAK-KIB")[-1].split()[0]))
        spent += wall
        if spent > budget:
            break
    return statistics.median(times), max(peaks), len(times)


def mix_file(build, data, mix, size, seed):
    """The file of a mix at a size, generated when missing: its path and whether it was."""
    if mix in RANDOM_FLAVOURS:
        path = os.path.abspath(os.path.join(data, f"{mix}-s{seed}-{size}.wmf"))
        generate = [os.path.join(build, "wmfslice-make-random"), RANDOM_FLAVOURS[mix], size, path, str(seed)]
    elif mix in MIXES:
        path = os.path.abspath(os.path.join(data, f"{mix}-{size}.wmf"))
        generate = [os.path.join(build, "wmfslice-make-large"), mix, size, path]
    else:
        sys.exit(f"unknown mix {mix}; known: {MIXES + RANDOM_MIXES}")
    generated = not os.path.exists(path)
    if generated:
        os.makedirs(data, exist_ok=True)
        subprocess.run(generate, check=True)
    return path, generated


def parse_size(text):
    scale = {"K": 10**3, "M": 10**6, "G": 10**9}.get(text[-1].upper(), 1)
    return int(float(text.rstrip("KkMmGg")) * scale)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build-bench", help="build folder with the benchmark programs")
    parser.add_argument("--data", default=None, help="where the generated files go (default BUILD/data)")
    parser.add_argument("--sizes", default="10M,100M", help="comma-separated sizes (K, M, G suffixes)")
    parser.add_argument("--runs", type=int, default=5, help="runs of the limits and the filter")
    parser.add_argument("--peer-runs", type=int, default=3, help="runs of libwmf scan and the two SVG writers")
    parser.add_argument("--peer-budget", type=float, default=120.0,
                        help="seconds after which a contender's runs are not repeated")
    parser.add_argument("--peer-timeout", type=float, default=None,
                        help="seconds after which a run of libwmf scan or an SVG writer is stopped")
    parser.add_argument("--mixes", default=",".join(MIXES + RANDOM_MIXES),
                        help="comma-separated mixes of both generators")
    parser.add_argument("--random-seed", type=int, default=1, help="seed of wmfslice-make-random")
    parser.add_argument("--only", default=",".join(CONTENDERS), help="comma-separated contenders to run")
    parser.add_argument("--remove-generated", action="store_true",
                        help="delete each generated file once measured (for 1G files)")
    parser.add_argument("--markdown", action="store_true", help="print the table as Markdown")
    args = parser.parse_args()
    data = args.data or os.path.join(args.build, "data")
    only = set(args.only.split(","))
    unknown = only - set(CONTENDERS)
    if unknown:
        sys.exit(f"compare.py: unknown contenders {sorted(unknown)}; known: {CONTENDERS}")

    bench = os.path.abspath(os.path.join(args.build, "wmfslice-bench"))
    make = os.path.abspath(os.path.join(args.build, "wmfslice-make-large"))
    make_random = os.path.abspath(os.path.join(args.build, "wmfslice-make-random"))
    scan = os.path.abspath(os.path.join(args.build, "wmfslice-libwmf-scan"))
    tool = os.path.abspath(os.path.join(args.build, "wmfslice"))
    peak = os.path.abspath(os.path.join(args.build, "wmfslice-peak"))
    wmf2svg = shutil.which("wmf2svg")
    unknown = set(args.mixes.split(",")) - set(MIXES + RANDOM_MIXES)
    if unknown:
        sys.exit(f"compare.py: unknown mixes {sorted(unknown)}; known: {MIXES + RANDOM_MIXES}")
    for needed in (bench, make, make_random, peak):
        if not os.path.exists(needed):
            sys.exit(f"compare.py: {needed} is missing; build with -DWMFSLICE_BUILD_BENCHMARKS=ON")
    have_scan = os.path.exists(scan)
    have_svg = os.path.exists(tool) and subprocess.run([tool, "svg", "--help"], capture_output=True).returncode == 0
    print(f"libwmf scan pass: {'yes' if have_scan else 'not installed (Debian libwmf-dev; rebuild)'}")
    print(f"wmf2svg: {wmf2svg or 'not installed (Debian libwmf-bin)'}")
    print(f"wmfslice svg: {'yes' if have_svg else 'not built'}")
    os.makedirs(data, exist_ok=True)
    # wmf2svg and the tool run in a scratch folder, so that nothing they
    # might leave behind lands among the data.
    scratch = tempfile.mkdtemp(prefix="wmfslice-compare-")

    # The SVG of a 100 MB file of small records passes the tool's default
    # budget of 256 MiB; speed, not the budget, is measured.
    svg_argv = [tool, "svg", "--max-svg-bytes", "4G"]
    rows = []
    try:
        for size in args.sizes.split(","):
            for mix in args.mixes.split(","):
                path, generated = mix_file(args.build, data, mix, size, args.random_seed)
                mb = os.path.getsize(path) / 1e6
                records = count_records(path)
                results = {}
                plan = [
                    ("read() 2K", True, lambda: measure(peak, [bench, "read-2k", path], args.runs,
                                                        args.peer_budget, scratch, True)),
                    ("read() 64K", True, lambda: measure(peak, [bench, "read-64k", path], args.runs,
                                                         args.peer_budget, scratch, True)),
                    ("floor", True, lambda: measure(peak, [bench, "floor", path], args.runs,
                                                    args.peer_budget, scratch, True)),
                    ("sum bytes", True, lambda: measure(peak, [bench, "sum-bytes", path], args.runs,
                                                        args.peer_budget, scratch, True)),
                    ("filter", True, lambda: measure(peak, [bench, "filter", path], args.runs,
                                                     args.peer_budget, scratch, True)),
                    ("libwmf scan", have_scan, lambda: measure(peak, [scan, path], args.peer_runs,
                                                               args.peer_budget, scratch, True,
                                                               args.peer_timeout)),
                    ("wmfslice svg", have_svg, lambda: measure(peak, svg_argv + [path], args.peer_runs,
                                                               args.peer_budget, scratch, False,
                                                               args.peer_timeout)),
                    ("wmf2svg", wmf2svg is not None, lambda: measure(peak, [wmf2svg, "--inline", path],
                                                                     args.peer_runs, args.peer_budget, scratch,
                                                                     False, args.peer_timeout)),
                ]
                for name, available, run in plan:
                    if name not in only:
                        continue
                    results[name] = run() if available else None
                    if isinstance(results[name], TimedOut):
                        print(f"  {size} {mix} {name}: stopped after {args.peer_timeout:.0f} s", file=sys.stderr)
                    elif available:
                        seconds, kib, runs = results[name]
                        print(f"  {size} {mix} {name}: {seconds:.3f} s, {kib / 1024:.1f} MiB ({runs} runs)",
                              file=sys.stderr)
                rows.append((size, mix, mb, records, results))
                if args.remove_generated and generated:
                    os.remove(path)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)

    print()
    if args.markdown:
        print("| size | mix | contender | MB/s | records/s | peak RSS | runs |")
        print("|---|---|---|---:|---:|---:|---:|")
    else:
        print(f"{'size':>6} {'mix':<14} {'contender':<13} {'MB/s':>9} {'records/s':>12} {'peak RSS':>10} {'runs':>5}")
    ratio_rows = []
    for size, mix, mb, records, results in rows:
        for name, result in results.items():
            if result is None:
                line = [size, mix, name, "not installed", "", "", ""]
            elif isinstance(result, TimedOut):
                line = [size, mix, name, f"< {mb / result.seconds:.2f}", f"< {records / result.seconds:.0f}",
                        "", f"stopped after {result.seconds:.0f} s"]
            else:
                seconds, kib, runs = result
                line = [size, mix, name, f"{mb / seconds:.1f}", f"{records / seconds:.0f}",
                        f"{kib / 1024:.1f} MiB", str(runs)]
            if args.markdown:
                print("| " + " | ".join(line) + " |")
            else:
                print(f"{line[0]:>6} {line[1]:<14} {line[2]:<13} {line[3]:>9} {line[4]:>12} {line[5]:>10} {line[6]:>5}")
        # Seconds, and whether they are only a lower bound.
        r = {k: (v.seconds, True) if isinstance(v, TimedOut) else (v[0], False)
             for k, v in results.items() if v is not None}

        def ratio(slow, fast, digits, suffix):
            if slow in r and fast in r and not r[fast][1]:
                bound = "> " if r[slow][1] else ""
                return f"{bound}{r[slow][0] / r[fast][0]:.{digits}f}{suffix}"
            return "-"

        # The filter's time over the floor's, and its speed over read()'s.
        ratio_rows.append([size, mix, ratio("filter", "floor", 2, "x"), ratio("read() 2K", "filter", 2, ""),
                           ratio("read() 64K", "filter", 2, ""), ratio("libwmf scan", "filter", 1, "x"),
                           ratio("wmf2svg", "wmfslice svg", 1, "x")])

    print()
    heads = ["size", "mix", "filter time / floor", "filter / read() 2K", "filter / read() 64K",
             "filter vs libwmf scan", "svg vs wmf2svg"]
    if args.markdown:
        print("| " + " | ".join(heads) + " |")
        print("|---|---|" + "---:|" * (len(heads) - 2))
        for row in ratio_rows:
            print("| " + " | ".join(row) + " |")
    else:
        widths = [6, -14] + [len(h) for h in heads[2:]]
        for row in [heads] + ratio_rows:
            print(" ".join(f"{cell:<{-w}}" if w < 0 else f"{cell:>{w}}" for cell, w in zip(row, widths)))

    # Peak memory across sizes, per mix and contender of the filter.
    sizes = args.sizes.split(",")
    if len(sizes) > 1:
        print()
        print("peak resident memory across sizes " + ", ".join(sizes) + ":")
        for mix in args.mixes.split(","):
            for name in ("filter", "wmfslice svg"):
                peaks = [res[name][1] for s, m, _, _, res in rows
                         if m == mix and res.get(name) and not isinstance(res[name], TimedOut)]
                if len(peaks) == len(sizes):
                    spread = max(peaks) - min(peaks)
                    verdict = "within 1 MiB" if spread <= 1024 else "GROWS"
                    print(f"  {mix:<14} {name:<13} " + " / ".join(f"{p / 1024:.2f}" for p in peaks) +
                          f" MiB: spread {spread} KiB, {verdict}")


if __name__ == "__main__":
    main()
