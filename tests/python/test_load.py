"""wavesift.load: the format comes from the content first and the name second, and a file
that fits no format is refused rather than read as an empty trace."""

import gzip
import pathlib
import re
import runpy
import shutil

import pytest

import wavesift
from wavesift import PyTrace, Trace
from wavesift._core import _detect_format
from wavesift.loading import detect_format

EXAMPLES = pathlib.Path(__file__).resolve().parents[2] / "examples"


def same_trace(a, b):
    names = a.signal_names()
    assert names == b.signal_names() and a.max_index() == b.max_index()
    assert isinstance(a, Trace) and a.timescale == b.engine._timescale()
    last = a.max_index() + 1
    for name in names:
        assert a.signal_values_range(name, 0, last) == b.signal_values_range(name, 0, last)


def wlf_page(used=100):
    page = bytearray(8192)
    page[2:4] = used.to_bytes(2, "big")
    return bytes(page)


# Content that identifies a format, stored under a name that does not.
BY_CONTENT = [
    ("fsdb", bytes(4) + b"\x1c\x3e\xd9\x48" + bytes(600), PyTrace.from_fsdb),
    ("fsdb", bytes(4) + b"\xfd\xe0\x99\xc1" + bytes(600), PyTrace.from_fsdb),
    ("vpd", b"\x78\x56\x34\x12" + bytes(600), PyTrace.from_vpd),
    ("shm", b"\xa1\x95\x11\xbf" + bytes(600), PyTrace.from_shm),
    ("wlf", wlf_page() * 2, PyTrace.from_wlf),
]


@pytest.mark.parametrize("kind, content, loader", BY_CONTENT,
                         ids=[f"{k}-{i}" for i, (k, _, _) in enumerate(BY_CONTENT)])
def test_closed_formats_by_content(tmp_path, kind, content, loader):
    path = tmp_path / "trace.bin"
    path.write_bytes(content)
    assert detect_format(path) == kind
    same_trace(wavesift.load(path), Trace(loader(str(path))))


@pytest.mark.parametrize("example, renamed, loader", [
    ("cpu.vcd", "cpu.dump", "_from_vcd_faithful"), ("cpu.fst", "cpu.vcd", "_from_fst_faithful"),
    ("cpu-gzip.fst", "cpu", "_from_fst_faithful"), ("cpu.vcd.gz", "cpu.fst", None)])
def test_open_formats_by_content_not_name(tmp_path, example, renamed, loader):
    path = tmp_path / renamed
    shutil.copy(EXAMPLES / example, path)
    # The gzip-compressed VCD must read exactly as the VCD it was made from.
    expected = getattr(PyTrace, loader)(str(EXAMPLES / example)) if loader else \
        PyTrace._from_vcd_faithful(str(EXAMPLES / "cpu.vcd"))
    same_trace(wavesift.load(str(path)), Trace(expected))


@pytest.mark.parametrize("name, kind", [
    ("empty.vcd", "vcd"), ("x.wlf", "wlf"), ("x.dsn", "shm"), ("x.trn", "shm"),
    ("x.fsdb", "fsdb"), ("x.vpd", "vpd"), ("x.fst", "fst"), ("x.vcd.gz", "vcd.gz")])
def test_name_decides_when_content_has_no_mark(tmp_path, name, kind):
    path = tmp_path / name
    # Zero bytes carry no mark; an empty file is only a (valid, empty) VCD.
    path.write_bytes(b"" if kind == "vcd" else bytes(8192))
    assert detect_format(path) == kind


def test_shm_directory(tmp_path):
    assert detect_format(tmp_path) == "shm"
    with pytest.raises(ValueError, match="^No .dsn/.trn in "):
        wavesift.load(tmp_path)


def test_empty_vcd_loads_empty(tmp_path):
    path = tmp_path / "empty.vcd"
    path.write_bytes(b"")
    assert wavesift.load(path).signal_names() == []


@pytest.mark.parametrize("name, content", [
    ("notes.txt", b"hello, world\n"),
    ("blob", bytes(range(256))),
    ("empty.fst", b""),
    ("half.wlf.bin", wlf_page()[:5000]),
])
def test_unrecognised_file_is_refused(tmp_path, name, content):
    path = tmp_path / name
    path.write_bytes(content)
    with pytest.raises(ValueError, match="^cannot tell the format of .*match no FST, FSDB"):
        wavesift.load(path)


@pytest.mark.parametrize("content, shown", [
    (bytes(range(256)), "00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f"),
    (b"", "nothing: the file is empty"),
])
def test_refusal_shows_the_first_bytes(tmp_path, content, shown):
    path = tmp_path / "blob.bin"
    path.write_bytes(content)
    with pytest.raises(ValueError) as info:
        detect_format(path)
    assert str(info.value) == (
        f"cannot tell the format of {path}: it is not VCD text and its first bytes ({shown}) "
        "match no FST, FSDB, VPD, WLF or SHM header. Give it its format's suffix (.vcd, .fst, "
        ".fsdb, .vpd, .wlf, .dsn, .trn) or call a PyTrace.from_* loader directly.")


def test_core_detector_answers_none_or_fails_as_open_does(tmp_path):
    (tmp_path / "notes.txt").write_bytes(b"hello")
    assert _detect_format(tmp_path / "notes.txt") is None
    assert _detect_format(str(tmp_path).encode()) == "shm"
    missing = tmp_path / "missing.vcd"
    with pytest.raises(FileNotFoundError) as info:
        _detect_format(missing)
    assert info.value.filename == str(missing)
    with pytest.raises(ValueError, match="embedded null byte"):
        _detect_format(f"{tmp_path}\0/x.vcd")
    with pytest.raises(TypeError):
        _detect_format(42)


@pytest.mark.parametrize("content, message", [
    (gzip.compress(b"\x00\x01 not a trace"), "the gzip file does not hold VCD text"),
    (gzip.compress(b"$scope module \xff $end\n"), "the decompressed VCD is not UTF-8 text"),
    (gzip.compress((EXAMPLES / "cpu.vcd").read_bytes())[:-100], "not a readable gzip file"),
])
def test_bad_vcd_gz(tmp_path, content, message):
    path = tmp_path / "bad.vcd.gz"
    path.write_bytes(content)
    with pytest.raises(ValueError, match=message):
        wavesift.load(path)


def test_missing_file_and_wrong_type(tmp_path):
    with pytest.raises(FileNotFoundError):
        wavesift.load(tmp_path / "missing.vcd")
    with pytest.raises(TypeError):
        wavesift.load(42)


def test_wlf_sample_is_reproducible():
    namespace = runpy.run_path(str(EXAMPLES / "make_wlf_sample.py"), run_name="sample")
    content = namespace["header_page"]() + namespace["value_page"]()
    assert content == (EXAMPLES / "handshake.wlf").read_bytes()
    assert detect_format(EXAMPLES / "handshake.wlf") == "wlf"


def test_reader_errors_pass_through(tmp_path):
    path = tmp_path / "bad.vpd"
    path.write_bytes(b"\x78\x56\x34")
    with pytest.raises(ValueError, match="^VPD file too small$"):
        wavesift.load(path)


CORPUS = EXAMPLES.parent / "tests" / "data" / "corpus"


# counter.iverilog.fst: a header (bytes 0..329), one value-change block (330..2148), geometry
# (2149..2189) and hierarchy (2190..2429).
@pytest.mark.parametrize("size, exact, where", [
    (200, "FST open: I/O operation failed",
     "the file is truncated at byte 200: its header block at byte 0 runs to byte 330"),
    (2148, "FST open: I/O operation failed",
     "the file is truncated at byte 2148: its value-change block at byte 330 runs to byte 2149; "
     "it holds no complete value-change blocks of the 1 its header announces"),
    (2190, "FST open: The FST file is incomplete: hierarchy block is missing.",
     "the file ends at byte 2190, after its geometry block at byte 2149"),
    (2429, "FST hierarchy: I/O operation failed",
     "the file is truncated at byte 2429: its hierarchy block at byte 2190 runs to byte 2430"),
])
def test_fst_cut_short_says_where_it_ends(tmp_path, size, exact, where):
    path = tmp_path / "cut.fst"
    path.write_bytes((CORPUS / "counter.iverilog.fst").read_bytes()[:size])
    with pytest.raises(ValueError) as info:
        PyTrace.from_fst(str(path))
    assert str(info.value) == exact  # the engine's reading keeps the reader's text alone
    with pytest.raises(ValueError) as info:
        wavesift.load(path)
    assert str(info.value) == f"{exact} ({where})"


TOO_LARGE = "time #18446744073709551616 is too large: times go up to 18446744073709551615 (2^64 - 1)"


@pytest.mark.parametrize("steps", [3, 150_000], ids=["by lines", "by chunks"])
def test_vcd_time_past_64_bits_is_refused(tmp_path, steps):
    head = "$scope module t $end\n$var wire 1 ! a $end\n$upscope $end\n$enddefinitions $end\n"
    body = "".join(f"#{t}\n{t % 2}!\n" for t in range(steps))
    line = (head + body).count("\n") + 1
    text = head + body + "#18446744073709551616\n1!\n#5\n0!\n"
    path = tmp_path / "late.vcd"
    path.write_text(text)
    assert path.stat().st_size > (1 << 20) or steps == 3  # past 1 MB the reading goes by chunks
    with pytest.raises(ValueError, match="^" + re.escape(f"VCD line {line}: {TOO_LARGE}") + "$"):
        wavesift.load(path)
    gz = tmp_path / "late.vcd.gz"
    gz.write_bytes(gzip.compress(text.encode()))
    with pytest.raises(ValueError, match=f"VCD line {line}: "):
        wavesift.load(gz)
    # The engine's exact reading keeps its rule: such a time reads as 0.
    exact = PyTrace.from_vcd(str(path))
    assert exact.max_index() == steps + 1 and exact.timestamp(steps) == 0
