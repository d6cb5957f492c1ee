"""python3 -m wmfslice.batch on a local cluster of processes, over a tree made
from the corpus with a text file, an empty file and a file that crashes its
worker: every file accounted for, only the crashing file failed with its
batch's other files converted, and a second run that converts only what the
ledger does not show done."""

from __future__ import annotations

import json
import os
import shutil
import subprocess
import sys

import pytest

from conftest import run_tool

pytest.importorskip("distributed", reason="Dask's distributed scheduler is not installed")

LEDGER = "wmfslice-ledger.jsonl"


def run_batch(src, dst, *options, crash_on=None):
    env = dict(os.environ)
    env.pop("WMFSLICE_BATCH_TEST_CRASH_ON", None)
    if crash_on:
        env["WMFSLICE_BATCH_TEST_CRASH_ON"] = crash_on
    return subprocess.run(
        [sys.executable, "-m", "wmfslice.batch", str(src), str(dst), "--local", "2",
         "--batch-size", "6", "--allowed-failures", "0", *options],
        capture_output=True, text=True, env=env, timeout=300)


def ledger(dst, cut_lines=0) -> dict:
    """Each file's outcome: its last line. cut_lines: the lines left cut
    short by a killed client, which the batch passes over."""
    outcomes, unreadable = {}, 0
    for line in open(dst / LEDGER):
        try:
            entry = json.loads(line)
        except ValueError:
            unreadable += 1
            continue
        outcomes[entry["file"]] = entry
    assert unreadable == cut_lines
    return outcomes


@pytest.fixture(scope="module")
def tree(tmp_path_factory, corpus):
    # Enough files for several batches, in nested folders; the crashing file
    # sits among good ones in its batch.
    src = tmp_path_factory.mktemp("tree") / "in"
    picked = corpus[::12][:20]
    for number, path in enumerate(picked):
        folder = src / ("part%d" % (number % 3)) / ("deep" if number % 2 else "")
        folder.mkdir(parents=True, exist_ok=True)
        shutil.copy(path, folder / os.path.basename(path))
    (src / "part0" / "notes.wmf").write_text("not a picture\n")
    (src / "part1" / "empty.wmf").write_bytes(b"")
    good = open(picked[0], "rb").read()
    (src / "part2" / "crasher.wmf").write_bytes(good)
    corrupt = bytearray(good)
    corrupt[len(corrupt) // 2:] = bytes(len(corrupt) - len(corrupt) // 2)  # zeroed records
    (src / "part2" / "corrupt.wmf").write_bytes(bytes(corrupt))
    (src / "part2" / "readme.txt").write_text("not an input: wrong suffix\n")
    return src


def test_a_tree_with_a_crashing_file(tree, tmp_path, tool):
    dst = tmp_path / "out"
    done = run_batch(tree, dst, crash_on="crasher.wmf")
    assert done.returncode == 1, done.stderr
    inputs = sorted(os.path.relpath(os.path.join(folder, name), tree)
                    for folder, _, names in os.walk(tree) for name in names
                    if name.endswith(".wmf"))
    records = ledger(dst)
    assert sorted(records) == inputs  # every input accounted for, nothing else
    failed = {f: (e["reason"]) for f, e in records.items() if e["outcome"] == "failed"}
    crasher = os.path.join("part2", "crasher.wmf")
    assert failed.pop(crasher) == "crashed"
    assert failed.pop(os.path.join("part0", "notes.wmf")) == "input"
    assert failed.pop(os.path.join("part1", "empty.wmf")) == "input"
    # The corrupt file ends as the tool ends with it; no other file fails.
    corrupt = os.path.join("part2", "corrupt.wmf")
    tool_ok = run_tool(tool, "-q", "svg", str(tree / corrupt)).returncode == 0
    assert (corrupt not in failed) == tool_ok
    failed.pop(corrupt, None)
    assert failed == {}
    for relative, entry in records.items():
        if entry["outcome"] == "converted":
            assert (dst / entry["output"]).read_bytes() == \
                run_tool(tool, "-q", "svg", str(tree / relative)).stdout
    assert not (dst / "part2" / "crasher.svg").exists()
    leftovers = [name for _, _, names in os.walk(dst) for name in names if ".tmp-" in name]
    assert leftovers == []
    others_failing = 2 + (0 if tool_ok else 1)  # the text, the empty and maybe the corrupt file
    assert "%d failed (crashed 1, input " % (others_failing + 1) in done.stderr, done.stderr

    # A client killed mid-run: its last records lost, the last line cut.
    lines = open(dst / LEDGER).read().splitlines(keepends=True)
    lost = [line for line in lines if '"converted"' in line][-3:]
    with open(dst / LEDGER, "w") as out:
        out.writelines(line for line in lines if line not in lost)
        out.write(lost[0][: len(lost[0]) // 2])
    lost_files = {json.loads(line)["file"] for line in lost}
    times = {f: os.stat(dst / e["output"]).st_mtime_ns for f, e in records.items()
             if e["outcome"] == "converted" and f not in lost_files}

    # Without the switch the crasher converts; the lost files are done again,
    # the failed ones tried again, and nothing converted before is redone.
    again = run_batch(tree, dst)
    assert again.returncode == 1
    assert "4 converted, %d failed" % others_failing in again.stderr, again.stderr
    records_again = ledger(dst, cut_lines=1)
    assert sorted(records_again) == inputs
    assert records_again[crasher]["outcome"] == "converted"
    assert {f: os.stat(dst / records_again[f]["output"]).st_mtime_ns for f in times} == times

    third = run_batch(tree, dst)
    assert "0 converted, %d failed" % others_failing in third.stderr, third.stderr
    assert "%d skipped as done" % (len(inputs) - others_failing) in third.stderr


def test_wrong_usage(tmp_path):
    done = run_batch(tmp_path / "nowhere", tmp_path / "out")
    assert done.returncode == 2 and "not a folder" in done.stderr
