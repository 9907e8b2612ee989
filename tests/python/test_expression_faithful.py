"""The expression language on faithful traces: exact wide values, X and Z by the IEEE 1800
rules, strings, escaped names and generate paths; checked against hand-computed answers and,
for random expressions, against a direct Python evaluator of the same rules."""

import pathlib

import pytest
from hypothesis import given, settings, strategies as st

import wavesift
from wavesift import ExpressionError, PyTrace
from wavesift.expression import signals_read
from wavesift.expression.names import SignalNames, faithful_form

EXAMPLES = pathlib.Path(__file__).resolve().parents[2] / "examples"

# examples/dut.vcd, as a faithful reading gives it:
# Index:          0         1          2         3          4          5
# clk             0         1          0         1          0          1
# wide            1         2^95+1     2^95+1    2^64       2^64       0
# bus             xxxxxxxx  xxxx1111   zzzzzzzz  00001111   00001111   1111000x
# state           idle      run        run       wait       run        idle
# \cfg.mode       0         0          1         1          1          0
# temp            1.5       1.5        1.5       25.75      25.75      25.75
# mem             0011      0011       0011      0011       01x1       01x1
# mem[3]          1010      1010       0101      0101       0101       0101
# gen_reg[1].r    000       101        101       101        101        101
# \top.inst .q    0         0          0         0          0          1


@pytest.fixture(scope="module")
def dut():
    return wavesift.load(EXAMPLES / "dut.vcd")


CASES = [
    # Wide values compare and select exactly, above bit 63 too.
    ("wide == 1", [0]),
    ("wide != 0", [0, 1, 2, 3, 4]),
    ("wide < 1", [5]),
    ("wide[95]", [1, 2]),
    ("wide[64]", [3, 4]),
    ("wide[95:64] == 32'h8000_0000", [1, 2]),
    ("wide > 64'hFFFF_FFFF_FFFF_FFFF", [1, 2, 3, 4]),
    ("wide === 96'h8000_0000_0000_0000_0000_0001", [1, 2]),
    ("wide == 'h1_0000_0000_0000_0000", [3, 4]),
    ("wide[63:0] + 1 == 2", [0, 1, 2]),
    # == and != are unknown, so false, with an X or Z bit; ! of unknown stays unknown.
    ("bus == 8'h0F", [3, 4]),
    ("bus != 8'h0F", []),
    ("!(bus == 8'h0F)", []),
    ("bus >= 8'h0F", [3, 4]),
    ("bus + 1 == 16", [3, 4]),
    ("bus[3:0] == 4'hF", [1, 3, 4]),
    ("mem == 4'b01x1", []),
    ("mem[1:0] == 2'b11", [0, 1, 2, 3]),
    ("'1 == mem[1:0]", [0, 1, 2, 3]),
    ("bus == 'x", []),
    # === and !== compare digits, X and Z included.
    ("bus !== 8'h0F", [0, 1, 2, 5]),
    ("bus === 8'bzzzz_zzzz", [2]),
    ("bus === 'z", [2]),
    ("bus === 'x", [0]),
    ("bus === 8'b1111_000x", [5]),
    ("bus[7:4] === 4'bx", [0, 1]),
    ("bus[0] === 1'bx", [0, 5]),
    ("mem === 4'b01x1", [4, 5]),
    ("mem[2:1] === 2'b1x", [4, 5]),
    # && and || are three-valued: unknown || 1 is 1, unknown && 0 is 0.
    ("bus == 15 || clk", [1, 3, 4, 5]),
    ("bus == 15 && !clk", [4]),
    ("!(bus == 15 && clk)", [0, 2, 4]),
    ("!(bus == 15 || clk)", []),
    ("$isunknown(bus)", [0, 1, 2, 5]),
    ("$isx(bus)", [0, 1, 5]),
    ("$isz(bus)", [2]),
    # Edges look at bit 0; before index 0 the value is unknown.
    ("$rose(clk)", [1, 3, 5]),
    ("$fell(clk)", [0, 2, 4]),
    ("$rose(bus)", [1, 3]),
    ("$fell(mem[3])", [0]),
    ("$changed(bus)", [0, 1, 2, 3, 5]),
    ("$stable(bus)", [4]),
    ("$stable(bus[7:4])", [1, 4]),
    ("bus !== bus@-1", [0, 1, 2, 3, 5]),
    ("bus@-1 === 'z", [3]),
    # Strings compare with text values; a number never equals a string.
    ('state == "run"', [1, 2, 4]),
    ('state != "idle"', [1, 2, 3, 4]),
    ('state > "r"', [1, 2, 3, 4]),
    ("state == 0", []),
    ("$changed(state)", [0, 1, 3, 4, 5]),
    ('$past(state) == "run"', [2, 3, 5]),
    # Reals compare exactly with integers.
    ("temp > 25", [3, 4, 5]),
    ("temp == 25", []),
    ("temp == 1.5", [0, 1, 2]),
    # Escaped names run to white space; generate paths and bit-selected names.
    ("\\cfg.mode ", [2, 3, 4]),
    ("dut.\\cfg.mode  && clk", [3]),
    ("\\top.inst .q", [5]),
    ("q || gen_reg[1].r == 0", [0, 5]),
    ("dut.gen_reg[1].r[2]", [1, 2, 3, 4, 5]),
    ("mem[3] == 4'b1010", [0, 1]),
    ("mem[2]", [4, 5]),
    ("mem[3][3:2] == 2'b10", [0, 1]),
    ("mem[3][0]", [2, 3, 4, 5]),
    ("mem[3:3]", []),
]


@pytest.mark.parametrize("text, hits", CASES, ids=[t for t, _ in CASES])
def test_expression_cases(dut, text, hits):
    assert wavesift.find(dut, text, scope="dut") == hits
    assert wavesift.count(dut, text, scope="dut") == len(hits)


@pytest.mark.parametrize("text, reason, column", [
    ("wide + 1", "dut.wide is 96 bits wide, but + works on 64-bit numbers", 1),
    ("clk - wide[95:0]", "this operand is 96 bits wide, but - works on 64-bit numbers", 7),
    ("'h1_0000_0000_0000_0000 ^ 1", "this operand is 65 bits wide, but ^ works on 64", 1),
    ("$signed(wide)", "dut.wide is 96 bits wide, but $signed works on 64-bit numbers", 9),
    ("'1", "'1 has no width here: it takes the width of the other side of a comparison", 1),
    ("bus + 1 == 'x", "'x has no width here", 12),
    ("'bx == bus", "a literal with X or Z digits needs a size", 1),
    ("bus === 2'b1x0", "value 1x0 does not fit in 2 bits", 9),
    ("bus == 8'd1x", "an X or Z digit of a decimal literal must be its only digit", 12),
    ("bus == 65537'h1", "a literal's size must be at most 65536", 8),
    ("mem[3][4]", "bit 4 is outside dut.mem[3], which is 4 bits wide", 7),
    ("mem[7]", "bit 7 is outside dut.mem, which is 4 bits wide", 4),
    ("bus[7:4][4]", "bit 4 is outside the selected bits, which is 4 bits wide", 9),
    ("bus@-1[8]", "bit 8 is outside the selected bits, which is 8 bits wide", 7),
    ("mode", "unknown signal 'mode' in scope 'dut'", 1),
    ("inst.q", "unknown signal 'inst.q' in scope 'dut'", 1),
    ("clk && \\cfg.mode&&clk", "unknown signal '\\cfg.mode&&clk'", 8),
])
def test_errors(dut, text, reason, column):
    with pytest.raises(ExpressionError) as info:
        wavesift.expr(dut, text, scope="dut")
    assert info.value.reason.startswith(reason)
    assert info.value.column == column
    assert str(info.value).split("\n")[2] == "  " + " " * (column - 1) + "^"


def test_literals_of_any_width_and_with_unknown_bits(dut):
    one = wavesift.expr(dut, "'h8000_0000_0000_0000_0000_0001 == wide", scope="dut")
    assert dut.find(one) == [1, 2]
    assert dut.eval_expr(wavesift.expr(dut, "4'b1x0z === 4'b1x0z"), 0) == 1
    assert dut.eval_expr(wavesift.expr(dut, "4'b1x0z === 4'b1x01"), 0) == 0
    assert dut.eval_expr(wavesift.expr(dut, "4'b1x0z == 4'b1x0z"), 0) is None
    # X and Z digits extend a literal to its size, and 0 digits do not change its value.
    for same in ["8'hx === 8'bxxxx_xxxx", "8'hz === 8'bz", "8'h?z === 8'bz", "12'o7x === 12'b111xxx",
                 "8'dz === 8'bz", "3'hx === 3'bxxx", "8'h0f === 4'hf", "96'h1 === 1"]:
        assert dut.eval_expr(wavesift.expr(dut, same), 0) == 1, same


def test_names_keep_escapes_and_generate_paths(dut):
    assert signals_read(dut, "\\cfg.mode  && mem[3][1] || mem[2] || gen_reg[1].r[2] || "
                             "\\top.inst .q", scope="dut") == [
        "dut.\\cfg.mode", "dut.mem[3]", "dut.mem", "dut.gen_reg[1].r", "dut.\\top.inst.q"]
    # A leading backslash also escapes a whole name, as it always did.
    assert wavesift.find(dut, "\\dut.clk") == wavesift.find(dut, "dut.clk")


class EngineStyleNames:
    """Names as a reader that keeps ranges in them gives them, with no values."""

    def __init__(self, names):
        self.names = names

    def signal_names(self):
        return self.names

    def scopes(self):
        return sorted({n.rsplit(".", 1)[0] for n in self.names})

    def signal_id(self, name):
        return self.names.index(name) if name in self.names else None

    def signal_width(self, name):
        return 4


@pytest.mark.parametrize("full, faithful", [
    ("top.pc [15:0]", "top.pc"),
    ("top.pc[15:0]", "top.pc"),
    ("top.mem [2]", "top.mem[2]"),
    ("top.mem[3] [3:0]", "top.mem[3]"),
    ("top.gen[1].r", "top.gen[1].r"),
    ("top.\\odd[3:0]", "top.\\odd[3:0]"),
    ("top.\\odd [3:0]", "top.\\odd"),
    ("tb.\\cfg.mode\\[1:0]", "tb.\\cfg.mode\\"),
    ("top.with space", "top.with space"),
])
def test_faithful_form_of_engine_names(full, faithful):
    assert faithful_form(full) == faithful


def test_short_names_resolve_alike_in_both_naming_forms():
    engine = SignalNames(EngineStyleNames(["top.pc [15:0]", "top.mem [2]", "top.mem[3] [3:0]",
                                           "top.mem [7:0]"]), "")
    faithful = SignalNames(EngineStyleNames(["top.pc", "top.mem[2]", "top.mem[3]",
                                             "top.mem"]), "")
    for written, engine_name, faithful_name in [
            ("pc", "top.pc [15:0]", "top.pc"), ("mem[2]", "top.mem [2]", "top.mem[2]"),
            ("mem[3]", "top.mem[3] [3:0]", "top.mem[3]"), ("mem", "top.mem [7:0]", "top.mem")]:
        assert engine.resolve(written) == engine_name
        assert faithful.resolve(written) == faithful_name


def test_the_same_design_searches_alike_from_vcd_and_fst():
    fst = PyTrace.from_fst(str(EXAMPLES / "cpu.fst"))
    vcd = PyTrace._from_vcd_faithful(str(EXAMPLES / "cpu.vcd"))
    for text in ["pc[3:0] == 4'h8", "$rose(clk) && valid && ready", "alu.acc[7] && alu.carry",
                 "bus.addr === 'z", "$changed(data)"]:
        assert wavesift.find(fst, text) == wavesift.find(vcd, text), text


SIMULATIONS = pathlib.Path(__file__).resolve().parents[1] / "data" / "sim"

# Searches on each simulator's run, with names as that simulator writes them (Icarus escapes
# memory words, `\mem[3]`; Verilator drops the escape of `\cfg.mode`, which a leading
# backslash then still finds; GHDL writes VHDL's `\cfg.mode\` and `gen_reg(1)`). Expected
# indices are read off the VCD's values, which the simulators' own prints confirm
# (test_sim_cross_format.py); the run's FST and vcd2fst files must answer alike.
SIMULATION_CASES = [
    ("iverilog", "$rose(clk)", [2, 6, 9, 11]),
    ("iverilog", "bus === 'z", [0, 8, 9, 10, 11, 12, 13]),
    ("iverilog", "bus[1:0] == 2'b01", [3]),
    ("iverilog", "cnt96[95:64] == 32'hA5A5_0F10", [9, 10, 11, 12, 13]),
    ("iverilog", "cnt96 > 96'hA5A5_0F0F_FFFF_FFFF_FFFF_FFFE", [6, 7, 8, 9, 10, 11, 12, 13]),
    ("iverilog", "\\cfg.mode  == 2 && gen_reg[1].r == 14", [2, 3, 4, 5]),
    ("iverilog", "\\mem[3]  == 8'hFF", [4, 5, 6, 7, 8, 9, 10, 11, 12, 13]),
    ("iverilog", "$changed(q)", [0, 2, 6, 9, 11]),
    ("iverilog", "q === 'x || sx === 1'bz", [0, 1, 8, 9, 10, 11, 12, 13]),
    ("verilator", "$rose(clk)", [4, 9, 14, 16]),
    ("verilator", "\\cfg.mode  == 2 && gen_reg[1].r == 14", [4, 5, 6, 7, 8]),
    ("verilator", "\\mem[3]  == 8'hFF && mem[3] == 255", list(range(7, 19))),
    ("verilator", "cnt96[95:64] == 32'hA5A5_0F10", [14, 15, 16, 17, 18]),
    ("ghdl", "bus8 === 'z", [0, 1, 12, 13, 14, 15, 16, 17, 18, 19]),
    ("ghdl", "\\cfg.mode\\  == 2 && gen_reg(1).r == 14", [4, 5, 6, 7, 8]),
    ("ghdl", "$changed(q) && q !== 'x", [4, 9, 14, 16, 19]),
]


@pytest.mark.parametrize("simulator, text, hits", SIMULATION_CASES,
                         ids=[f"{s}: {t}" for s, t, _ in SIMULATION_CASES])
def test_each_file_of_a_simulation_answers_alike(simulator, text, hits):
    for suffix in ("vcd", "fst", "vcd2fst.fst"):
        trace = wavesift.load(SIMULATIONS / f"probe.{simulator}.{suffix}")
        names = trace.signal_names()
        # GHDL's FST has no scope for the top entity.
        scope = next(s for s in ("TOP.tb", "tb", "") if f"{s}.clk".lstrip(".") in names)
        assert wavesift.find(trace, text, scope=scope) == hits, suffix


class OnlyTheSearchMethods:
    """A trace wrapper with just what the searches use, as `wavesift.Trace` may offer."""

    def __init__(self, trace):
        self._trace = trace

    def signal_names(self):
        return self._trace.signal_names()

    def scopes(self):
        return self._trace.scopes()

    def signal_id(self, name):
        return self._trace.signal_id(name)

    def signal_width(self, name):
        return self._trace.signal_width(name)

    def parallel_find(self, expr):
        return self._trace.parallel_find(expr)

    def parallel_count(self, expr):
        return self._trace.parallel_count(expr)

    def timestamp(self, index):
        return self._trace.timestamp(index)


def test_searches_accept_any_trace_with_the_methods_they_use(dut):
    wrapped = OnlyTheSearchMethods(dut)
    assert wavesift.find(wrapped, "bus == 15", scope="dut") == [3, 4]
    assert wavesift.count(wrapped, "mem[2]", scope="dut") == 2
    assert wavesift.find_times(wrapped, "$rose(clk)", scope="dut") == [5, 15, 25]


# --- A direct evaluator of the language's rules, for random expressions ----------------------
#
# A value is None (no value), a str of digits 0/1/x/z, most significant first (a vector), a
# Text, or a float. Logical results are the vectors "1" and "0", or None for unknown.

class Text(str):
    pass


def unknown(v):
    return v is None or (isinstance(v, str) and not isinstance(v, Text)
                         and ("x" in v or "z" in v))


def is_vector(v):
    return isinstance(v, str) and not isinstance(v, Text)


def number(v):
    """The engine's 64-bit view, for + - & | ^: the low 64 bits, a real cut toward zero."""
    if isinstance(v, float):
        return 0 if v < 0 else min(int(v), 2**64 - 1)
    if not is_vector(v) or unknown(v):
        return None
    return int(v, 2) & (2**64 - 1)


def truth(v):
    if is_vector(v):
        return True if "1" in v else (None if unknown(v) else False)
    if isinstance(v, Text):
        return v != ""
    if isinstance(v, float):
        return v != 0.0
    return None


def logic(t):
    return None if t is None else ("1" if t else "0")


def compare(a, b):
    """-1, 0, 1, or None when a and b have no order (text against non-text)."""
    if isinstance(a, Text) or isinstance(b, Text):
        if not (isinstance(a, Text) and isinstance(b, Text)):
            return None
        x, y = a.encode(), b.encode()
    else:
        x = int(a, 2) if is_vector(a) else a
        y = int(b, 2) if is_vector(b) else b
    return (x > y) - (x < y)


def eq4(a, b):
    if unknown(a) or unknown(b):
        return None
    if isinstance(a, Text) != isinstance(b, Text):
        return "0"
    return logic(compare(a, b) == 0)


def case_eq(a, b):
    if a is None or b is None:
        return logic(a is None and b is None)
    if is_vector(a) and is_vector(b):
        width = max(len(a), len(b))
        return logic(a.zfill(width) == b.zfill(width))
    if unknown(a) or unknown(b) or isinstance(a, Text) != isinstance(b, Text):
        return "0"
    return logic(compare(a, b) == 0)


def relation(test):
    def apply(a, b):
        if unknown(a) or unknown(b):
            return None
        order = compare(a, b)
        return None if order is None else logic(test(order))
    return apply


def slice4(v, high, low):
    if not is_vector(v):
        return None
    bits = v[::-1]  # bit 0 first
    return "".join(bits[k] if k < len(bits) else "0" for k in range(high, low - 1, -1))


def word(op):
    def apply(a, b):
        x, y = number(a), number(b)
        return None if x is None or y is None else format(op(x, y) % 2**64, "064b")
    return apply


def and4(a, b):
    x, y = truth(a), truth(b)
    return "0" if x is False or y is False else logic(True) if x and y else None


def or4(a, b):
    x, y = truth(a), truth(b)
    return "1" if x is True or y is True else logic(False) if x is False and y is False else None


BINARY = {
    "==": eq4, "!=": lambda a, b: logic(None if eq4(a, b) is None else eq4(a, b) == "0"),
    "===": case_eq, "!==": lambda a, b: logic(case_eq(a, b) == "0"),
    "<": relation(lambda o: o < 0), "<=": relation(lambda o: o <= 0),
    ">": relation(lambda o: o > 0), ">=": relation(lambda o: o >= 0),
    "&&": and4, "||": or4,
    "+": word(lambda x, y: x + y), "-": word(lambda x, y: x - y),
    "&": word(lambda x, y: x & y), "|": word(lambda x, y: x | y), "^": word(lambda x, y: x ^ y),
}
WORD_OPS = ("+", "-", "&", "|", "^")


def edge(now_digit):
    def apply(column, i):
        bit = slice4(column(i), 0, 0)
        before = slice4(column(i - 1), 0, 0) if i > 0 else None
        return logic(bit == now_digit and before != now_digit)
    return apply


# Signals of the random traces: name -> (kind, width).
SIGNALS = {"a": ("vector", 4), "b": ("vector", 8), "w": ("vector", 70), "c": ("vector", 1),
           "s": ("text", 0), "t": ("real", 64)}
CODES = dict(zip(SIGNALS, "!#$%&'"))


@st.composite
def trace_model(draw):
    """Values per step for each signal; None before a signal's first value."""
    steps = draw(st.integers(1, 6))
    columns = {}
    for name, (kind, width) in SIGNALS.items():
        if kind == "vector":
            value = st.one_of(st.text("01", min_size=width, max_size=width),
                              st.text("01xz", min_size=width, max_size=width),
                              st.sampled_from(["x" * width, "z" * width]))
        elif kind == "text":
            value = st.sampled_from(["run", "idle", "r"]).map(Text)
        else:
            value = st.sampled_from([0.0, 1.5, 2.0, 7.0, 1e20])
        column = draw(st.lists(value, min_size=steps, max_size=steps))
        if draw(st.booleans()) and steps > 1:
            column[0] = None  # no value until the second step
        columns[name] = column
    return steps, columns


def vcd_text(steps, columns):
    lines = ["$scope module top $end"]
    for name, (kind, width) in SIGNALS.items():
        var = {"vector": "wire", "text": "string", "real": "real"}[kind]
        lines.append(f"$var {var} {max(width, 1)} {CODES[name]} {name} $end")
    lines += ["$upscope $end", "$enddefinitions $end"]
    for i in range(steps):
        lines.append(f"#{i}")
        for name, (kind, _) in SIGNALS.items():
            v = columns[name][i]
            if v is None:
                continue
            prefix = {"vector": "b", "text": "s", "real": "r"}[kind]
            lines.append(f"{prefix}{repr(v) if kind == 'real' else v} {CODES[name]}")
    return "\n".join(lines) + "\n"


def literal_of(width):
    """A sized literal: (its text, its value)."""
    return st.text("01xz" if width < 70 else "01", min_size=width, max_size=width).map(
        lambda d: (f"{width}'b{d}", d))


@st.composite
def expression(draw, depth=3):
    """(text, evaluate(columns, i), width known to the compiler or None)."""
    choice = draw(st.integers(0, 9 if depth > 0 else 2))
    if choice == 0:
        name = draw(st.sampled_from(list(SIGNALS)))
        width = SIGNALS[name][1]
        return name, lambda cols, i: cols[name][i], width or None
    if choice == 1:
        width = draw(st.sampled_from([1, 3, 8, 70]))
        text, digits = draw(literal_of(width))
        return text, lambda cols, i: digits, width
    if choice == 2:
        text, value = draw(st.sampled_from([('"run"', Text("run")), ("1.5", 1.5), ("7", "111")]))
        return text, lambda cols, i: value, 3 if text == "7" else None
    x, fx, wx = draw(expression(depth - 1))
    if choice == 3:
        op = draw(st.sampled_from(list(BINARY)))
        y, fy, wy = draw(expression(depth - 1))
        if op in WORD_OPS and ((wx or 0) > 64 or (wy or 0) > 64):
            op = "=="
        return f"({x} {op} {y})", lambda cols, i: BINARY[op](fx(cols, i), fy(cols, i)), None
    if choice == 4:
        low = draw(st.integers(0, 75))
        high = draw(st.integers(low, low + 70))
        if wx is not None and wx > 1:
            high = min(high, wx - 1)
            low = min(low, high)
        return (f"({x})[{high}:{low}]", lambda cols, i: slice4(fx(cols, i), high, low),
                high - low + 1)
    if choice == 5:
        return f"!({x})", lambda cols, i: logic(None if truth(fx(cols, i)) is None
                                                else not truth(fx(cols, i))), None
    if choice == 6:
        steps = draw(st.integers(-2, 2))
        return (f"({x})@{steps:+d}",
                lambda cols, i: fx(cols, i + steps) if 0 <= i + steps < len(cols["a"]) else None,
                wx)
    if choice == 7:
        function = draw(st.sampled_from(["$rose", "$fell", "$changed", "$stable"]))

        def apply(cols, i):
            def column(j):
                return fx(cols, j)
            if function in ("$rose", "$fell"):
                return edge("1" if function == "$rose" else "0")(column, i)
            before = column(i - 1) if i > 0 else None
            same = case_eq(column(i), before) == "1"
            return logic(same == (function == "$stable"))
        return f"{function}({x})", apply, None
    if choice == 8:
        return (f"$isunknown({x})",
                lambda cols, i: logic(fx(cols, i) is None or (is_vector(fx(cols, i))
                                                              and unknown(fx(cols, i)))), None)
    fill = draw(st.sampled_from("01xz"))
    op = draw(st.sampled_from(["==", "===", "!==", "<"]))
    if wx is None:
        return x, fx, wx
    return (f"({x} {op} '{fill})", lambda cols, i: BINARY[op](fx(cols, i), fill * wx), None)


@settings(max_examples=400, deadline=None)
@given(trace_model(), expression())
def test_random_expressions_agree_with_the_reference(model, generated):
    steps, columns = model
    text, evaluate, _ = generated
    trace = PyTrace._from_vcd_string_faithful(vcd_text(steps, columns))
    expected = [i for i in range(steps) if truth(evaluate(columns, i)) is True]
    assert wavesift.find(trace, text, scope="top") == expected, text
