#!/usr/bin/env python3
"""The Python module's costs, against the tool's:

  corpus   every corpus file to SVG through wmfslice.to_svg_file, one process,
           against `wmfslice svg -j 1 -d` over the same files;
  threads  the corpus four times over on 1, 2 and 4 threads, from bytes, from
           paths and into files (the GIL is released for each call, so two
           threads should take about half the time of one);
  batch    a tree of FILES files (the corpus repeated, as symbolic links) by
           `python3 -m wmfslice.batch --local 4` against `wmfslice svg -j 4 -d`,
           and the batch's fixed cost (a tree of one file).

Run from the repository with the module's build tree on PYTHONPATH:

  PYTHONPATH=build/python python3 bench/python_module.py [--build build]
      [--corpus ../shared/corpus] [--files 10000] [--runs 3] [corpus threads batch]

Each figure is the best of --runs runs (wall clock), on an idle machine.
"""

from __future__ import annotations

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

import wmfslice


def best(runs: int, work) -> float:
    times = []
    for _ in range(runs):
        started = time.perf_counter()
        work()
        times.append(time.perf_counter() - started)
    return min(times)


def quiet(_line: str) -> None:
    pass


def convert_all(paths: list[str], out: str) -> None:
    for number, path in enumerate(paths):
        try:
            wmfslice.to_svg_file(path, os.path.join(out, "%d.svg" % number), on_warning=quiet)
        except wmfslice.Error:
            pass


def tool_run(tool: str, jobs: int, paths: list[str], out: str) -> None:
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    # Long lists go through xargs so that no command line is too long.
    subprocess.run(["xargs", "-0", tool, "-q", "svg", "-j", str(jobs), "-d", out],
                   input="\0".join(paths).encode(), check=False,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def corpus(arguments, paths: list[str], scratch: str) -> None:
    out = os.path.join(scratch, "module")
    os.makedirs(out, exist_ok=True)
    module = best(arguments.runs, lambda: convert_all(paths, out))
    tool = best(arguments.runs, lambda: tool_run(arguments.tool, 1, paths, os.path.join(scratch, "tool")))
    size = sum(os.path.getsize(p) for p in paths) / 1e6
    print("corpus: %d files, %.1f MB: module %.3f s, tool (-j 1) %.3f s, module/tool %.2f"
          % (len(paths), size, module, tool, module / tool))


def threads(arguments, paths: list[str], scratch: str) -> None:
    work = paths * 4
    out = os.path.join(scratch, "threads")
    os.makedirs(out, exist_ok=True)
    data = {path: open(path, "rb").read() for path in paths}
    kinds = {
        "to_svg(bytes)": lambda number, path: wmfslice.to_svg(data[path], on_warning=quiet),
        "to_svg(path)": lambda number, path: wmfslice.to_svg(path, on_warning=quiet),
        "to_svg_file": lambda number, path: wmfslice.to_svg_file(
            path, os.path.join(out, "%d.svg" % number), on_warning=quiet),
    }

    def on(count: int, convert) -> float:
        def run():
            # One list that the threads take from, as the tool's -j does, so
            # that no thread is left with the large files.
            lock = threading.Lock()
            taken = iter(enumerate(work))

            def take():
                while True:
                    with lock:
                        number, path = next(taken, (None, None))
                    if path is None:
                        return
                    try:
                        convert(number, path)
                    except wmfslice.Error:
                        pass

            running = [threading.Thread(target=take) for _ in range(count)]
            for thread in running:
                thread.start()
            for thread in running:
                thread.join()
        return best(arguments.runs, run)

    for name, convert in kinds.items():
        one, two, four = (on(count, convert) for count in (1, 2, 4))
        print("threads, %s: %d conversions: 1 thread %.3f s, 2 threads %.3f s (%.2f), "
              "4 threads %.3f s (%.2f)" % (name, len(work), one, two, two / one, four, four / one))


def batch(arguments, paths: list[str], scratch: str) -> None:
    tree = os.path.join(scratch, "tree")
    links = []
    for number in range(arguments.files):
        source = paths[number % len(paths)]
        folder = os.path.join(tree, "part%02d" % (number % 40))
        os.makedirs(folder, exist_ok=True)
        link = os.path.join(folder, "r%05d__%s" % (number, os.path.basename(source)))
        os.symlink(os.path.abspath(source), link)
        links.append(link)

    def run_batch(tree: str):
        out = os.path.join(scratch, "batch-out")
        shutil.rmtree(out, ignore_errors=True)
        subprocess.run([sys.executable, "-m", "wmfslice.batch", tree, out, "--local", "4",
                        "--batch-size", str(arguments.batch_size)],
                       check=False, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    batch_time = best(arguments.runs, lambda: run_batch(tree))
    # The cluster's start and stop, which every run pays: a tree of one file.
    single = os.path.join(scratch, "single")
    os.makedirs(single)
    os.symlink(os.path.abspath(paths[0]), os.path.join(single, "one.wmf"))
    fixed = best(arguments.runs, lambda: run_batch(single))
    tool = best(arguments.runs, lambda: tool_run(arguments.tool, 4, links,
                                                 os.path.join(scratch, "tool4")))
    print("batch: %d files: wmfslice.batch --local 4 --batch-size %d %.2f s, of which %.2f s "
          "the run of a one-file tree (the cluster's start and stop); wmfslice svg -j 4 %.2f s; "
          "batch/tool %.2f, without the fixed cost %.2f"
          % (len(links), arguments.batch_size, batch_time, fixed, tool, batch_time / tool,
             (batch_time - fixed) / tool))


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default="build")
    parser.add_argument("--corpus", default=os.path.join("..", "shared", "corpus"))
    parser.add_argument("--files", type=int, default=10000)
    parser.add_argument("--batch-size", type=int, default=500)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("parts", nargs="*", default=["corpus", "threads", "batch"])
    arguments = parser.parse_args()
    arguments.tool = os.path.join(arguments.build, "wmfslice")
    paths = sorted(os.path.join(arguments.corpus, n) for n in os.listdir(arguments.corpus)
                   if n.lower().endswith(".wmf"))
    print("wmfslice %s, %d cores" % (wmfslice.__version__, os.cpu_count()))
    with tempfile.TemporaryDirectory(prefix="wmfslice-python-bench-") as scratch:
        for part in arguments.parts:
            {"corpus": corpus, "threads": threads, "batch": batch}[part](arguments, paths, scratch)
    return 0


if __name__ == "__main__":
    sys.exit(main())
