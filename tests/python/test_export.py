"""`to_numpy`: a signal's changes as NumPy arrays."""

from pathlib import Path

import pytest

from wavesift import PyTrace, load
from wavesift.values import state

np = pytest.importorskip("numpy")
from wavesift.export import to_numpy  # noqa: E402

ROOT = Path(__file__).resolve().parents[2]

MIXED = """$scope module t $end
$var wire 4 ! v $end
$var real 64 # r $end
$var wire 1 % late $end
$var wire 72 & wide $end
$upscope $end
$enddefinitions $end
#0
bxx01 !
r0.5 #
b1 &
#10
b0011 !
#20
bzzzz !
r-2.25 #
1%
#30
b1111 !
b111111111111111111111111111111111111111111111111111111111111111111111111 &
"""


@pytest.fixture
def mixed():
    return PyTrace.from_vcd_string(MIXED)


def test_four_state_vector(mixed):
    a = to_numpy(mixed, "t.v")
    assert a.indices.dtype == np.uint64 and a.times.dtype == np.uint64
    assert a.values.dtype == np.uint64 and a.known.dtype == bool and a.z.dtype == bool
    assert a.indices.tolist() == [0, 1, 2, 3]
    assert a.times.tolist() == [0, 10, 20, 30]
    assert a.values.tolist() == [0, 3, 0, 15]
    assert a.known.tolist() == [False, True, False, True]    # X at 0, Z at 20
    assert a.z.tolist() == [False, False, True, False]
    assert a.x.tolist() == [True, False, False, False]


def test_real_signal(mixed):
    a = to_numpy(mixed, "t.r")
    assert a.values.dtype == np.float64
    assert a.indices.tolist() == [0, 2] and a.values.tolist() == [0.5, -2.25]
    assert a.known.all()


def test_signal_without_a_value_at_first_starts_unknown(mixed):
    a = to_numpy(mixed, "t.late")
    assert a.indices.tolist() == [0, 2]
    assert a.known.tolist() == [False, True] and a.values.tolist() == [0, 1]
    assert a.x.tolist() == [True, False]        # no value counts as X


def test_wide_vector_keeps_every_bit():
    # Past 64 bits the values are Python ints in an object array, not their low 64 bits.
    a = to_numpy(load_text(MIXED), "t.wide")
    assert a.values.dtype == object and a.values.tolist() == [1, 2**72 - 1]


def test_matches_the_trace_at_every_index():
    trace = load(Path(ROOT, "examples", "cpu.vcd"))
    for name in ["cpu.pc", "cpu.data", "cpu.bus.addr", "cpu.alu.temp", "cpu.clk"]:
        a = to_numpy(trace, name)
        assert np.all(np.diff(a.indices.astype(np.int64)) > 0)
        # The value in force at index i is that of the last change at or before i.
        width = trace.signal_width(name)
        for i in range(trace.max_index() + 1):
            k = int(np.searchsorted(a.indices, i, side="right")) - 1
            expected = trace.value(name, i)
            kind = state(expected, width)
            assert (a.known[k], a.x[k], a.z[k]) == \
                (kind == "value", kind == "x", kind == "z"), (name, i)
            if kind == "value":
                assert a.values[k] == expected, (name, i)


def test_unknown_name_is_a_key_error(mixed):
    with pytest.raises(KeyError, match="nope"):
        to_numpy(mixed, "t.nope")


def test_short_and_range_less_names():
    fst = load(Path(ROOT, "examples", "cpu.fst"))
    vcd = load(Path(ROOT, "examples", "cpu.vcd"))
    a, b = to_numpy(fst, "cpu.pc"), to_numpy(vcd, "pc")
    assert a.indices.tolist() == b.indices.tolist() and a.values.tolist() == b.values.tolist()


def load_text(text):
    from wavesift import Trace

    return Trace(PyTrace._from_vcd_string_faithful(text))


def test_text_values_are_objects():
    trace = load_text("$scope module t $end\n$var string 0 ! state $end\n$upscope $end\n"
                      "$enddefinitions $end\n#0\nsIDLE !\n#20\n#30\nsBUSY !\n")
    a = to_numpy(trace, "t.state")
    assert a.values.dtype == object
    assert a.values.tolist() == ["IDLE", "BUSY"]
    assert a.indices.tolist() == [0, 2] and a.times.tolist() == [0, 30]
    assert a.known.all()
