"""What a Dask worker runs for ``wmfslice.batch``: one task converts a batch
of files, writes each output itself and returns one small record per file.

Kept apart from ``batch`` so that the task is pickled by reference to an
importable module, whatever module the client runs as.
"""

from __future__ import annotations

import os
import time
from typing import Any, Optional

import wmfslice

# Test-only: a worker that meets a file of this name aborts its process, as
# a file that crashes the library would.
CRASH_SWITCH = "WMFSLICE_BATCH_TEST_CRASH_ON"

EXTENSIONS = {"svg": ".svg", "png": ".png"}


def output_name(relative: str, format: str) -> str:
    """The output's path under DST_DIR: the input's, with the format's
    extension in place of its own."""
    stem, _ = os.path.splitext(relative)
    return stem + EXTENSIONS[format]


def describe(error: Exception) -> str:
    """An unexpected exception as one line of the ledger."""
    return "%s: %s" % (type(error).__name__, error)


def record(relative: str, size: int, mtime_ns: int, outcome: str, **fields: Any) -> dict:
    entry = {"file": relative, "outcome": outcome, "size": size, "mtime_ns": mtime_ns}
    entry.update(fields)
    return entry


def convert_one(src_root: str, dst_root: str, item: tuple, format: str) -> dict:
    relative, size, mtime_ns = item
    output = output_name(relative, format)
    source = os.path.join(src_root, relative)
    target = os.path.join(dst_root, output)
    crash_on = os.environ.get(CRASH_SWITCH)
    if crash_on and os.path.basename(relative) == crash_on:
        os.abort()
    warnings: list[str] = []
    started = time.perf_counter()
    failure: Optional[tuple[str, str]] = None
    try:
        os.makedirs(os.path.dirname(target) or ".", exist_ok=True)
        if format == "svg":
            wmfslice.to_svg_file(source, target, on_warning=warnings.append)
        else:
            wmfslice.to_png_file(source, target, on_warning=warnings.append)
    except wmfslice.Error as error:
        failure = (error.status, error.message)
    except FileNotFoundError:
        failure = ("input", "no such file")
    except Exception as error:  # one file's fault must not lose the batch's records
        failure = ("error", describe(error))
    seconds = round(time.perf_counter() - started, 6)
    if failure is None:
        return record(relative, size, mtime_ns, "converted", output=output,
                      warnings=len(warnings), seconds=seconds)
    fields: dict = {"reason": failure[0], "message": failure[1], "seconds": seconds}
    if failure[0] == "cut":
        fields["output"] = output  # the picture up to the cut is written
    return record(relative, size, mtime_ns, "failed", **fields)


def convert_batch(src_root: str, dst_root: str, items: list, format: str) -> list[dict]:
    """Converts every file of the batch; one record per file, in order."""
    return [convert_one(src_root, dst_root, item, format) for item in items]
