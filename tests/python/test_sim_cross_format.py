"""One simulation, three files: the faithful readings agree, and hold what the simulator printed.

tests/data/sim holds, for each run (one design simulated by one simulator), its VCD, the
simulator's own FST, GTKWave's `vcd2fst` conversion of the VCD, and the CHECK lines the
testbench printed from its own procedural code (make.sh and README.md there). Where a writer
does not store what the simulator had, the difference is named below with its cause, and the
test asserts exactly that difference rather than skipping the signal.
"""

from __future__ import annotations

import math
import re
import struct
from collections.abc import Callable
from dataclasses import dataclass, field
from fractions import Fraction
from pathlib import Path

import pytest

from wavesift._core import PyTrace

SIM = Path(__file__).resolve().parents[1] / "data" / "sim"
Value = int | float | str | None
Changes = list[tuple[int, Value]]

UNIT_EXPONENT = {"s": 0, "ms": -3, "us": -6, "ns": -9, "ps": -12, "fs": -15}


@dataclass(frozen=True)
class Run:
    """One simulator's run of a design and how its writers name and store things."""

    stem: str
    # (pattern, replacement) from the testbench's names to the trace's, in every format.
    renames: tuple[tuple[str, str], ...] = ()
    # The simulator's FST has no scope for the top entity: its names lack this prefix.
    fst_lacks_prefix: str = ""
    # Its VCD writer prints reals with this many significant digits (None: exactly).
    vcd_real_digits: int | None = None
    # Its FST carries enumeration tables, so an enumeration reads as the value's name.
    fst_names_enums: bool = False
    # Names (as printed) its VCD writer leaves out.
    vcd_lacks: frozenset[str] = frozenset()
    # {(format, trace name): (width, changes)} where the file does not hold what the
    # simulator had: the reading must show the file as it is.
    defects: dict[tuple[str, str], tuple[int, Changes]] = field(default_factory=dict)


RUNS = [
    Run(
        "probe.iverilog",
        # Icarus writes an array word as the escaped identifier \mem[3].
        renames=((r"\.mem\[(\d+)\]$", r".\\mem[\1]"),),
        vcd_real_digits=16,
    ),
    Run(
        "probe.verilator",
        # Verilator writes the escaped identifier \cfg.mode without its backslash.
        renames=((r"\.\\cfg\.mode$", ".cfg.mode"),),
        vcd_real_digits=16,
        fst_names_enums=True,
    ),
    Run(
        "probe.ghdl",
        fst_lacks_prefix="tb.",
        fst_names_enums=True,
        # GHDL 2.0 leaves enumerations out of VCD ("$comment state is not handled").
        vcd_lacks=frozenset({"tb.state"}),
        defects={
            # GHDL 2.0 declares an integer in FST as one bit and writes 1 at each change.
            ("fst", "count"): (1, [(0, 1)]),
            # GHDL 2.0 declares a real in FST but writes none of its values: what the file
            # holds is the NaN of its initial frame.
            ("fst", "rv"): (64, [(0, math.nan)]),
            # vcd2fst 3.3.118 drops scalar changes written with an upper-case X or Z: only the
            # initial frame's x is left of them.
            ("vcd2fst", "tb.sx"): (1, [(0, "x"), (7, 1)]),
        },
    ),
]
FORMATS = ("vcd", "fst", "vcd2fst")


def load(run: Run, fmt: str) -> PyTrace:
    if fmt == "vcd":
        return PyTrace._from_vcd_faithful(str(SIM / f"{run.stem}.vcd"))
    reader: Callable[[str], PyTrace] | None = getattr(PyTrace, "_from_fst_faithful", None)
    if reader is None:
        pytest.fail("PyTrace._from_fst_faithful does not exist: the faithful FST reader is missing")
    suffix = "vcd2fst.fst" if fmt == "vcd2fst" else "fst"
    return reader(str(SIM / f"{run.stem}.{suffix}"))


def vcd_name(run: Run, printed: str) -> str:
    """The VCD's name for a name the testbench printed."""
    for pattern, replacement in run.renames:
        printed = re.sub(pattern, replacement, printed)
    return printed


def in_format(run: Run, fmt: str, name: str) -> str:
    """The name `fmt` gives a signal the VCD calls `name`."""
    if fmt == "fst" and run.fst_lacks_prefix:
        assert name.startswith(run.fst_lacks_prefix), name
        return name[len(run.fst_lacks_prefix) :]
    return name


def trace_name(run: Run, fmt: str, printed: str) -> str:
    return in_format(run, fmt, vcd_name(run, printed))


@dataclass(frozen=True)
class Check:
    """One printed CHECK line: a signal's value at a time, by the simulator's own reckoning."""

    when: str  # as printed, e.g. "3500ps"
    seconds: Fraction
    name: str
    tokens: dict[str, str]  # kind letter -> text: b digits, h real bits, r real, n enum name


def checks(run: Run) -> list[Check]:
    found = []
    for line in (SIM / f"{run.stem}.checks").read_text().splitlines():
        _, time, name, *tokens = line.split(" ")
        match = re.fullmatch(r"(\d+)([a-z]+)", time)
        assert match, line
        number, unit = match.groups()
        seconds = Fraction(int(number)) * Fraction(10) ** UNIT_EXPONENT[unit]
        found.append(Check(time, seconds, name, {t[0]: t[1:] for t in tokens}))
    assert found, run.stem
    return found


def bits_value(digits: str) -> int | str:
    """An int when every bit is 0 or 1, else the digits in x/z form (VHDL's U is unknown)."""
    digits = digits.lower().replace("u", "x")
    assert set(digits) <= set("01xz"), digits
    return int(digits, 2) if set(digits) <= set("01") else digits


def as_written(run: Run, fmt: str, value: float) -> float:
    """A real as the VCD writer's digits keep it; vcd2fst converts those digits."""
    if fmt in ("vcd", "vcd2fst") and run.vcd_real_digits is not None:
        return float(f"{value:.{run.vcd_real_digits}g}")
    return value


def rounded(run: Run, value: Value) -> Value:
    """A value of the simulator's FST as its VCD writer would have printed it."""
    return as_written(run, "vcd", value) if isinstance(value, float) else value


def expected(run: Run, fmt: str, check: Check) -> tuple[int, Value]:
    """The (width, value) the reading of `fmt` must give for a printed check."""
    t = check.tokens
    if "n" in t and fmt == "fst" and run.fst_names_enums:
        return (len(t["b"]) if "b" in t else 0), t["n"]
    if "b" in t:
        return len(t["b"]), bits_value(t["b"])
    if "h" in t:
        return 64, as_written(run, fmt, struct.unpack(">d", bytes.fromhex(t["h"]))[0])
    if "r" in t:
        return 64, as_written(run, fmt, float(t["r"]))
    raise AssertionError(f"no value in this format for {check}")


def timestamps(trace: PyTrace) -> list[int]:
    return [trace.timestamp(i) for i in range(trace.max_index() + 1)]


def index_at(trace: PyTrace, seconds: Fraction) -> int:
    """The last index at or before a time given in seconds."""
    scale = trace._timescale()
    assert scale is not None
    multiple, unit = scale
    ticks = seconds / (multiple * Fraction(10) ** UNIT_EXPONENT[unit])
    assert ticks.denominator == 1, (seconds, scale)
    times = timestamps(trace)
    at_or_before = [i for i, t in enumerate(times) if t <= ticks]
    assert at_or_before, (seconds, times)
    return at_or_before[-1]


def all_changes(trace: PyTrace, name: str) -> Changes:
    return trace._changes(name, 0, trace.max_index() + 1)


def run_id(run: Run) -> str:
    return run.stem


@pytest.mark.parametrize("fmt", FORMATS)
@pytest.mark.parametrize("run", RUNS, ids=run_id)
def test_trace_holds_what_the_simulator_printed(run: Run, fmt: str) -> None:
    trace = load(run, fmt)
    names = set(trace.signal_names())
    missing: set[str] = set()
    wrong = []
    for check in checks(run):
        name = trace_name(run, fmt, check.name)
        if fmt != "fst" and check.name in run.vcd_lacks:
            assert name not in names, name
            continue
        if name not in names:
            missing.add(name)
            continue
        if (fmt, name) in run.defects:
            continue  # asserted as the file holds it in the cross-format test
        width, value = expected(run, fmt, check)
        index = index_at(trace, check.seconds)
        got = (trace.signal_width(name), trace._value(name, index))
        if got != (width, value) or type(got[1]) is not type(value):
            wrong.append(f"{name} at {check.when} (index {index}): {got} != {(width, value)}")
    if missing:
        wrong.append(f"not in the trace: {sorted(missing)}; it has {sorted(names)}")
    assert not wrong, "\n".join(wrong)


def enum_labels(run: Run) -> dict[str, dict[int, str]]:
    """{VCD name: {code: label}} from the checks that print both a code and its name."""
    labels: dict[str, dict[int, str]] = {}
    for check in checks(run):
        if "n" in check.tokens and "b" in check.tokens:
            code = bits_value(check.tokens["b"])
            assert isinstance(code, int), check
            labels.setdefault(vcd_name(run, check.name), {})[code] = check.tokens["n"]
    return labels


def typed(signal: tuple[int, Changes]) -> tuple[int, list[tuple[int, str, Value]]]:
    """A width and change list whose values compare by type as well (1 is not 1.0 or True)."""
    width, changes = signal
    # NaN is unequal to itself; as a word it compares.
    return width, [(i, type(v).__name__, "nan" if v != v else v) for i, v in changes]


def label(labels: dict[int, str], code: Value) -> str:
    assert isinstance(code, int), code
    return labels[code]


@pytest.mark.parametrize("fmt", ("fst", "vcd2fst"))
@pytest.mark.parametrize("run", RUNS, ids=run_id)
def test_fst_reads_as_the_vcd_of_the_same_run(run: Run, fmt: str) -> None:
    vcd = load(run, "vcd")
    other = load(run, fmt)
    assert other._timescale() == vcd._timescale()
    assert timestamps(other) == timestamps(vcd)

    renamed = {in_format(run, fmt, n): n for n in vcd.signal_names()}
    only_in_fst = set()
    if fmt == "fst":
        only_in_fst = {trace_name(run, fmt, n) for n in run.vcd_lacks}
    assert set(other.signal_names()) == set(renamed) | only_in_fst

    labels = enum_labels(run) if fmt == "fst" and run.fst_names_enums else {}
    wrong = []
    for name, in_vcd in renamed.items():
        got = (other.signal_width(name), all_changes(other, name))
        if (fmt, name) in run.defects:
            want = run.defects[(fmt, name)]
        else:
            changes = all_changes(vcd, in_vcd)
            if in_vcd in labels:
                changes = [(i, label(labels[in_vcd], v)) for i, v in changes]
            if fmt == "fst":  # the FST holds the double the VCD writer rounded
                got = (got[0], [(i, rounded(run, v)) for i, v in got[1]])
            want = (vcd.signal_width(in_vcd), changes)
        if typed(got) != typed(want):
            wrong.append(f"{name}: {got} != {want}")
    assert not wrong, "\n".join(wrong)
