"""The expression language: what each construct compiles to, its errors, and its safety on
arbitrary input."""

import pathlib
import re

import pytest
from hypothesis import given, settings, strategies as st

import wavesift
from wavesift import ExpressionError, PyExpr, PyTrace

EXAMPLES = pathlib.Path(__file__).resolve().parents[2] / "examples"

VCD = """$timescale 1ns $end
$scope module top $end
$var wire 1 ! clk $end
$var wire 1 " valid $end
$var wire 1 # ready $end
$var wire 8 $ data [7:0] $end
$var wire 4 % nib [3:0] $end
$var real 64 & temp $end
$scope module cpu $end
$var wire 1 ' valid $end
$var wire 8 ( count [7:0] $end
$upscope $end
$upscope $end
$enddefinitions $end
#0
0!
0"
0#
b0 $
bx %
r1.5 &
0'
b0 (
#5
1!
1"
b111111 $
b11 (
#10
0!
1#
b1010 %
#15
1!
b11111111 $
bz %
r25.75 &
#20
0!
0"
b1 $
b1 (
"""


@pytest.fixture(scope="module")
def trace():
    return PyTrace.from_vcd_string(VCD)


def values(trace, expression):
    return [trace.eval_expr(expression, i) for i in range(trace.max_index() + 1)]


def sig(trace, name):
    return PyExpr.signal(trace.signal_id(name))


def c(value):
    return PyExpr.const_int(value)


# Each text against the tree built by hand: the language is a notation for these trees.
EQUIVALENT = [
    ("top.valid && top.ready", lambda s: s("top.valid")._and4(s("top.ready"))),
    ("top.valid || !top.ready", lambda s: s("top.valid")._or4(s("top.ready")._not4())),
    ("top.data == 8'h3f", lambda s: s("top.data")._eq4(c(0x3F))),
    ("top.data != 'b111111", lambda s: s("top.data")._neq4(c(0b111111))),
    ("top.nib === 4'b1x0z", lambda s: s("top.nib")._case_eq(PyExpr._const_bits("1x0z"))),
    ("top.nib !== 'x", lambda s: s("top.nib")._case_neq(PyExpr._const_bits("xxxx"))),
    ("top.data > 62 && top.data <= 255",
     lambda s: s("top.data")._gt4(c(62))._and4(s("top.data")._lte4(c(255)))),
    ("top.data >= 1_0 || top.data < 'o7", lambda s: s("top.data")._gte4(c(10))._or4(
        s("top.data")._lt4(c(7)))),
    ("top.data < 'h1_0000_0000_0000_0000",
     lambda s: s("top.data")._lt4(PyExpr._const_wide(1 << 64))),
    ("top.data + 1 - 2", lambda s: s("top.data").add(c(1)).sub(c(2))),
    ("top.data & 8'd15 | top.data ^ 1",
     lambda s: s("top.data").bit_and(c(15)).bit_or(s("top.data").bit_xor(c(1)))),
    ("top.data[7:4]", lambda s: s("top.data")._slice4(7, 4)),
    ("top.data[0]", lambda s: s("top.data")._slice4(0, 0)),
    # Width 1 is not trusted (closed-format readers report it for wider values).
    ("top.clk[3]", lambda s: s("top.clk")._slice4(3, 3)),
    ("$signed(top.data)", lambda s: s("top.data").signed()),
    ("$isx(top.nib)", lambda s: s("top.nib").is_x()),
    ("$isz(top.nib)", lambda s: s("top.nib").is_z()),
    ("$isunknown(top.nib)", lambda s: s("top.nib").is_x().or_(s("top.nib").is_z())),
    ("top.data@-1", lambda s: s("top.data").rel_eval(-1)),
    ("top.data@+2", lambda s: s("top.data").rel_eval(2)),
    ("$past(top.data)", lambda s: s("top.data").rel_eval(-1)),
    ("$past(top.data, 3)", lambda s: s("top.data").rel_eval(-3)),
    ("$rose(top.clk)", lambda s: s("top.clk")._slice4(0, 0)._case_eq(c(1)).and_(
        s("top.clk")._slice4(0, 0).rel_eval(-1)._case_neq(c(1)))),
    ("$changed(top.data)", lambda s: s("top.data")._case_neq(s("top.data").rel_eval(-1))),
    ("$stable(top.data)", lambda s: s("top.data")._case_eq(s("top.data").rel_eval(-1))),
    ("top.temp == 25.75", lambda s: s("top.temp")._eq4(PyExpr.const_float(25.75))),
    ("top.temp == -1.5", lambda s: s("top.temp")._eq4(PyExpr.const_float(-1.5))),
    ("-top.data", lambda s: c(0).sub(s("top.data"))),
    ('top.data == "63"', lambda s: s("top.data")._eq4(PyExpr.const_str("63"))),
    # C precedence: == binds tighter than &, && tighter than ||, + tighter than <.
    ("top.data & 1 == 1", lambda s: s("top.data").bit_and(c(1)._eq4(c(1)))),
    ("top.clk || top.valid && top.ready",
     lambda s: s("top.clk")._or4(s("top.valid")._and4(s("top.ready")))),
    ("(top.clk || top.valid) && top.ready",
     lambda s: s("top.clk")._or4(s("top.valid"))._and4(s("top.ready"))),
    ("top.data + 1 < 64", lambda s: s("top.data").add(c(1))._lt4(c(64))),
    ("top.data - 1 - 1", lambda s: s("top.data").sub(c(1)).sub(c(1))),
]


@pytest.mark.parametrize("text, build", EQUIVALENT, ids=[t for t, _ in EQUIVALENT])
def test_compiles_to_the_engine_tree(trace, text, build):
    expected = build(lambda name: sig(trace, name))
    assert values(trace, wavesift.expr(trace, text)) == values(trace, expected)


@pytest.mark.parametrize("text, hits", [
    ("valid && ready", [2, 3]),
    ("top.cpu.valid", []),
    ("data == 8'h3f", [1, 2]),
    ("$rose(clk)", [1, 3]),
    # Before index 0 the value is unknown: a value there has changed, a 0 there has fallen.
    ("$fell(clk)", [0, 2, 4]),
    ("$changed(data)", [0, 1, 3, 4]),
    ("$stable(data)", [2]),
    ("$past(data) == 0", [1]),
    ("data@-1 == 0", [1]),
    ("data@1 == 255", [2]),
    ("$isunknown(nib)", [0, 1, 3, 4]),
    ("$isz(nib)", [3, 4]),
    ("$isx(nib)", [0, 1]),
    ("nib == 10", [2]),
    ("temp > 20", [3, 4]),
    ("cpu.count[1:0] == 2'b11", [1, 2, 3]),
])
def test_searches(trace, text, hits):
    assert wavesift.find(trace, text, scope="top") == hits
    assert wavesift.count(trace, text, scope="top") == len(hits)
    assert wavesift.find_times(trace, text, scope="top") == [5 * i for i in hits]


@pytest.mark.parametrize("text, value", [
    ("65'h1 == 1", 1),
    ("18446744073709551616 > 18446744073709551615", 1),
    ("'h1_0000_0000_0000_0000 == 18446744073709551616", 1),
    ("4'b1x0z === 4'b1x0z", 1),
    ("4'b1x0z == 4'b1x0z", None),
    ("top.clk === 1", 1),
])
def test_wide_and_four_state_literals(trace, text, value):
    # Once refused: constants wider than 64 bits or with X and Z digits, and ===.
    assert trace.eval_expr(wavesift.expr(trace, text), 1) == value


def test_names_resolve_from_the_scope(trace):
    assert wavesift.find(trace, "count == 3", scope="top.cpu") == [1, 2, 3]
    # A full name works from any scope; a short name may be the tail of one signal.
    assert wavesift.find(trace, "top.data == 1", scope="top.cpu") == [4]
    assert wavesift.find(trace, "count == 1") == [4]
    assert wavesift.find(trace, "cpu.valid", scope="top") == []
    # Text and PyExpr conditions are interchangeable.
    assert wavesift.find(trace, wavesift.expr(trace, "clk")) == wavesift.find(trace, "clk")


@pytest.mark.parametrize("text, scope, reason, column", [
    ("top.valid &&", "", "expected a signal name, a number or '(', found the end", 13),
    ("(top.clk", "", "expected ')' to close the '(' at column 1", 9),
    ("top.clk top.valid", "", "unexpected 'top.valid'", 9),
    ("", "", "empty expression", 1),
    ("top.clk = 1", "", "'=' is not supported", 9),
    ("~top.clk", "", "'~' is not supported", 1),
    ("top.data * 2", "", "'*' is not supported", 10),
    ("top.clk # 1", "", "unexpected character '#'", 9),
    ("8'h1ff", "", "value 511 does not fit in 8 bits", 1),
    ("4'b102", "", "digit '2' is not valid in base 2", 6),
    ("'q1", "", "expected a base (b, o, d or h)", 2),
    ("8'h", "", "expected digits after the base", 4),
    ("0'b1", "", "a literal's size must be at least 1", 1),
    ('"abc', "", "unterminated string", 1),
    ("top.data[3:7]", "", "part select [3:7] has its high bit below its low bit", 9),
    ("top.data[8]", "", "bit 8 is outside top.data, which is 8 bits wide", 9),
    ("top.data[top.clk]", "", "expected a bit number (an integer literal)", 10),
    ("top.data@", "", "expected a step count after '@'", 10),
    ("$rse(clk)", "top", "unknown function $rse", 1),
    ("$past(data, 0)", "top", "the step count of $past must be an integer literal", 13),
    ("top.data@-4611686018427387905", "", "step count is larger than 4611686018427387904", 11),
    ("$past(data, clk)", "top", "the step count of $past must be an integer literal", 13),
    ("$rose(clk, data)", "top", "$rose takes 1 argument, got 2", 1),
    ("top.vald && top.ready", "", "unknown signal 'top.vald'", 1),
    ("clk && valid", "", "ambiguous signal name 'valid'", 8),
    ("clk && nothing", "top", "unknown signal 'nothing' in scope 'top'", 8),
    ("top.", "", "expected a name part after '.'", 5),
])
def test_errors_name_position_and_reason(trace, text, scope, reason, column):
    with pytest.raises(ValueError) as info:
        wavesift.expr(trace, text, scope=scope)
    error = info.value
    assert isinstance(error, ExpressionError)
    assert error.reason.startswith(reason) and error.column == column
    first, shown, caret = str(error).split("\n")
    assert first.startswith(f"{reason}") and f"at column {column}" in first
    assert shown == "  " + text and caret == "  " + " " * (column - 1) + "^"


@pytest.mark.parametrize("text, scope, suggestion", [
    ("top.vald", "", "did you mean top.valid or top.cpu.valid?"),
    ("dat == 1", "top", "did you mean top.data?"),
    ("cpu.cont", "", "did you mean top.cpu.count?"),
    ("$rse(clk)", "top", "did you mean $rose?"),
    ("clk && valid", "", "it matches top.valid, top.cpu.valid"),
])
def test_errors_suggest_close_names(trace, text, scope, suggestion):
    with pytest.raises(ValueError, match=re.escape(suggestion)):
        wavesift.expr(trace, text, scope=scope)


def test_range_in_signal_name_may_be_left_out():
    # Some writers (FST from vcd2fst) keep a vector's range in its name, and the engine's
    # reader keeps it there (wavesift.load leaves it out).
    fst = PyTrace.from_fst(str(EXAMPLES / "cpu.fst"))
    assert "cpu.pc [15:0]" in fst.signal_names()
    assert wavesift.find(fst, "pc[3:0] == 4'h8") == wavesift.find(
        wavesift.load(EXAMPLES / "cpu.vcd"), "pc[3:0] == 4'h8")


def test_depth_is_bounded_but_long_chains_are_not(trace):
    for deep in ("(" * 500 + "top.clk" + ")" * 500, "!" * 5000 + "top.clk",
                 " - ".join(["top.data"] * 400)):
        with pytest.raises(ValueError, match="nests more than"):
            wavesift.expr(trace, deep)
    # A long conjunction becomes a balanced tree, so its length is not limited.
    chain = " && ".join(["top.valid"] * 3000)
    assert wavesift.find(trace, chain) == wavesift.find(trace, "top.valid")


def test_non_string_expression_is_a_type_error(trace):
    with pytest.raises(TypeError):
        wavesift.expr(trace, 42)


ALPHABET = st.sampled_from(list("abct.p_0123456789'bhdoxzsSHBD \"\\$()[]:,@!&|^=<>+-~*?#") +
                           ["top.data", "top.clk", "valid", "$rose(", "$past(", "$isz(",
                            "8'h", "&&", "||", "==", "===", "@-1", "1.5e3", "'x", "'1",
                            "4'b1x0z", "'h1_0000_0000_0000_0000", "\\top.data ", "[3]", "."])


@settings(max_examples=600, deadline=None)
@given(st.one_of(st.text(max_size=40), st.lists(ALPHABET, max_size=20).map("".join)))
def test_random_text_compiles_or_raises_value_error(text):
    trace = PyTrace.from_vcd_string(VCD)
    try:
        compiled = wavesift.expr(trace, text, scope="top")
    except ExpressionError as error:
        assert error.column >= 1 and error.reason
        return
    assert isinstance(compiled, PyExpr)
    trace.parallel_count(compiled)
