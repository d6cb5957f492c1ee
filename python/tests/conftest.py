"""What the module's tests share: the build tree (its tool, which the module's
outputs must equal), the corpus of real metafiles and small inputs that are
not metafiles."""

from __future__ import annotations

import os
import subprocess

import pytest

import wmfslice

CORPUS = os.environ.get(
    "WMFSLICE_CORPUS",
    os.path.join(os.path.dirname(__file__), "..", "..", "..", "shared", "corpus"))


def build_dir() -> str:
    """The build tree of the module in use: WMFSLICE_BUILD, else the folder
    above build/python/wmfslice."""
    named = os.environ.get("WMFSLICE_BUILD")
    if named:
        return named
    return os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(wmfslice.__file__))))


def tool_path() -> str:
    return os.path.join(build_dir(), "wmfslice")


@pytest.fixture(scope="session")
def tool() -> str:
    path = tool_path()
    if not os.access(path, os.X_OK):
        pytest.skip("the wmfslice tool is not at %s (set WMFSLICE_BUILD)" % path)
    return path


def corpus_files() -> list[str]:
    if not os.path.isdir(CORPUS):
        return []
    return sorted(os.path.join(CORPUS, name) for name in os.listdir(CORPUS)
                  if name.lower().endswith(".wmf"))


@pytest.fixture(scope="session")
def corpus() -> list[str]:
    files = corpus_files()
    if not files:
        pytest.skip("no corpus of metafiles at %s (set WMFSLICE_CORPUS)" % CORPUS)
    return files


def run_tool(tool: str, *arguments: str) -> subprocess.CompletedProcess:
    return subprocess.run([tool, *arguments], capture_output=True, check=False)


@pytest.fixture()
def not_metafiles(tmp_path):
    """A text file, an empty file and a path to nothing."""
    text = tmp_path / "notes.wmf"
    text.write_text("not a picture\n")
    empty = tmp_path / "empty.wmf"
    empty.write_bytes(b"")
    return {"text": str(text), "empty": str(empty), "missing": str(tmp_path / "missing.wmf")}
