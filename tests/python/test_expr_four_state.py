"""The exact, four-state builders of PyExpr: every bit at full width, X and Z kept, and
three-valued results (1, 0, None for unknown)."""

import pytest

from wavesift import PyExpr, PyTrace

E = PyExpr

# v: x1z0, 6, 15, z    w: 6, x1z0, 15, 15    r: 2.5 throughout
VCD = ("$var wire 4 ! v $end\n$var wire 4 # w $end\n$var real 64 % r $end\n"
       "#0\nbx1z0 !\nb0110 #\nr2.5 %\n#1\nb0110 !\nbx1z0 #\n#2\nb1111 !\nb1111 #\n#3\nbz !\n")


@pytest.fixture(scope="module")
def trace():
    return PyTrace.from_vcd_string(VCD)


v, w, r, absent = E.signal(0), E.signal(1), E.signal(2), E.signal(99)
bits, wide, num = E._const_bits, E._const_wide, E.const_int

CASES = [
    # Equality: unknown with an X or Z bit; case equality compares the digits themselves.
    ("v == w", v._eq4(w), [None, None, 1, None]),
    ("v != 6", v._neq4(num(6)), [None, 0, 1, None]),
    ("v === w", v._case_eq(w), [0, 0, 1, 0]),
    ("v === x1z0", v._case_eq(bits("x1z0")), [1, 0, 0, 0]),
    ("v === 000z (zero-extended)", v._case_eq(bits("000z")), [0, 0, 0, 1]),
    ("v !== x1z0", v._case_neq(bits("x1z0")), [0, 1, 1, 1]),
    ("absent === absent", absent._case_eq(E.signal(98)), [1] * 4),
    ("absent == absent", absent._eq4(E.signal(98)), [None] * 4),
    # Relations, unsigned; a real compares as a number.
    ("v > 6", v._gt4(num(6)), [None, 0, 1, None]),
    ("v <= 15", v._lte4(num(15)), [None, 1, 1, None]),
    ("v >= r", v._gte4(r), [None, 1, 1, None]),
    ("v < r", v._lt4(r), [None, 0, 0, None]),
    # Slices: past the width reads 0; a four-state result is no number (None).
    ("v[1:0]", v._slice4(1, 0), [None, 2, 3, None]),
    ("v[2] === 1", v._slice4(2, 2)._case_eq(num(1)), [1, 1, 1, 0]),
    ("v[3]", v._slice4(3, 3), [None, 0, 1, 0]),
    ("v[100:64]", v._slice4(100, 64), [0] * 4),
    ("v[1:0] === 0z", v._slice4(1, 0)._case_eq(bits("0z")), [0, 0, 0, 1]),
    ("r[0:0]", r._slice4(0, 0), [None] * 4),
    # Three-valued logic: a 1 bit makes a value true, X or Z without a 1 unknown.
    ("!v", v._not4(), [0, 0, 0, None]),
    ("!absent", absent._not4(), [None] * 4),
    ("v[0] && w[0]", v._slice4(0, 0)._and4(w._slice4(0, 0)), [0, 0, 1, None]),
    ("v[0] || w[0]", v._slice4(0, 0)._or4(w._slice4(0, 0)), [0, 0, 1, 1]),
    ("absent && 0", absent._and4(num(0)), [0] * 4),
    ("absent || 1", absent._or4(num(1)), [1] * 4),
    # Text compares only with text, bytewise.
    ("text == text", E.const_str("ab")._eq4(E.const_str("ab")), [1] * 4),
    ("text == its number", E.const_str("12")._eq4(num(12)), [0] * 4),
    ("text > text", E.const_str("b")._gt4(E.const_str("ab")), [1] * 4),
    ("text > number", E.const_str("b")._gt4(num(1)), [None] * 4),
    # Wide constants, exact at any width.
    ("2**64 > 2**64-1", wide(2**64)._gt4(num(2**64 - 1)), [1] * 4),
    ("2**64 == 0: no lowest-word view", wide(2**64)._eq4(num(0)), [0] * 4),
    ("200 bits", wide(2**200 + 5)._eq4(bits("1" + "0" * 197 + "101")), [1] * 4),
    ("across words", wide(2**100 + 3 * 2**64 + 9)._slice4(127, 64), [2**36 + 3] * 4),
    ("bit 70", wide(2**70)._slice4(70, 70), [1] * 4),
    ("real 2**64 exactly", wide(2**64)._eq4(E.const_float(2.0**64)), [1] * 4),
    ("2**64-1 below real 2**64", num(2**64 - 1)._lt4(E.const_float(2.0**64)), [1] * 4),
    ("small wide is an int", wide(12345), [12345] * 4),
    ("binary digits", bits("101"), [5] * 4),
    ("four-state digits", bits("1X"), [None] * 4),
]


@pytest.mark.parametrize("expr, expected", [c[1:] for c in CASES], ids=[c[0] for c in CASES])
def test_cases(trace, expr, expected):
    got = [trace.eval_expr(expr, i) for i in range(4)]
    assert got == expected
    assert [type(x) for x in got] == [type(x) for x in expected]
    # Searches give exactly what evaluation at each index gives.
    hits = [i for i in range(4) if trace.eval_expr_bool(expr, i)]
    assert trace.find(expr) == hits == trace.parallel_find(expr)
    assert trace.parallel_count(expr) == len(hits)


def test_rose_composed_from_exact_builders():
    # A scalar x reads as absent; z as a four-state digit. Both count as "not 1" before.
    t = PyTrace.from_vcd_string("$var wire 1 ! s $end\n"
                                "#0\n0!\n#1\n1!\n#2\nx!\n#3\n1!\n#4\nz!\n#5\n1!\n#6\n1!\n")
    s = E.signal(0)
    one = E.const_int(1)
    rose = s._slice4(0, 0)._case_eq(one)._and4(s.rel_eval(-1)._slice4(0, 0)._case_eq(one)._not4())
    assert t.find(rose) == [1, 3, 5] == t.parallel_find(rose)


@pytest.mark.parametrize("call, exc, text", [
    (lambda: E._const_bits(""), ValueError,
     "argument 'digits': expected one or more of the digits 0, 1, x, z"),
    (lambda: E._const_bits("10a"), ValueError,
     "argument 'digits': expected one or more of the digits 0, 1, x, z"),
    (lambda: E._const_bits(5), TypeError,
     "argument 'digits': 'int' object is not an instance of 'str'"),
    (lambda: E._const_wide(-1), OverflowError, "can't convert negative int to unsigned"),
    (lambda: E._const_wide(-(2**70)), OverflowError, "can't convert negative int to unsigned"),
    (lambda: E._const_wide("1"), TypeError, None),
    (lambda: E.signal(0)._slice4(3, 5), ValueError, "PyExpr._slice4(): high 3 is below low 5"),
    (lambda: E.signal(0)._slice4(2**32 - 1, 0), ValueError, None),
    (lambda: E.signal(0)._slice4(2**32, 0), OverflowError,
     "out of range integral type conversion attempted"),
    (lambda: E.signal(0)._eq4(5), TypeError,
     "argument 'other': 'int' object is not an instance of 'PyExpr'"),
    (lambda: E.signal(0)._not4(1), TypeError, None),
])
def test_argument_errors(call, exc, text):
    with pytest.raises(exc) as info:
        call()
    if text is not None:
        assert str(info.value) == text


def test_keywords_and_privacy(trace):
    by_keyword = v._slice4(low=0, high=1)
    assert [trace.eval_expr(by_keyword, i) for i in range(4)] == [None, 2, 3, None]
    assert trace.eval_expr(E._const_wide(value=2**64)._gt4(other=num(1)), 0) == 1
    # The exact builders stay out of the public interface: 24 public methods, as before.
    assert len([n for n in vars(PyExpr) if not n.startswith("_")]) == 24
