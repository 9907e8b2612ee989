"""`load`: one entry point for every trace format, chosen by what the file holds.

The content decides first, because file names lie (a `.dump` that is VCD, an FST renamed
`.vcd`); the name is consulted only when the content has no recognisable mark, as for an
empty VCD file or the closed formats whose headers carry no magic number. The core holds
those rules, each format's beside its reader, and `_core._detect_format` applies them.
"""

import gzip
import os
import re
import zlib
from collections.abc import Callable

from wavesift._core import PyTrace, _detect_format

_HEAD_SIZE = 4096
# How VCD text opens: a keyword or a time. Checked on the text inside a `.vcd.gz`, since the
# VCD reader takes any text.
_VCD_START = re.compile(rb"\s*(\$[a-z]+\b|#[0-9])")

_LOADERS: dict[str, Callable[[str], PyTrace]] = {
    "vcd": PyTrace.from_vcd, "fst": PyTrace.from_fst, "fsdb": PyTrace.from_fsdb,
    "vpd": PyTrace.from_vpd, "wlf": PyTrace.from_wlf, "shm": PyTrace.from_shm}

FORMATS = ("vcd", "vcd.gz", "fst", "fsdb", "vpd", "wlf", "shm")


def load(path: str | os.PathLike[str]) -> PyTrace:
    """Loads the trace at `path`, whatever its format, and returns its `PyTrace`.

    Recognised: VCD text; FST (its header block, or the whole-file gzip wrapper); FSDB and
    VPD by their magic numbers; WLF by its 8192-byte page layout; SHM as a directory or a
    `.dsn`/`.trn` file; and gzip-compressed VCD (`.vcd.gz`).

    A `.vcd.gz` is decompressed in memory and parsed as text: while loading, it holds the
    whole uncompressed text twice (as bytes, then as a `str`), on top of the trace itself.
    Gunzip very large files and load the `.vcd` instead, which the reader streams from disk.

    Raises `FileNotFoundError` for a missing path, and `ValueError` when no format fits or
    the format's reader refuses the file (with the reader's message).
    """
    path = os.fspath(path)
    if not isinstance(path, str):
        raise TypeError(f"path must be a str or os.PathLike[str], not {type(path).__name__}")
    kind = detect_format(path)
    if kind == "vcd.gz":
        return _load_vcd_gz(path)
    return _LOADERS[kind](path)


def detect_format(path: str | os.PathLike[str]) -> str:
    """The format of the trace at `path`, one of `FORMATS`; `ValueError` when none fits."""
    path = os.fspath(path)
    kind = _detect_format(path)
    if kind is None:
        with open(path, "rb") as file:
            head = file.read(16)
        shown = head.hex(" ") or "nothing: the file is empty"
        raise ValueError(
            f"cannot tell the format of {path}: it is not VCD text and its first bytes "
            f"({shown}) match no FST, FSDB, VPD, WLF or SHM header. Give it its format's "
            "suffix (.vcd, .fst, .fsdb, .vpd, .wlf, .dsn, .trn) or call a PyTrace.from_* "
            "loader directly.")
    return kind


def _load_vcd_gz(path: str) -> PyTrace:
    try:
        with gzip.open(path, "rb") as file:
            data = file.read()
    except (OSError, EOFError, zlib.error) as error:
        raise ValueError(f"{path}: not a readable gzip file ({error})") from None
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError as error:
        raise ValueError(f"{path}: the decompressed VCD is not UTF-8 text ({error}); gunzip it "
                         "and load the .vcd file") from None
    del data
    # The VCD reader accepts any text, so a compressed file of another kind must stop here.
    if not _VCD_START.match(text[:_HEAD_SIZE].encode("utf-8", "replace")):
        raise ValueError(f"{path}: the gzip file does not hold VCD text")
    return PyTrace.from_vcd_string(text)
