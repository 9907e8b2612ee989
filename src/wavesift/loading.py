"""`load`: one entry point for every trace format, chosen by what the file holds.

VCD and FST are read faithfully (every signal, bit and value, and the time unit) and
handed back as a `Trace`; the closed formats keep their engine readers, wrapped the same way.

The content decides first, because file names lie (a `.dump` that is VCD, an FST renamed
`.vcd`); the name is consulted only when the content has no recognisable mark, as for an
empty VCD file or the closed formats whose headers carry no magic number. The core holds
those rules, each format's beside its reader, and `_core._detect_format` applies them.
"""

import gzip
import os
import re
import zlib

from wavesift._core import PyTrace, _detect_format
from wavesift.trace import Trace

_HEAD_SIZE = 4096
# How VCD text opens: a keyword or a time. Checked on the text inside a `.vcd.gz`, since the
# VCD reader takes any text.
_VCD_START = re.compile(rb"\s*(\$[a-z]+\b|#[0-9])")


FORMATS = ("vcd", "vcd.gz", "fst", "fsdb", "vpd", "wlf", "shm")


def load(path: str | os.PathLike[str]) -> Trace:
    """Loads the trace at `path`, whatever its format, and returns it as a `Trace`.

    Recognised: VCD text; FST (its header block, or the whole-file gzip wrapper); FSDB and
    VPD by their magic numbers; WLF by its 8192-byte page layout; SHM as a directory or a
    `.dsn`/`.trn` file; and gzip-compressed VCD (`.vcd.gz`). VCD and FST are read
    faithfully: every declared signal, values at their declared width with X and Z bits,
    reals and strings, and the time unit (see `Trace`).

    A `.vcd.gz` is decompressed in memory and parsed as text: while loading, it holds the
    whole uncompressed text twice (as bytes, then as a `str`), on top of the trace itself.
    Gunzip very large files and load the `.vcd` instead, which the reader streams from disk.

    An FST file's values are decoded as queries first need them, so a damaged value block
    the load did not read raises `ValueError` (with the reader's message) from the queries
    that need it.

    Raises `FileNotFoundError` for a missing path; `MemoryError` when the trace does not fit
    in memory; and `ValueError` when no format fits or the format's reader refuses the file,
    with the reader's message. For an FST file cut short (an interrupted copy, a simulation
    killed while writing) the message goes on to say where, e.g. "FST open: I/O operation
    failed (the file is truncated at byte 2148: its value-change block at byte 330 runs to
    byte 2149; ...)". A VCD time of 2**64 or more, which no time step can hold, is refused
    with its line: "VCD line 12: time #18446744073709551616 is too large: ..." (the engine's
    `PyTrace.from_vcd` reads it as 0). A VCD without any time line, even an empty file, loads
    as a trace without time steps.
    """
    path = os.fspath(path)
    if not isinstance(path, str):
        raise TypeError(f"path must be a str or os.PathLike[str], not {type(path).__name__}")
    kind = detect_format(path)
    if kind == "vcd.gz":
        return Trace(_load_vcd_gz(path))
    return Trace(_read(kind, path))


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


def _read(kind: str, path: str) -> PyTrace:
    """The engine's reading of a file of format `kind`: the faithful one where it exists."""
    match kind:
        case "vcd":
            return PyTrace._from_vcd_faithful(path)
        case "fst":
            return PyTrace._from_fst_faithful(path)
        case "fsdb":
            return PyTrace.from_fsdb(path)
        case "vpd":
            return PyTrace.from_vpd(path)
        case "wlf":
            return PyTrace.from_wlf(path)
        case _:
            return PyTrace.from_shm(path)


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
    return PyTrace._from_vcd_string_faithful(text)
