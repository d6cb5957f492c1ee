"""wmfslice: Windows Metafile pictures to SVG, PNG and PDF.

A thin layer over the C conversion library that the ``wmfslice`` tool uses,
so that its outputs are the tool's, byte for byte. Every function takes the
metafile as a path (``str`` or ``os.PathLike``), as ``bytes`` (or another
buffer) or as a binary file object, which is read to its end.

Failures raise :class:`Error` or one of its kinds, with the library's
one-line message. The file's warnings (what looks wrong in it, what the
picture leaves out) go to Python's :mod:`warnings` module as
:class:`MetafileWarning`, or to ``on_warning(text)`` when that is given.

Conversions release the GIL: threads convert at once.
"""

from __future__ import annotations

import ctypes
import json
import os
import queue
import threading
import warnings as _warnings
from typing import Any, BinaryIO, Callable, Iterator, Optional, Union

from . import _native
from ._version import __version__

__all__ = [
    "Error", "InputError", "NotAMetafile", "Refused", "Incomplete", "Cut", "OutputError",
    "Unavailable", "MetafileWarning",
    "to_svg", "to_svg_file", "to_png", "to_png_file", "to_pdf", "to_pdf_file",
    "info", "trace", "can_draw", "library_version", "__version__",
]

Source = Union[str, "os.PathLike[str]", bytes, bytearray, memoryview, BinaryIO]
WarningHandler = Callable[[str], None]


class Error(Exception):
    """A conversion failed. ``status`` names the library's status ("input",
    "refused", ...), ``message`` is its one-line text and ``name`` what the
    input is called (its path, or "input")."""

    def __init__(self, status: str, message: str, name: str):
        super().__init__("%s: %s" % (name, message))
        self.status = status
        self.message = message
        self.name = name


class InputError(Error):
    """The input could not be read: missing, unreadable or not a metafile."""


class NotAMetafile(InputError):
    """The input is not a metafile (an empty file is not one either)."""


class Refused(Error):
    """The filter refused the stream."""


class Incomplete(Error):
    """No picture was announced, or its end never came."""


class Cut(Error):
    """The picture was cut short at a budget. ``output`` holds what was made,
    whole up to the cut (for the ``*_file`` functions the file is written)."""

    output: Optional[Union[str, bytes]] = None


class OutputError(Error, OSError):
    """The output could not be written."""


class Unavailable(Error):
    """This build of the library cannot draw PNG or PDF (it was built
    without librsvg and cairo)."""


class MetafileWarning(UserWarning):
    """Something in the file looks wrong or is left out of the picture."""


_STATUS_ERRORS = {
    _native.INPUT: InputError,
    _native.REFUSED: Refused,
    _native.INCOMPLETE: Incomplete,
    _native.CUT: Cut,
    _native.WRITE: OutputError,
    _native.UNAVAILABLE: Unavailable,
}


def library_version() -> str:
    """The version of the C library in use (equal to ``__version__``)."""
    return _native.version()


def can_draw() -> bool:
    """Whether :func:`to_png` and :func:`to_pdf` work in this build."""
    return bool(_native.lib.wmfs_draw_available())


class _Input:
    """A source made ready for the library; holds what must stay alive."""

    def __init__(self, src: Source):
        self.keep: Any = None
        self.source = _native.Source()
        if isinstance(src, (str, os.PathLike)):
            path = os.fsencode(src)
            self.name = os.fsdecode(path)
            self.source.path = path
            return
        name = getattr(src, "name", None)
        if hasattr(src, "read"):
            src = src.read()
            if not isinstance(src, (bytes, bytearray)):
                raise TypeError("wmfslice: the file object must be opened in binary mode")
        elif not isinstance(src, (bytes, bytearray, memoryview)):
            raise TypeError(
                "wmfslice: the source must be a path, bytes or a binary file object, not "
                + type(src).__name__
            )
        data = bytes(src) if not isinstance(src, bytes) else src
        self.keep = data
        self.name = name if isinstance(name, str) else "input"
        # A bytes object's own buffer, read in place: the library copies nothing.
        self.source.bytes = ctypes.cast(ctypes.c_char_p(data), ctypes.c_void_p)
        self.source.size = len(data)
        self.source.name = os.fsencode(self.name)


def _options(
    extended: Optional[bool] = None,
    device_pixels: Optional[int] = None,
    max_decoded_pixels: Optional[int] = None,
    max_svg_bytes: Optional[int] = None,
    file_type: Optional[int] = None,
    break_at_end_only: bool = False,
) -> _native.Options:
    options = _native.Options()
    _native.lib.wmfs_options_init(ctypes.byref(options))
    if extended is not None:
        options.extended = 1 if extended else 0
    if file_type is not None:
        if file_type not in (5000, 5006, 1508):
            raise ValueError("wmfslice: file_type is 5000, 5006 or 1508, not %r" % (file_type,))
        options.file_type = file_type
    for field, value in (
        ("device_pixels", device_pixels),
        ("max_decoded_pixels", max_decoded_pixels),
        ("max_svg_bytes", max_svg_bytes),
    ):
        if value is not None:
            if value < 0:
                raise ValueError("wmfslice: %s cannot be negative" % field)
            setattr(options, field, value)
    options.break_policy = 1 if break_at_end_only else 0
    return options


def _sink(dst: Optional[Union[str, "os.PathLike[str]"]]) -> _native.Sink:
    sink = _native.Sink()
    if dst is not None:
        sink.path = os.fsencode(dst)
    return sink


def _finish(result: _native.Result, name: str, on_warning: Optional[WarningHandler],
            depth: int = 1) -> None:
    """Hands the warnings out and raises for a failed call. depth: the calls
    between the caller's line and this function, for the warnings' place."""
    for line in result.warnings:
        if on_warning is not None:
            on_warning(line)
        else:
            _warnings.warn(MetafileWarning("%s: %s" % (name, line)), stacklevel=2 + depth)
    if result.status == _native.OK:
        return
    status = _native.status_name(result.status)
    if result.status == _native.BAD_ARGUMENT:
        raise ValueError("wmfslice: " + result.error)
    if result.status == _native.NO_MEMORY:
        raise MemoryError("wmfslice: " + result.error)
    kind = _STATUS_ERRORS.get(result.status, Error)
    if kind is InputError:
        if result.error == "no such file":
            raise FileNotFoundError(2, "wmfslice: no such file", name)
        if result.error.startswith("not a metafile") or result.error == "is empty":
            kind = NotAMetafile
    error = kind(status, result.error, name)
    if isinstance(error, Cut) and result.output is not None:
        error.output = result.output
    raise error


def _run(function, source: _Input, options, sink: _native.Sink, *extra) -> _native.Result:
    handle = ctypes.c_void_p()
    status = function(
        ctypes.byref(source.source), ctypes.byref(options), *extra, ctypes.byref(sink),
        ctypes.byref(handle),
    )
    return _native.take_result(status, handle, keep_output=not sink.path)


def _svg(src: Source, dst, on_warning: Optional[WarningHandler], options: dict) -> Optional[str]:
    source = _Input(src)
    result = _run(_native.lib.wmfs_convert_svg, source, _options(**options), _sink(dst))
    if result.output is not None:
        result.output = result.output.decode("utf-8")
    _finish(result, source.name, on_warning, depth=2)
    return result.output


def to_svg(
    src: Source,
    *,
    extended: Optional[bool] = None,
    device_pixels: Optional[int] = None,
    max_decoded_pixels: Optional[int] = None,
    max_svg_bytes: Optional[int] = None,
    file_type: Optional[int] = None,
    on_warning: Optional[WarningHandler] = None,
) -> str:
    """The picture as SVG text, as ``wmfslice svg`` writes it.

    ``extended`` (default on) draws clipping, saved states, raster operations
    and the rest the extension routines report; ``device_pixels`` is the
    device the picture is drawn for (pixels on its longer side, default
    640); ``max_decoded_pixels`` and ``max_svg_bytes`` are the budgets of one
    picture (default 2**27 and 2**28); ``file_type`` forces 5000, 5006 or
    1508 instead of reading it from the file.
    """
    options = dict(extended=extended, device_pixels=device_pixels,
                   max_decoded_pixels=max_decoded_pixels, max_svg_bytes=max_svg_bytes,
                   file_type=file_type)
    return _svg(src, None, on_warning, options)


def to_svg_file(
    src: Source, dst: Union[str, "os.PathLike[str]"], **options: Any
) -> None:
    """Writes the SVG into ``dst``: beside it first, then renamed into place,
    so that ``dst`` is never left half written. Options as :func:`to_svg`."""
    on_warning = options.pop("on_warning", None)
    _svg(src, dst, on_warning, options)


def _draw_options(
    format: int,
    width: Optional[float] = None,
    height: Optional[float] = None,
    dpi: Optional[float] = None,
    background: Optional[str] = None,
    max_raster_pixels: Optional[int] = None,
) -> tuple[_native.DrawOptions, Any]:
    draw = _native.DrawOptions()
    _native.lib.wmfs_draw_options_init(ctypes.byref(draw), format)
    for field, value in (("width", width), ("height", height), ("dpi", dpi)):
        if value is not None:
            if not value > 0:
                raise ValueError("wmfslice: %s must be positive" % field)
            setattr(draw, field, float(value))
    keep = None
    if background is not None:
        keep = background.encode("utf-8")
        draw.background = keep
    if max_raster_pixels is not None:
        draw.max_raster_pixels = max_raster_pixels
    return draw, keep


_DRAW_KEYS = ("width", "height", "dpi", "background", "max_raster_pixels")


def _draw(format: int, src: Source, dst, options: dict) -> Optional[bytes]:
    on_warning = options.pop("on_warning", None)
    draw, _keep = _draw_options(format, **{k: options.pop(k) for k in _DRAW_KEYS if k in options})
    source = _Input(src)
    result = _run(
        _native.lib.wmfs_draw, source, _options(**options), _sink(dst), ctypes.byref(draw)
    )
    _finish(result, source.name, on_warning, depth=2)
    return result.output


def to_png(src: Source, **options: Any) -> bytes:
    """The picture drawn as a PNG image, as ``wmfslice png`` draws it.

    ``width`` and ``height`` in pixels (one alone keeps the aspect ratio),
    ``dpi`` (default 96) for the picture's own size, ``background`` (default
    "white"; "#RRGGBB", "#RGB", a basic CSS name or "transparent"),
    ``max_raster_pixels`` (default 2**26); the other options as
    :func:`to_svg`, with ``max_svg_bytes`` 2**26 by default.
    """
    return _draw(_native.DRAW_PNG, src, None, options)


def to_png_file(src: Source, dst: Union[str, "os.PathLike[str]"], **options: Any) -> None:
    """Writes the PNG into ``dst`` (beside it, then renamed into place)."""
    _draw(_native.DRAW_PNG, src, dst, options)


def to_pdf(src: Source, **options: Any) -> bytes:
    """The picture as a one-page PDF, as ``wmfslice pdf`` draws it (no
    background unless asked for). Options as :func:`to_png`."""
    return _draw(_native.DRAW_PDF, src, None, options)


def to_pdf_file(src: Source, dst: Union[str, "os.PathLike[str]"], **options: Any) -> None:
    """Writes the PDF into ``dst`` (beside it, then renamed into place)."""
    _draw(_native.DRAW_PDF, src, dst, options)


def info(src: Source, *, file_type: Optional[int] = None) -> dict:
    """What ``wmfslice info --json`` says of the file: its framing, headers,
    what the filter announces, its records by function and what looks
    wrong. Warnings are part of the answer, not raised."""
    source = _Input(src)
    options = _options(file_type=file_type)
    options.warnings = 0
    result = _run(_native.lib.wmfs_info, source, options, _sink(None), _native.INFO_JSON)
    _finish(result, source.name, None)
    return json.loads(result.output)


# Pieces of trace output waiting for the reader; the library waits when the
# reader falls this far behind, so memory stays bounded.
_TRACE_QUEUE = 64


def trace(
    src: Source,
    *,
    extended: bool = False,
    break_at_end_only: bool = False,
    file_type: Optional[int] = None,
    on_warning: Optional[WarningHandler] = None,
) -> Iterator[dict]:
    """The host calls of the stream, one dict per call, as ``wmfslice json``
    writes them (JSON Lines). Read lazily: the library runs on a thread of
    its own and waits for the reader, so a long trace takes little memory;
    closing the iterator early stops it."""
    source = _Input(src)
    options = _options(extended=extended, file_type=file_type, break_at_end_only=break_at_end_only)
    pieces: "queue.Queue[Optional[bytes]]" = queue.Queue(_TRACE_QUEUE)
    stop = threading.Event()
    outcome: list = []

    def write(_user, data, size):
        if stop.is_set():
            return 1
        piece = ctypes.string_at(data, size)
        while not stop.is_set():
            try:
                pieces.put(piece, timeout=0.1)
                return 0
            except queue.Full:
                pass
        return 1

    callback = _native.WriteFn(write)
    sink = _native.Sink()
    sink.write = callback

    def work():
        try:
            outcome.append(
                _run(_native.lib.wmfs_calls, source, options, sink, _native.CALLS_JSON)
            )
        finally:
            pieces.put(None)

    def lines():
        worker = threading.Thread(target=work, name="wmfslice-trace", daemon=True)
        worker.start()
        try:
            rest = b""
            while True:
                piece = pieces.get()
                if piece is None:
                    break
                rest += piece
                *complete, rest = rest.split(b"\n")
                for line in complete:
                    if line:
                        yield json.loads(line)
            if rest.strip():
                yield json.loads(rest)
            worker.join()
            _finish(outcome[0], source.name, on_warning)
        finally:
            stop.set()
            while worker.is_alive():
                try:
                    pieces.get(timeout=0.1)
                except queue.Empty:
                    pass
            worker.join()

    return lines()
