"""`wavesift.load` keeps what the file holds: every declared signal, every bit of every value,
X and Z digits, text values, initial values and the time unit; the package's readers of
values (`Trace`, `index_at`, `stats`, the command line, pictures, NumPy) pass none of it on
lossily. The engine's exact rules, which lose each of these, stay on `PyTrace.from_*`."""

import gzip
import io
import json
from pathlib import Path

import pytest

import wavesift
from wavesift import PyExpr, PyTrace, Trace
from wavesift.cli import main

ROOT = Path(__file__).resolve().parents[2]
WIDE = 2**95 + 2**64 + 7  # bits above 63 set, and low bits that alone would look small

ISSUE = "\n".join([
    "$date today $end",
    "$timescale 1ns $end",
    "$scope module top $end",
    *[f"$var wire 8 M{i} mem[{i}] [7:0] $end" for i in range(9)],
    "$var wire 96 ! cnt [95:0] $end",
    "$var string 0 % msg $end",
    "$var wire 8 & bus [7:0] $end",
    "$var wire 1 ' bit $end",
    "$var wire 1 ( idle $end",
    "$var real 64 ) temp $end",
    "$scope module dut $end",
    "$var wire 1 * \\cfg.mode  $end",
    "$upscope $end",
    "$upscope $end",
    "$enddefinitions $end",
    "$dumpvars",
    *[f"b{i:b} M{i}" for i in range(9)],
    "b0 !",
    "sIDLE %",
    "bz &",
    "x'",
    "0*",
    "r1.5 )",
    "$end",
    "#5",
    "#10",
    f"b1{'0' * 95} !",
    "sBUSY %",
    "b101 &",
    "1'",
    "#20",
    "#20",
    f"b{WIDE:b} !",
    "bx1 &",
    "0'",
    "1*",
    "",
])

FULL_NAMES = [*[f"top.mem[{i}]" for i in range(9)], "top.cnt", "top.msg", "top.bus",
              "top.bit", "top.idle", "top.temp", "top.dut.\\cfg.mode"]


def write(tmp_path, text, name="t.vcd"):
    path = tmp_path / name
    path.write_text(text)
    return path


@pytest.fixture
def issue(tmp_path):
    return wavesift.load(write(tmp_path, ISSUE))


# ---------------------------------------------------------------------------------------------
# Each loss of the engine's exact rules, kept by wavesift.load


def test_every_declaration_is_a_signal_with_its_declared_width(issue):
    assert isinstance(issue, Trace)
    assert issue.signal_names() == FULL_NAMES
    # Memory entries keep their bit-select: nine signals, each with its own value.
    assert [issue.value(f"top.mem[{i}]", 0) for i in range(9)] == list(range(9))
    assert [issue.signal_width(n) for n in ("top.mem[8]", "top.cnt", "top.msg", "top.temp")] \
        == [8, 96, 0, 64]
    # An escaped identifier is whole, backslash included, and a signal of its scope.
    assert issue.scopes() == ["top", "top.dut"]
    assert issue.local_signals("top.dut") == ["top.dut.\\cfg.mode"]
    assert issue.local_scopes("top.dut") == [] and issue.local_scopes("top") == ["top.dut"]


def test_escaped_scope_names_split_nothing(tmp_path):
    trace = wavesift.load(write(tmp_path, "$scope module top $end\n"
                                          "$scope module \\g.b[0] $end\n"
                                          "$var wire 1 ! \\a.b  $end\n$var wire 1 # c $end\n"
                                          "$upscope $end\n$var wire 1 % d $end\n"
                                          "$upscope $end\n$enddefinitions $end\n#0\n1!\n"))
    assert trace.scopes() == ["top", "top.\\g.b[0]"]
    assert trace.local_scopes("") == ["top"]
    assert trace.local_scopes("top") == ["top.\\g.b[0]"]
    assert trace.local_signals("top") == ["top.d"]
    assert trace.local_signals("top.\\g.b[0]") == ["top.\\g.b[0].\\a.b", "top.\\g.b[0].c"]
    assert trace.local_signals("top.\\g") == [] and trace.local_signals("nope") == []


def test_scopes_agree_with_the_engine_without_escaped_names():
    trace = wavesift.load(ROOT / "examples" / "cpu.vcd")
    for scope in ["", "cpu", "cpu.alu", "cpu.bus", "nope", "cpu."]:
        assert trace.local_scopes(scope) == trace.engine.local_scopes(scope), scope
        assert trace.local_signals(scope) == trace.engine.local_signals(scope), scope


@pytest.mark.parametrize("name, index, value", [
    ("top.cnt", 1, 2**95),                 # bits above 63
    ("top.cnt", 2, WIDE),
    ("top.msg", 0, "IDLE"),                # string values (s lines)
    ("top.msg", 2, "BUSY"),
    ("top.bus", 0, "zzzzzzzz"),            # bz left-extended to the declared 8 bits
    ("top.bus", 1, 5),
    ("top.bus", 2, "xxxxxxx1"),
    ("top.bit", 0, "x"),                   # a scalar x is 'x' ...
    ("top.idle", 0, None),                 # ... and a signal never written is None
    ("top.temp", 2, 1.5),
    ("top.dut.\\cfg.mode", 2, 1),
    ("top.nope", 0, None),
    ("top.cnt", 3, None),                  # past the end
])
def test_values_keep_every_bit(issue, name, index, value):
    assert issue.value(name, index) == value
    assert issue.signal_value(name, index) == value
    assert type(issue.value(name, index)) is type(value)


def test_initial_values_and_times(issue):
    # $dumpvars before the first time line: index 0, at the first time; #20 twice is one step.
    assert [issue.timestamp(i) for i in range(issue.max_index() + 1)] == [5, 10, 20]
    assert issue.value("top.mem[3]", 0) == 3 and issue.value("top.dut.\\cfg.mode", 0) == 0
    assert issue.timescale == (1, "ns")


def test_the_engine_loaders_keep_their_exact_rules(tmp_path):
    # The same text through PyTrace.from_vcd loses what the tests above keep.
    engine = PyTrace.from_vcd(str(write(tmp_path, ISSUE)))
    assert engine.signal_names()[:2] == ["top.mem", "top.cnt"]
    assert engine.max_index() == 3 and engine._timescale() is None
    assert engine.signal_value("top.cnt", 3) == WIDE % 2**64
    assert engine.signal_values_range("top.bit", 0, 4) == [None, 1, 1, 0]
    assert engine.signal_value("top.msg", 1) is None


def test_vcd_gz_reads_as_faithfully(tmp_path):
    path = tmp_path / "t.vcd.gz"
    path.write_bytes(gzip.compress(ISSUE.encode()))
    trace = wavesift.load(path)
    assert trace.signal_names() == FULL_NAMES and trace.timescale == (1, "ns")
    assert trace.value("top.cnt", 2) == WIDE and trace.value("top.msg", 2) == "BUSY"


# ---------------------------------------------------------------------------------------------
# Trace: the value methods are faithful, the others the engine's


def test_changes_walk_the_runs(issue):
    assert issue.changes("top.bus") == [(0, "zzzzzzzz"), (1, 5), (2, "xxxxxxx1")]
    assert issue.changes("top.bus", 1, 2) == [(1, 5)]
    assert issue.changes("top.idle") == [(0, None)]
    assert issue.changes("top.bus", 5) == []


def test_value_methods_return_faithful_values(issue):
    # A range ends at the trace's last index, however far past it `end` lies.
    for start, end, values in [(0, 5, [0, 2**95, WIDE]), (2, 2, []), (1, 2**64 - 1, [2**95, WIDE]),
                               (3, 2**64 - 1, []), (0, 2**70, [0, 2**95, WIDE])]:
        assert issue.signal_values_range("top.cnt", start, end) == values
    assert issue.signal_values_range("top.nope", 1, 2**64 - 1) == [None, None]
    assert issue.transitions("top.bus") == [(1, "zzzzzzzz", 5), (2, 5, "xxxxxxx1")]
    assert issue.transitions("top.idle") == [] and issue.transitions("top.nope") == []
    snapshot = issue.snapshot(2)
    assert list(snapshot) == FULL_NAMES
    assert (snapshot["top.cnt"], snapshot["top.bit"], snapshot["top.idle"]) == (WIDE, 0, None)
    assert issue.snapshot_scope(0, "top.dut") == {"\\cfg.mode": 0}
    assert issue.changed_at(1) == [("top.cnt", 0, 2**95), ("top.msg", "IDLE", "BUSY"),
                                   ("top.bus", "zzzzzzzz", 5), ("top.bit", "x", 1)]
    assert issue.changed_at_scope(2, "top.dut") == [("top.dut.\\cfg.mode", 0, 1)]
    assert issue.changed_at(0) == []
    condition = PyExpr.signal(issue.signal_id("top.dut.\\cfg.mode"))
    assert issue.find_with_values(condition, ["top.cnt", "top.bus", "nope"]) == \
        [(2, [WIDE, "xxxxxxx1", None])]


ENGINE_QUESTIONS = [
    ("signal_names", ()), ("scopes", ()), ("max_index", ()), ("timestamp", (1,)),
    ("signal_value_raw", ("top.bus", 1)), ("signal_width", ("top.cnt",)),
    ("signal_id", ("top.mem[4]",)), ("signal_stats", ("top.mem[4]",)),
    ("resolve", ("top", "bus")), ("find_signals_glob", ("top.mem*",)),
    ("find_signals_containing", ("MODE",)), ("bit_slice_val", (0xAB, 7, 4)),
    ("sign_extend_val", (0xFF, 8)),
]


@pytest.mark.parametrize("method, args", ENGINE_QUESTIONS, ids=[m for m, _ in ENGINE_QUESTIONS])
def test_other_methods_are_the_engines(issue, method, args):
    assert getattr(issue, method)(*args) == getattr(issue.engine, method)(*args)


def test_searches_are_the_engines(issue):
    bit = PyExpr.signal(issue.signal_id("top.bit"))
    for method, args in [("find", (bit,)), ("parallel_find", (bit,)),
                         ("parallel_count", (bit,)), ("eval_expr", (bit, 1)),
                         ("eval_expr_bool", (bit, 1))]:
        assert getattr(issue, method)(*args) == getattr(issue.engine, method)(*args), method


def test_trace_answers_every_engine_question():
    engine_methods = {n for n in vars(PyTrace) if not n.startswith("_") and
                      not n.startswith("from_")}
    missing = {n for n in engine_methods if not callable(getattr(Trace, n, None))}
    assert not missing
    assert repr(wavesift.load(ROOT / "examples" / "cpu.vcd")) == \
        "<wavesift.Trace: 13 signals, 401 time steps, 1 ns>"
    with pytest.raises(TypeError, match="wraps a PyTrace"):
        Trace("cpu.vcd")


def test_package_functions_take_a_trace_or_a_bare_engine(issue):
    for trace in (issue, issue.engine):
        assert wavesift.find(trace, "top.bit") == [1]
        assert wavesift.count(trace, "top.bit") == 1
        assert wavesift.find_times(trace, "top.bit") == [10]
        assert wavesift.index_at(trace, "12ns") == 1
        assert wavesift.format_time(trace, 2) == "20 ns"
        assert wavesift.stats(trace, "top.bus").z == 1
        assert "<svg" in wavesift.plot(trace, ["top.bus"], 1)


# ---------------------------------------------------------------------------------------------
# Times with units


@pytest.mark.parametrize("time, index", [
    (5, 0), (9, 0), (10, 1), (19, 1), (20, 2), (10**9, 2),
    ("10", 1), ("10ns", 1), ("10 ns", 1), (" 19.999 ns ", 1), ("0.02us", 2),
    ("9999ps", 0), ("10000ps", 1), ("1s", 2), (".01 us", 1),
])
def test_index_at(issue, time, index):
    assert wavesift.index_at(issue, time) == index


@pytest.mark.parametrize("time, error, message", [
    (4, ValueError, "before the trace starts .at 5 ns"),
    ("4999ps", ValueError, "before the trace starts"),
    (-1, ValueError, "must not be negative"),
    ("10 parsecs", ValueError, "not a time"),
    ("ns", ValueError, "not a time"),
    ("1.5", ValueError, "whole number"),
    (1.5, TypeError, "must be an int or a str"),
])
def test_index_at_refuses(issue, time, error, message):
    with pytest.raises(error, match=message):
        wavesift.index_at(issue, time)


def test_times_without_a_time_scale(tmp_path):
    trace = wavesift.load(write(tmp_path, "$scope module t $end\n$var wire 1 ! a $end\n"
                                          "$upscope $end\n$enddefinitions $end\n#7\n1!\n"))
    assert trace.timescale is None and wavesift.format_time(trace, 0) == "7"
    assert wavesift.index_at(trace, 8) == 0
    with pytest.raises(ValueError, match="has a unit, but the trace has no time scale"):
        wavesift.index_at(trace, "8ns")


@pytest.mark.parametrize("scale, shown", [("10 ps", "450 ps"), ("100us", "4500 us"),
                                          ("1 s", "45 s")])
def test_format_time_multiplies_out_the_scale(tmp_path, scale, shown):
    trace = wavesift.load(write(tmp_path, f"$timescale {scale} $end\n$scope module t $end\n"
                                          "$var wire 1 ! a $end\n$upscope $end\n"
                                          "$enddefinitions $end\n#45\n1!\n"))
    assert wavesift.format_time(trace, 0) == shown
    assert wavesift.index_at(trace, shown) == 0


# ---------------------------------------------------------------------------------------------
# Statistics per time step


STATS = """$timescale 1ps $end
$scope module t $end
$var wire 96 ! w $end
$var wire 4 # v $end
$var real 64 % r $end
$var string 0 & s $end
$var wire 1 ' c $end
$upscope $end
$enddefinitions $end
#0
b1 !
bxz01 #
r2.5 %
sA &
0'
#1
1'
#2
b1""" + "0" * 95 + """ !
bzz01 #
rnan %
0'
#3
b0011 #
r-1.0 %
sB &
1'
"""


@pytest.mark.parametrize("name, figures", [
    # (count, min, max, sum, transitions, x, z)
    ("t.w", (4, 1, 2**95, 2 + 2 * 2**95, 1, 0, 0)),   # exact at 96 bits, no wrap
    ("t.v", (1, 3, 3, 3, 2, 2, 1)),                   # X bit wins over Z; Z alone is Z
    ("t.r", (3, -1.0, 2.5, 4.0, 2, 0, 0)),             # NaN is no number
    ("t.s", (0, None, None, 0, 1, 0, 0)),              # text: in no count
    ("t.nothing_here", None),
])
def test_stats(tmp_path, name, figures):
    trace = wavesift.load(write(tmp_path, STATS))
    if figures is None:
        with pytest.raises(KeyError, match="unknown signal"):
            wavesift.stats(trace, name)
        return
    got = wavesift.stats(trace, name)
    assert (got.count, got.min, got.max, got.sum, got.transitions, got.x, got.z) == figures
    assert got.indices == 4 and got.name == name
    assert got.mean == (got.sum / got.count if got.count else None)


def test_stats_of_a_never_written_signal_count_x(tmp_path):
    text = STATS.replace("$var wire 1 ' c $end", "$var wire 1 ' c $end\n$var wire 2 ( u $end")
    got = wavesift.stats(wavesift.load(write(tmp_path, text)), "u")
    assert (got.count, got.x, got.z, got.transitions, got.mean) == (0, 4, 0, 0, None)


def test_mean_of_values_past_a_float(tmp_path):
    big = 2**1100
    text = ("$scope module t $end\n$var wire 1200 ! w $end\n$upscope $end\n"
            f"$enddefinitions $end\n#0\nb{big:b} !\n#1\nb{big + 2:b} !\n")
    got = wavesift.stats(wavesift.load(write(tmp_path, text)), "t.w")
    assert got.sum == 2 * big + 2 and got.mean == big + 1


# ---------------------------------------------------------------------------------------------
# The command line, pictures and NumPy on a faithful trace


def cli(*argv):
    out, err = io.StringIO(), io.StringIO()
    code = main([str(a) for a in argv], stdout=out, stderr=err)
    assert code == 0, err.getvalue()
    return out.getvalue()


def test_cli_shows_faithful_values_and_times(tmp_path):
    path = write(tmp_path, ISSUE)
    doc = json.loads(cli("value", path, "cnt", "--time", "20ns", "--json"))
    assert (doc["index"], doc["time"], doc["value"], doc["state"]) == (2, 20, WIDE, "value")
    doc = json.loads(cli("value", path, "bus", "--index", 2, "--json"))
    assert (doc["value"], doc["state"]) == ("xxxxxxx1", "x")
    doc = json.loads(cli("value", path, "idle", "--index", 0, "--json"))
    assert (doc["value"], doc["state"]) == (None, "x")
    assert json.loads(cli("info", path, "--json"))["timescale"] == {"multiplier": 1,
                                                                     "unit": "ns"}
    rows = [line.split() for line in cli("transitions", path, "bus").splitlines()[2:4]]
    assert rows == [["1", "10", "ns", "z", "5"], ["2", "20", "ns", "5", "xxxxxxx1"]]
    rows = [line.split() for line in cli("snapshot", path, 0).splitlines()[2:]]
    shown = {row[0]: row[1:] for row in rows}
    assert (shown["top.bit"], shown["top.idle"], shown["top.msg"]) == (["x"], ["-"],
                                                                       ['"IDLE"'])
    assert "timescale  1 ns" in cli("info", path)
    doc = json.loads(cli("stats", path, "cnt", "--json"))
    assert (doc["max"], doc["sum"]) == (WIDE, 2**95 + WIDE)


def test_cli_time_with_a_unit_on_a_trace_without_one(tmp_path):
    path = write(tmp_path, "$scope module t $end\n$var wire 1 ! a $end\n$upscope $end\n"
                           "$enddefinitions $end\n#7\n1!\n")
    out, err = io.StringIO(), io.StringIO()
    assert main(["value", str(path), "a", "--time", "7ns"], stdout=out, stderr=err) == 2
    assert "no time scale" in err.getvalue() and out.getvalue() == ""


def test_pictures_label_wide_digit_and_text_values(issue):
    from wavesift.plot import wavejson

    svg = wavesift.plot(issue, ["top.cnt", "top.bus", "top.msg", "top.bit"], 1, window=2)
    assert f"{WIDE:x}" in svg                        # every bit of the wide value, in hex
    assert ">xX</text>" in svg          # xxxxxxx1: a wholly and a partly X group of bits
    assert ">BUSY<" in svg and ">IDLE<" in svg
    rows = {row["name"]: row for row in wavejson(issue, ["top.bus", "top.msg", "top.bit"], 1,
                                                  window=2)["signal"]}
    assert rows["top.bus"]["wave"] == "z==" and rows["top.bus"]["data"] == ["5", "xX"]
    assert rows["top.msg"]["data"] == ["IDLE", "BUSY"]
    assert rows["top.bit"]["wave"] == "x10"


def test_numpy_four_state_mask_from_the_digits(issue):
    np = pytest.importorskip("numpy")
    a = wavesift.to_numpy(issue, "top.bus")
    assert a.values.dtype == np.uint64 and a.values.tolist() == [0, 5, 0]
    assert (a.known.tolist(), a.x.tolist(), a.z.tolist()) == \
        ([False, True, False], [False, False, True], [True, False, False])
    a = wavesift.to_numpy(issue, "top.cnt")
    assert a.values.dtype == object and a.values.tolist() == [0, 2**95, WIDE]
    a = wavesift.to_numpy(issue, "top.temp")
    assert a.values.dtype == np.float64 and a.values.tolist() == [1.5]
