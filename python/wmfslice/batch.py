"""Converts a tree of metafiles on Dask's distributed scheduler.

    python3 -m wmfslice.batch SRC_DIR DST_DIR [--scheduler ADDRESS | --local N]
                              [--batch-size 500] [--format svg|png]

Every ``*.wmf`` file under SRC_DIR becomes the same path under DST_DIR with
``.svg`` (or ``.png``) for its extension. One task converts a batch of files;
the workers write the outputs themselves (beside the target, then renamed
into place) and send back one small record per file, which the client
appends to the ledger ``DST_DIR/wmfslice-ledger.jsonl``, where a file's last
line is its outcome. Every input file has a line there at the end of a run,
whatever happened to it.

A later run converts only what the ledger does not show converted (a file
changed since, or whose output is gone, counts as not converted), so a run
stopped by a crash of the client goes on where it stopped. A batch whose
worker died (``KilledWorker``: a file that crashes its process) is sent again
file by file, so that only the file that crashes fails.

Exit status: 0 when every file is converted or was already, 1 when any
failed, 2 for wrong usage or a ledger in use by another run.
"""

from __future__ import annotations

import argparse
import collections
import errno
import fcntl
import glob
import itertools
import json
import logging
import os
import sys
import time
from typing import Iterable, Iterator, Optional

from . import _worker

LEDGER_NAME = "wmfslice-ledger.jsonl"


def find_inputs(src_root: str, dst_root: str, suffixes: tuple) -> Iterator[tuple]:
    """(relative path, size, mtime_ns) of every input, in a stable order;
    the output folder is left out when it lies inside the input's."""
    skip = os.path.realpath(dst_root)
    for folder, folders, files in os.walk(src_root):
        folders[:] = sorted(f for f in folders if os.path.realpath(os.path.join(folder, f)) != skip)
        for name in sorted(files):
            if not name.lower().endswith(suffixes):
                continue
            path = os.path.join(folder, name)
            try:
                info = os.stat(path)
            except OSError:
                continue  # gone since it was listed
            yield os.path.relpath(path, src_root), info.st_size, info.st_mtime_ns


class Ledger:
    """The outcome of every file, one JSON object per line, appended as the
    batches finish: a file's last line is its outcome. Only the client
    writes it, and only one client at a time (an advisory lock)."""

    def __init__(self, dst_root: str):
        self.path = os.path.join(dst_root, LEDGER_NAME)
        # Of the files converted, what shows them still done: the input's
        # size and time, the format and the output. Nothing of the others,
        # so that a ledger of millions of files takes little memory.
        self._done: dict[str, tuple] = {}
        self._file = open(self.path, "a+", encoding="utf-8")
        try:
            fcntl.flock(self._file, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except OSError as error:
            self._file.close()
            if error.errno in (errno.EAGAIN, errno.EACCES):
                raise SystemExit(
                    "wmfslice.batch: %s is in use by another run" % self.path) from None
            raise
        self._file.seek(0)
        last = ""
        for line in self._file:
            last = line
            try:
                entry = json.loads(line)
                self._note(entry)
            except (ValueError, KeyError, TypeError, AttributeError):
                continue  # a line cut short when a client was killed
        if last and not last.endswith("\n"):
            self._file.write("\n")  # the next record starts on a line of its own

    def _note(self, entry: dict) -> None:
        if entry["outcome"] == "converted":
            self._done[entry["file"]] = (entry["size"], entry["mtime_ns"], entry["format"],
                                         entry["output"])
        else:
            self._done.pop(entry["file"], None)

    def done(self, item: tuple, format: str, dst_root: str) -> bool:
        relative, size, mtime_ns = item
        known = self._done.get(relative)
        return (known is not None and known[:3] == (size, mtime_ns, format)
                and os.path.exists(os.path.join(dst_root, known[3])))

    def add(self, entries: Iterable[dict]) -> None:
        lines = []
        for entry in entries:
            self._note(entry)
            lines.append(json.dumps(entry, ensure_ascii=False) + "\n")
        self._file.write("".join(lines))
        self._file.flush()

    def close(self) -> None:
        self._file.flush()
        os.fsync(self._file.fileno())
        self._file.close()


def remove_temporaries(dst_root: str, output: str) -> None:
    """What a worker that died while writing left beside its target."""
    for path in glob.glob(glob.escape(os.path.join(dst_root, output)) + ".tmp-*"):
        try:
            os.remove(path)
        except OSError:
            pass


def batches(items: Iterator[tuple], size: int) -> Iterator[list]:
    while True:
        batch = list(itertools.islice(items, size))
        if not batch:
            return
        yield batch


def start_client(arguments):
    """A client of the scheduler named, or of a local cluster of processes."""
    import dask
    from distributed import Client, LocalCluster

    if arguments.scheduler:
        return Client(arguments.scheduler), None
    settings = {}
    if arguments.allowed_failures is not None:
        settings["distributed.scheduler.allowed-failures"] = arguments.allowed_failures
    with dask.config.set(settings):
        cluster = LocalCluster(
            n_workers=arguments.local, threads_per_worker=1, processes=True,
            dashboard_address=None, silence_logs=logging.ERROR)
        return Client(cluster), cluster


def run(arguments) -> int:
    src_root = os.path.abspath(arguments.src_dir)
    dst_root = os.path.abspath(arguments.dst_dir)
    if not os.path.isdir(src_root):
        print("wmfslice.batch: %s is not a folder" % arguments.src_dir, file=sys.stderr)
        return 2
    if arguments.format == "png":
        import wmfslice

        if not wmfslice.can_draw():
            print("wmfslice.batch: this build of the library draws no PNG (it was built "
                  "without librsvg and cairo)", file=sys.stderr)
            return 2
    os.makedirs(dst_root, exist_ok=True)
    ledger = Ledger(dst_root)
    suffixes = tuple(s.lower() for s in arguments.suffix)
    started = time.monotonic()
    counts: collections.Counter = collections.Counter()
    reasons: collections.Counter = collections.Counter()

    def todo() -> Iterator[tuple]:
        # Read as the batches are sent: a tree of millions of files is
        # never held as a list.
        for item in find_inputs(src_root, dst_root, suffixes):
            if ledger.done(item, arguments.format, dst_root):
                counts["skipped"] += 1
            else:
                counts["to do"] += 1
                yield item

    try:
        items = todo()
        first = next(items, None)
        if first is not None:  # no cluster is started for nothing
            convert(arguments, src_root, dst_root, itertools.chain([first], items), ledger,
                    counts, reasons)
    finally:
        ledger.close()
    print(summary(counts, reasons, time.monotonic() - started, ledger.path), file=sys.stderr)
    return 1 if counts["failed"] else 0


def convert(arguments, src_root, dst_root, todo: Iterator[tuple], ledger, counts, reasons) -> None:
    from distributed import KilledWorker, as_completed

    def account(entries: list) -> None:
        for entry in entries:
            entry["format"] = arguments.format
            counts[entry["outcome"]] += 1
            if entry["outcome"] == "failed":
                reasons[entry["reason"]] += 1
        ledger.add(entries)
        bar.update(len(entries))

    def failed(items: list, reason: str, message: str) -> list:
        entries = []
        for relative, size, mtime_ns in items:
            output = _worker.output_name(relative, arguments.format)
            remove_temporaries(dst_root, output)
            entries.append(_worker.record(relative, size, mtime_ns, "failed",
                                          reason=reason, message=message))
        return entries

    client, cluster = start_client(arguments)
    bar = progress_bar()
    try:
        # A few batches per worker thread in flight: the scheduler and the
        # client hold little whatever the tree's size.
        threads = max(1, sum(client.nthreads().values()))
        window = 4 * threads
        pending = iter(batches(todo, arguments.batch_size))
        inputs = {}

        def submit(items: list):
            future = client.submit(_worker.convert_batch, src_root, dst_root, items,
                                   arguments.format, pure=False)
            inputs[future.key] = items
            return future

        running = as_completed([submit(b) for b in itertools.islice(pending, window)])
        # Files whose one-file task died too. A worker that dies takes with
        # it every task the scheduler had given it, so these are run again
        # one at a time at the end, when nothing else runs beside them.
        suspects = []
        for future in running:
            items = inputs.pop(future.key)
            try:
                account(future.result())
            except KilledWorker:
                if len(items) == 1:
                    suspects.extend(items)
                else:
                    for item in items:  # again one by one: only the bad file fails
                        running.add(submit([item]))
            except Exception as error:
                account(failed(items, "error", _worker.describe(error)))
            future.release()
            following = next(pending, None)
            if following is not None:
                running.add(submit(following))
            elif bar.total is None:
                bar.total = counts["to do"]  # the walk has ended: now it is known
                bar.refresh()
        for item in suspects:
            account(run_alone(submit, inputs, item, failed))
    finally:
        bar.close()
        client.close()
        if cluster is not None:
            cluster.close()


# How often a suspect runs alone before it counts as crashing: the task
# sent just after a worker died may be given to that worker before the
# scheduler has seen it go, and die with it.
ALONE_ATTEMPTS = 2


def run_alone(submit, inputs, item, failed) -> list:
    from distributed import KilledWorker

    for _ in range(ALONE_ATTEMPTS):
        future = submit([item])
        try:
            return future.result()
        except KilledWorker:
            pass
        except Exception as error:
            return failed([item], "error", _worker.describe(error))
        finally:
            inputs.pop(future.key)
            future.release()
    return failed([item], "crashed", "the worker converting it died each time (KilledWorker)")


def progress_bar():
    try:
        from tqdm import tqdm
    except ImportError:
        return _NoBar()
    return tqdm(unit="file", file=sys.stderr, disable=None, smoothing=0.1)


class _NoBar:
    total = None

    def update(self, _count: int) -> None:
        pass

    def refresh(self) -> None:
        pass

    def close(self) -> None:
        pass


def summary(counts, reasons, seconds: float, ledger_path: str) -> str:
    failed = counts["failed"]
    text = "wmfslice.batch: %d converted, %d failed" % (counts["converted"], failed)
    if failed:
        text += " (%s)" % ", ".join("%s %d" % (r, n) for r, n in sorted(reasons.items()))
    text += ", %d skipped as done, in %.1f s; ledger %s" % (counts["skipped"], seconds,
                                                          ledger_path)
    return text


def parse(argv: Optional[list]) -> argparse.Namespace:
    parser = argparse.ArgumentParser(
        prog="python3 -m wmfslice.batch",
        description="Convert a tree of metafiles on Dask's distributed scheduler, "
        "mirroring its layout, with a ledger of every file's outcome.")
    parser.add_argument("src_dir", metavar="SRC_DIR")
    parser.add_argument("dst_dir", metavar="DST_DIR")
    where = parser.add_mutually_exclusive_group()
    where.add_argument("--scheduler", metavar="ADDRESS",
                       help="a running scheduler, such as tcp://host:8786")
    where.add_argument("--local", metavar="N", type=int, default=os.cpu_count() or 1,
                       help="start a local cluster of N worker processes (default: one per core)")
    parser.add_argument("--batch-size", type=int, default=500, metavar="FILES",
                        help="files per task (default 500)")
    parser.add_argument("--format", choices=sorted(_worker.EXTENSIONS), default="svg")
    parser.add_argument("--suffix", action="append", metavar="SUFFIX",
                        help="names of the inputs end so, in any case (default .wmf; repeatable)")
    parser.add_argument("--allowed-failures", type=int, metavar="N",
                        help="for a local cluster: how often the scheduler runs again a task "
                        "whose worker died before it gives up on it (default: Dask's setting, 3; "
                        "a scheduler given with --scheduler keeps its own)")
    arguments = parser.parse_args(argv)
    if arguments.batch_size < 1 or arguments.local < 1 or (arguments.allowed_failures or 0) < 0:
        parser.error("--batch-size and --local are at least 1, --allowed-failures at least 0")
    arguments.suffix = arguments.suffix or [".wmf"]
    return arguments


def main(argv: Optional[list] = None) -> int:
    return run(parse(argv))


# A local cluster starts its workers as new processes that import this
# module again; without the guard each of them would start a cluster too.
if __name__ == "__main__":
    sys.exit(main())
