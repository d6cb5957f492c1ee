"""The module against the tool: the same bytes from paths, bytes and file
objects, the errors of inputs that are not metafiles, warnings both ways,
the budgets, and conversions running on threads at once."""

from __future__ import annotations

import io
import json
import os
import subprocess
import threading
import time
import warnings

import pytest

import wmfslice
from conftest import build_dir, run_tool


def tool_svg(tool: str, path: str) -> bytes:
    done = run_tool(tool, "-q", "svg", path)
    assert done.returncode == 0, done.stderr
    return done.stdout


def test_svg_of_every_corpus_file_is_the_tools(tool, corpus):
    different = [path for path in corpus
                 if wmfslice.to_svg(path, on_warning=lambda _: None).encode() !=
                 tool_svg(tool, path)]
    assert different == []


@pytest.mark.parametrize("kind", ["path", "pathlike", "bytes", "bytearray", "memoryview", "file"])
def test_every_kind_of_source_gives_the_same_svg(tool, corpus, kind, tmp_path):
    path = corpus[len(corpus) // 2]
    data = open(path, "rb").read()
    source = {
        "path": lambda: path,
        "pathlike": lambda: tmp_path.__class__(path),
        "bytes": lambda: data,
        "bytearray": lambda: bytearray(data),
        "memoryview": lambda: memoryview(data),
        "file": lambda: open(path, "rb"),
    }[kind]()
    assert wmfslice.to_svg(source, on_warning=lambda _: None).encode() == tool_svg(tool, path)
    target = tmp_path / "out.svg"
    wmfslice.to_svg_file(source if kind != "file" else io.BytesIO(data), target,
                         on_warning=lambda _: None)
    assert target.read_bytes() == tool_svg(tool, path)
    assert os.listdir(tmp_path) == ["out.svg"]  # no temporary left beside it


def test_options_reach_the_library(tool, corpus):
    path = corpus[0]
    done = run_tool(tool, "-q", "svg", "--plain", "--type", "5000", path)
    assert done.returncode == 0, done.stderr
    assert wmfslice.to_svg(path, extended=False, file_type=5000,
                           on_warning=lambda _: None).encode() == done.stdout


@pytest.mark.parametrize("case, error, message", [
    ("text", wmfslice.NotAMetafile, "not a metafile"),
    ("empty", wmfslice.NotAMetafile, "is empty"),
    ("missing", FileNotFoundError, "no such file"),
])
def test_inputs_that_are_not_metafiles(not_metafiles, case, error, message):
    path = not_metafiles[case]
    for call in (wmfslice.to_svg, wmfslice.info, lambda p: list(wmfslice.trace(p))):
        with pytest.raises(error) as raised:
            call(path)
        assert message in str(raised.value)
        if isinstance(raised.value, wmfslice.Error):
            assert raised.value.status == "input" and raised.value.name == path
    if case != "missing":
        with pytest.raises(error):
            wmfslice.to_svg(open(path, "rb").read())


def test_wrong_arguments():
    with pytest.raises(TypeError):
        wmfslice.to_svg(12)
    with pytest.raises(TypeError):
        wmfslice.to_svg(io.StringIO("text"))
    with pytest.raises(ValueError):
        wmfslice.to_svg(b"", file_type=42)
    with pytest.raises(ValueError):
        wmfslice.to_svg(b"", device_pixels=-1)


def file_with_warnings(tool, corpus) -> tuple[str, list[str]]:
    for path in corpus:
        done = run_tool(tool, "svg", path)
        lines = [line.split(": warning: ", 1)[1] for line in
                 done.stderr.decode().splitlines() if ": warning: " in line]
        if lines:
            return path, lines
    pytest.skip("no corpus file with warnings")


def test_warnings_are_the_tools_through_either_way(tool, corpus):
    path, expected = file_with_warnings(tool, corpus)
    collected: list[str] = []
    wmfslice.to_svg(path, on_warning=collected.append)
    assert [path + ": " + line for line in collected] == expected
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        wmfslice.to_svg(path)
    assert [str(w.message) for w in caught if w.category is wmfslice.MetafileWarning] == \
        [path + ": " + line for line in collected]


def test_a_budget_cuts_the_picture_and_keeps_what_was_made(tool, corpus):
    path = max(corpus, key=os.path.getsize)
    with pytest.raises(wmfslice.Cut) as raised:
        wmfslice.to_svg(path, max_svg_bytes=4096, on_warning=lambda _: None)
    assert raised.value.status == "cut" and "cut short" in raised.value.message
    done = run_tool(tool, "-q", "svg", "--max-svg-bytes", "4096", path)
    assert done.returncode == 1
    assert raised.value.output.encode() == done.stdout


def test_info_says_what_the_tool_says(tool, corpus):
    path = corpus[0]
    facts = wmfslice.info(path)
    text = run_tool(tool, "info", path).stdout.decode()
    assert facts["file"]["bytes"] == os.path.getsize(path)
    assert "records: %d " % facts["records"]["count"] in text
    from_bytes = wmfslice.info(open(path, "rb").read())
    assert from_bytes["file"]["name"] == "input"
    assert {k: v for k, v in from_bytes.items() if k != "file"} == \
        {k: v for k, v in facts.items() if k != "file"}


def test_trace_is_the_tools_json_lines(tool, corpus):
    path = corpus[1]
    expected = [json.loads(line) for line in
                run_tool(tool, "json", path).stdout.decode().splitlines()]
    assert list(wmfslice.trace(path)) == expected
    extended = [json.loads(line) for line in
                run_tool(tool, "json", "--extended", "--break-at-end-only",
                         path).stdout.decode().splitlines()]
    assert list(wmfslice.trace(path, extended=True, break_at_end_only=True)) == extended


def test_a_trace_closed_early_stops_its_thread(corpus):
    path = max(corpus, key=os.path.getsize)
    before = threading.active_count()
    calls = wmfslice.trace(path)
    first = next(calls)
    assert isinstance(first, dict)
    calls.close()
    assert threading.active_count() == before


def test_version_is_the_librarys_and_the_tools(tool):
    assert wmfslice.__version__ == wmfslice.library_version()
    assert run_tool(tool, "--version").stdout.decode().split()[-1] == wmfslice.__version__


@pytest.fixture(scope="module")
def large_picture(tmp_path_factory):
    maker = os.path.join(build_dir(), "wmfslice-make-large")
    if not os.access(maker, os.X_OK):
        pytest.skip("no wmfslice-make-large in the build tree")
    path = str(tmp_path_factory.mktemp("large") / "polylines.wmf")
    subprocess.run([maker, "polyline", "6M", path, "7"], check=True, capture_output=True)
    return path


def test_a_conversion_lets_other_threads_run(large_picture):
    # Python code on the main thread keeps running while another thread is
    # inside the library: with the GIL held for the call, the main thread's
    # ticks would stop for the whole of it.
    ticks: list[float] = []
    span: list[float] = []

    def convert():
        span.append(time.perf_counter())
        wmfslice.to_svg(large_picture, on_warning=lambda _: None)
        span.append(time.perf_counter())

    worker = threading.Thread(target=convert)
    worker.start()
    while worker.is_alive():
        ticks.append(time.perf_counter())
    worker.join()
    inside = [t for t in ticks if span[0] <= t <= span[1]]
    gaps = [b - a for a, b in zip([span[0]] + inside, inside + [span[1]])]
    assert max(gaps) < (span[1] - span[0]) / 2


needs_drawing = pytest.mark.skipif(not wmfslice.can_draw(),
                                   reason="this build of the library draws no PNG or PDF")


@needs_drawing
def test_png_is_the_tools(tool, corpus, tmp_path):
    for path in corpus[:3]:
        done = run_tool(tool, "-q", "png", "--width", "300", path)
        assert done.returncode == 0, done.stderr
        assert wmfslice.to_png(path, width=300, on_warning=lambda _: None) == done.stdout
    target = tmp_path / "out.png"
    wmfslice.to_png_file(corpus[0], target, on_warning=lambda _: None)
    assert target.read_bytes() == run_tool(tool, "-q", "png", corpus[0]).stdout


@needs_drawing
def test_pdf_and_drawing_options(corpus):
    assert wmfslice.to_pdf(corpus[0], on_warning=lambda _: None).startswith(b"%PDF-")
    png = wmfslice.to_png(corpus[0], width=40, height=30, on_warning=lambda _: None)
    assert png[:8] == b"\x89PNG\r\n\x1a\n"
    assert (int.from_bytes(png[16:20], "big"), int.from_bytes(png[20:24], "big")) == (40, 30)
    with pytest.raises(ValueError):
        wmfslice.to_png(corpus[0], background="not a colour")
    with pytest.raises(ValueError):
        wmfslice.to_png(corpus[0], width=0)
