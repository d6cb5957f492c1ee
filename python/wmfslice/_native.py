"""The C conversion library (libwmfslice_svg) through ctypes.

Only this module knows the C layouts; the rest of the package works with
plain Python values. ctypes releases the GIL for the length of every call
into the library, so conversions on several threads run at once.
"""

from __future__ import annotations

import ctypes
import ctypes.util
import glob
import os
from typing import Optional

# wmfs_convert_status, as the header numbers them.
OK, BAD_ARGUMENT, INPUT, REFUSED, INCOMPLETE, CUT, WRITE, NO_MEMORY, INTERNAL, UNAVAILABLE = range(10)

INFO_JSON = 1
CALLS_JSON = 1
DRAW_PNG, DRAW_PDF = 0, 1

EXTENDED_AUTO = 2

WriteFn = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_size_t)
ProgressFn = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_uint64, ctypes.c_uint64)


class Source(ctypes.Structure):
    _fields_ = [
        ("path", ctypes.c_char_p),
        ("bytes", ctypes.c_void_p),
        ("size", ctypes.c_size_t),
        ("name", ctypes.c_char_p),
    ]


class Options(ctypes.Structure):
    _fields_ = [
        ("struct_size", ctypes.c_uint32),
        ("file_type", ctypes.c_uint16),
        ("extended", ctypes.c_uint8),
        ("warnings", ctypes.c_uint8),
        ("device_pixels", ctypes.c_uint32),
        ("max_decoded_pixels", ctypes.c_uint64),
        ("max_svg_bytes", ctypes.c_uint64),
        ("max_stdin_bytes", ctypes.c_uint64),
        ("break_policy", ctypes.c_int),
        ("progress", ProgressFn),
        ("progress_user", ctypes.c_void_p),
    ]


class Sink(ctypes.Structure):
    _fields_ = [
        ("path", ctypes.c_char_p),
        ("write", WriteFn),
        ("user", ctypes.c_void_p),
    ]


class DrawOptions(ctypes.Structure):
    _fields_ = [
        ("struct_size", ctypes.c_uint32),
        ("format", ctypes.c_int),
        ("width", ctypes.c_double),
        ("height", ctypes.c_double),
        ("dpi", ctypes.c_double),
        ("background", ctypes.c_char_p),
        ("max_raster_pixels", ctypes.c_uint64),
    ]


_LIBRARY_NAME = "libwmfslice_svg.so"


def _candidates() -> list[str]:
    """Where the library may be: named by WMFSLICE_LIBRARY, carried in the
    package (a wheel, or the build tree's python folder), or installed."""
    named = os.environ.get("WMFSLICE_LIBRARY")
    if named:
        return [named]
    here = os.path.dirname(os.path.abspath(__file__))
    found = sorted(glob.glob(os.path.join(here, _LIBRARY_NAME + ".*")))
    system = ctypes.util.find_library("wmfslice_svg")
    return found + ([system] if system else [])


def _load() -> ctypes.CDLL:
    candidates = _candidates()
    errors = []
    for path in candidates:
        try:
            return ctypes.CDLL(path)
        except OSError as error:
            errors.append(str(error))
    raise ImportError(
        "wmfslice: the conversion library (" + _LIBRARY_NAME + ") was not found"
        + (": " + "; ".join(errors) if errors else "")
        + "; build it with CMake and use the build tree's python folder, install the wheel, "
        "or name the library in WMFSLICE_LIBRARY"
    )


lib = _load()

_c = ctypes
_signatures = {
    "wmfs_status_name": (_c.c_char_p, [_c.c_int]),
    "wmfs_svg_version": (_c.c_char_p, []),
    "wmfs_options_init": (None, [_c.POINTER(Options)]),
    "wmfs_result_status": (_c.c_int, [_c.c_void_p]),
    "wmfs_result_error": (_c.c_char_p, [_c.c_void_p]),
    "wmfs_result_warning_count": (_c.c_size_t, [_c.c_void_p]),
    "wmfs_result_warning": (_c.c_char_p, [_c.c_void_p, _c.c_size_t]),
    "wmfs_result_output": (_c.c_void_p, [_c.c_void_p, _c.POINTER(_c.c_size_t)]),
    "wmfs_result_free": (None, [_c.c_void_p]),
    "wmfs_convert_svg": (
        _c.c_int,
        [_c.POINTER(Source), _c.POINTER(Options), _c.POINTER(Sink), _c.POINTER(_c.c_void_p)],
    ),
    "wmfs_info": (
        _c.c_int,
        [_c.POINTER(Source), _c.POINTER(Options), _c.c_int, _c.POINTER(Sink),
         _c.POINTER(_c.c_void_p)],
    ),
    "wmfs_calls": (
        _c.c_int,
        [_c.POINTER(Source), _c.POINTER(Options), _c.c_int, _c.POINTER(Sink),
         _c.POINTER(_c.c_void_p)],
    ),
    "wmfs_draw_options_init": (None, [_c.POINTER(DrawOptions), _c.c_int]),
    "wmfs_draw_available": (_c.c_int, []),
    "wmfs_draw": (
        _c.c_int,
        [_c.POINTER(Source), _c.POINTER(Options), _c.POINTER(DrawOptions), _c.POINTER(Sink),
         _c.POINTER(_c.c_void_p)],
    ),
}
for _name, (_restype, _argtypes) in _signatures.items():
    _function = getattr(lib, _name)
    _function.restype = _restype
    _function.argtypes = _argtypes


def _check_layouts() -> None:
    # A library of another layout would read these structures wrongly.
    options = Options()
    lib.wmfs_options_init(ctypes.byref(options))
    draw = DrawOptions()
    lib.wmfs_draw_options_init(ctypes.byref(draw), DRAW_PNG)
    for structure, made in ((Options, options), (DrawOptions, draw)):
        if made.struct_size != ctypes.sizeof(structure):
            raise ImportError(
                "wmfslice: the conversion library's %s is %d bytes, this module's %d"
                % (structure.__name__, made.struct_size, ctypes.sizeof(structure))
            )


_check_layouts()


def version() -> str:
    return lib.wmfs_svg_version().decode()


def status_name(status: int) -> str:
    return lib.wmfs_status_name(status).decode()


class Result:
    """What a call gave: its status, error text, warnings and the output
    kept in memory (None when it went to a path or a write function)."""

    __slots__ = ("status", "error", "warnings", "output")

    def __init__(self, status: int, error: str, warnings: list[str], output: Optional[bytes]):
        self.status = status
        self.error = error
        self.warnings = warnings
        self.output = output


def take_result(status: int, handle: ctypes.c_void_p, keep_output: bool) -> Result:
    """Reads the result of a call into Python values and frees it."""
    if not handle.value:
        return Result(status, "out of memory", [], None)
    try:
        error = lib.wmfs_result_error(handle).decode("utf-8", "replace")
        warnings = [
            lib.wmfs_result_warning(handle, i).decode("utf-8", "replace")
            for i in range(lib.wmfs_result_warning_count(handle))
        ]
        output = None
        if keep_output:
            size = ctypes.c_size_t(0)
            pointer = lib.wmfs_result_output(handle, ctypes.byref(size))
            output = ctypes.string_at(pointer, size.value) if pointer else b""
        return Result(status, error, warnings, output)
    finally:
        lib.wmfs_result_free(handle)
