"""Cycles: the clocked view as a Trace, clocked searches with windows and disable conditions,
property checks (semantics, errors) and latency measurement, on small hand-made traces."""

import time
from pathlib import Path

import pytest

import wavesift
from wavesift import PyTrace

ROOT = Path(__file__).resolve().parents[2]
CPU = ROOT / "examples" / "cpu.vcd"

# A register q updated at each rising edge of clk (at 5, 15, 25, ...), in the edge's own time
# step, as simulators dump nonblocking assignments; rst_n low for the first two edges.
REGISTER = """$timescale 1ns $end
$scope module top $end
$var wire 1 ! clk $end
$var wire 1 r rst_n $end
$var wire 4 q q [3:0] $end
$var wire 1 a a $end
$var wire 1 b b $end
$upscope $end
$enddefinitions $end
#0
0!
0r
b0 q
0a
0b
#5
1!
b1 q
1a
#10
0!
#15
1!
1r
b10 q
0a
1b
#20
0!
#25
1!
b11 q
1a
0b
#30
0!
#35
1!
b100 q
1b
#40
0!
#45
1!
0a
0b
"""


def trace(text=REGISTER):
    return wavesift.Trace(PyTrace._from_vcd_string_faithful(text))


# ---------------------------------------------------------------------------------------------
# The view


def test_cycles_hold_the_values_sampled_before_each_edge():
    base = trace()
    view = wavesift.cycles(base, "clk")
    assert isinstance(view, wavesift.Trace) and view.cycle_count == 5
    assert [view.timestamp(k) for k in range(5)] == [5, 15, 25, 35, 45]
    assert [view.value("top.q", k) for k in range(5)] == [0, 1, 2, 3, 4]
    assert [base.value("top.q", view.edge_index(k)) for k in range(5)] == [1, 2, 3, 4, 4]
    assert view.changes("top.a") == [(0, 0), (1, 1), (2, 0), (3, 1)]
    assert view.clock == "top.clk" and view.base is base
    assert repr(view) == "<wavesift.Cycles: posedge of top.clk, 5 cycles>"
    falling = wavesift.cycles(base, "top.clk", "negedge")
    assert [falling.timestamp(k) for k in range(4)] == [10, 20, 30, 40]
    assert [falling.value("top.q", k) for k in range(4)] == [1, 2, 3, 4]
    assert wavesift.cycles(base, "clk", "edge").cycle_count == 9


def test_a_clock_without_edges_has_no_cycles():
    view = wavesift.cycles(trace(), "rst_n", "negedge")
    assert view.cycle_count == 0 and view.max_index() == 0
    assert wavesift.find(view, "1") == [] and wavesift.count(trace(), "1", clock="b",
                                                              edge="negedge") == 2
    assert wavesift.find(trace(), "!a", clock="rst_n", edge="negedge") == []
    result = wavesift.check(view, "a")
    assert (result.cycles, result.failure_count, result.pending) == (0, 0, [])
    with pytest.raises(IndexError):
        view.edge_index(0)


def test_edge_index_when_the_reader_keeps_equal_times_apart():
    # The engine's own reader makes two indices of the two "#5" lines: the edge is the second.
    engine = PyTrace.from_vcd_string("$var wire 1 ! clk $end\n$var wire 1 d d $end\n"
                                     "#0\n0!\n0d\n#5\n1d\n#5\n1!\n#10\n0!\n#15\n1!\n")
    view = wavesift.cycles(engine, "clk")
    assert [view.edge_index(k) for k in range(2)] == engine._clock_edges("clk", "posedge")
    assert [view.edge_index(k) for k in range(2)] == [2, 4]


@pytest.mark.parametrize("clock, edge, message", [
    ("nope", "posedge", "clock: unknown signal 'nope'"),
    ("clk", "rising", "edge must be one of posedge, negedge, edge, not 'rising'"),
])
def test_view_errors(clock, edge, message):
    with pytest.raises(ValueError) as info:
        wavesift.cycles(trace(), clock, edge)
    assert str(info.value).startswith(message)


# ---------------------------------------------------------------------------------------------
# Clocked searches, windows, disable


def test_raw_edge_search_is_one_clock_early_and_clocked_search_is_not():
    cpu = wavesift.load(CPU)
    raw = wavesift.find_times(cpu, "$rose(clk) && valid && ready")
    clocked = wavesift.find_times(cpu, "valid && ready", clock="clk")
    assert raw[:3] == [45, 55, 85] and clocked[:3] == [55, 65, 95]
    cycles = wavesift.find(cpu, "valid && ready", clock="clk")
    view = wavesift.cycles(cpu, "clk")
    assert [view.timestamp(k) for k in cycles] == clocked
    assert wavesift.count(cpu, "valid && ready", clock="clk") == len(cycles)
    # At the edge of 45 ns, ready only rises: the handshake completes at the next edge.
    assert (view.value("cpu.valid", 4), view.value("cpu.ready", 4)) == (1, 0)


def test_the_guides_sampling_picture_is_drawn_by_the_package():
    svg = wavesift.plot(wavesift.load(CPU), ["clk", "valid", "ready", "data"], 9, window=5,
                        title="the 45 ns edge samples ready = 0; the 55 ns edge, 1")
    assert svg == (ROOT / "docs" / "sampling.svg").read_text()


@pytest.mark.parametrize("options, expected", [
    ({}, [0, 1, 2, 3, 4, 5, 6, 7, 8, 9]),
    ({"start": 15, "end": 35}, [3, 4, 5, 6, 7]),           # both ends included
    ({"start": "14ns", "end": "36 ns"}, [3, 4, 5, 6, 7]),  # units; no step at 14 or 36
    ({"start": "0.016 us"}, [4, 5, 6, 7, 8, 9]),
    ({"end": 4}, [0]),
    ({"start": 46}, []),
    ({"disable": "top.a"}, [0, 3, 4, 9]),
    ({"clock": "clk"}, [0, 1, 2, 3, 4]),
    ({"clock": "clk", "start": 15, "end": 35}, [1, 2, 3]),
    ({"clock": "clk", "edge": "negedge", "end": "30ns"}, [0, 1, 2]),
    ({"clock": "clk", "disable": "!rst_n"}, [2, 3, 4]),    # sampled: low at the first two edges
])
def test_find_options(options, expected):
    t = trace()
    assert wavesift.find(t, "1", **options) == expected
    assert wavesift.count(t, "1", **options) == len(expected)
    searched = wavesift.cycles(t, options["clock"], options.get("edge", "posedge")) \
        if "clock" in options else t
    assert wavesift.find_times(t, "1", **options) == [searched.timestamp(i) for i in expected]


@pytest.mark.parametrize("options, error", [
    ({"start": 30, "end": 20}, "the time window ends (20) before it starts (30)"),
    ({"start": "3 parsecs"}, "not a time: '3 parsecs'"),
    ({"clock": "nope"}, "clock: unknown signal 'nope'"),
    ({"disable": "a &&"}, "at column 5"),
])
def test_find_option_errors(options, error):
    with pytest.raises(ValueError) as info:
        wavesift.find(trace(), "1", **options)
    assert error in str(info.value)


# ---------------------------------------------------------------------------------------------
# check


def outcome(prop, **options):
    result = wavesift.check(trace(), prop, "clk", **options)
    return ([(a.start, a.end) for a in result.failures], [a.start for a in result.pending],
            result.success_count, result.disabled_count)


# Sampled at the five edges: q 0 1 2 3 4; a 0 1 0 1 1; b 0 0 1 0 1; rst_n 0 0 1 1 1.
@pytest.mark.parametrize("prop, failures, pending, held, disabled", [
    # A sequence fails at the first cycle where no way to match is left.
    ("a ##1 b", [(0, 0), (2, 2)], [4], 2, 0),
    ("a ##[1:3] b", [(0, 0), (2, 2)], [4], 2, 0),
    # Implications: vacuous when the antecedent does not match; |=> looks one cycle later.
    ("a |-> b", [(1, 1), (3, 3)], [], 3, 0),
    ("a |=> b", [], [4], 4, 0),
    ("a ##1 !a |=> q == 3", [], [4], 4, 0),
    ("a |-> ##[0:2] b", [], [], 5, 0),
    ("a[*2] |-> b", [], [4], 4, 0),
    ("q == 1 ##1 q == 2 ##1 q == 3", [(0, 0), (2, 2), (3, 3), (4, 4)], [], 1, 0),
    # `not` fails at the cycle where its operand holds.
    ("not (a ##1 b)", [(1, 2), (3, 4)], [4], 2, 0),
    ("(a |-> b) or (a |=> b)", [], [], 5, 0),
    ("(a |-> b) and (a |=> b)", [(1, 1), (3, 3)], [4], 2, 0),
    # disable iff, sampled at the cycles of each attempt up to the one that decides it.
    ("disable iff (!rst_n) a |-> b", [(3, 3)], [], 2, 2),
    ("disable iff (q == 3) a ##[1:3] b", [(0, 0), (2, 2)], [4], 1, 1),
])
def test_check_semantics(prop, failures, pending, held, disabled):
    assert outcome(prop) == (failures, pending, held, disabled)


# Counts past the trace's five cycles: whatever their size, an attempt is decided as it is at
# the trace's end, so {n} = 10**9 or 10**30 answers at once and as {n} = 6 does ({m} is {n} + 2).
@pytest.mark.parametrize("template", [
    "a |-> ##{n} b",
    "##{n} a",
    "a ##[{n}:{m}] b |-> a",
    "a[*1:2] |-> ##[{n}:{m}] b",
    "(a or b)[*2] ##{n} b",
    "a[*{n}]",
    "a[*{n}] |-> b",
    "not (a ##1 b[*{n}:{m}])",
    "(a[*{n}])[*2] |=> b",
    "(a ##1 b)[*{n}] or (a ##0 b)",
    "a and b[*{n}]",
    "(a |-> ##{n} b) and (a |=> b)",
    "(a |-> ##{n} b) or not (b |=> a[*{n}])",
    "disable iff (q == 4) a |-> ##{n} b",
])
def test_check_counts_past_the_trace_cost_nothing_more(template):
    just_past = outcome(template.format(n=6, m=8))
    for huge in (10**9, 10**30):
        start = time.perf_counter()
        assert outcome(template.format(n=huge, m=huge + 2)) == just_past
        assert time.perf_counter() - start < 2


def test_disable_argument_adds_to_the_propertys_own():
    assert outcome("a |-> b", disable="!rst_n") == outcome("disable iff (!rst_n) a |-> b")
    assert outcome("disable iff (q == 4) a |-> b", disable="!rst_n") == ([(3, 3)], [], 1, 3)


def test_check_result_and_limit():
    result = wavesift.check(trace(), "a ##1 b", clock="clk", limit=1)
    assert (result.failure_count, len(result.failures), result.passed) == (2, 1, False)
    first = result.failures[0]
    assert (first.start, first.start_time, first.end, first.end_time) == (0, 5, 0, 5)
    assert result.pending[0].end == 4 and result.cycles == 5
    assert wavesift.check(trace(), "q < 5", clock="clk").passed
    assert wavesift.check(trace(), "a ##1 b", clock="clk", limit=0).failures == []


@pytest.mark.parametrize("prop, column, reason", [
    ("a |-> ##[1:$] b", 7, "unbounded delays (##[m:$]) are not supported"),
    ("a[*1:$] |-> b", 2, "unbounded repetition ([*m:$]) is not supported"),
    ("a ##[+] b", 3, "unbounded delays"),
    ("a[->1] |-> b", 2, "only consecutive repetition [*n] and [*m:n] is supported"),
    ("a[*0:2] ##1 b", 2, "empty repetition ([*0]) is not supported"),
    ("a throughout b", 3, "'throughout' is not in the supported property subset"),
    ("strong(a ##1 b)", 1, "'strong' is not in the supported property subset"),
    ("(a |-> b) |-> b", 11, "the left side of '|->' must be a sequence"),
    ("a |-> (disable iff (b) b)", 8, "'disable iff' applies to a whole property"),
    ("a |-> nope", 7, "unknown signal 'nope'"),
    ("a ##1", 6, "the property ends too early"),
    ("a ##" + "9" * 1001 + " b", 5, "a cycle count has at most 1000 digits"),
    ("a[*1:" + "9" * 5000 + "]", 2, "a cycle count has at most 1000 digits"),
])
def test_check_refuses_what_is_outside_the_subset(prop, column, reason):
    with pytest.raises(wavesift.ExpressionError) as info:
        wavesift.check(trace(), prop, "clk")
    assert info.value.column == column and info.value.reason.startswith(reason), info.value


def test_check_needs_a_clock_and_refuses_huge_properties():
    with pytest.raises(ValueError, match="give the clock"):
        wavesift.check(trace(), "a")
    with pytest.raises(ValueError, match="limit must not be negative"):
        wavesift.check(trace(), "a", "clk", limit=-1)
    with pytest.raises(wavesift.properties.PropertyTooLarge):
        wavesift.check(trace(), "a ##[0:20] b ##[0:20] a ##[0:20] b", "clk")
    # Refused as soon as the ways to match pass the bound, not after listing all of them.
    with pytest.raises(wavesift.properties.PropertyTooLarge):
        wavesift.check(trace(), "a |-> ##[0:22222222222222222222222224] b", "clk")
    # The count of ways to match is the property's, not the trace's: a count that only the
    # trace's end cuts short still counts in full, and is refused as quickly.
    for prop in ("a[*1:1000000000] |-> b", "(a or a ##1 b)[*1000000000] |-> b"):
        with pytest.raises(wavesift.properties.PropertyTooLarge):
            wavesift.check(trace(), prop, "clk")


# ---------------------------------------------------------------------------------------------
# measure


def test_measure_pairs_each_start_with_the_first_end_at_or_after_it():
    # a sampled 0 1 0 1 1, b 0 0 1 0 1: starts at 1, 3, 4; ends at 2 and 4.
    found = wavesift.measure(trace(), "a", "b", "clk")
    assert [(p.start, p.end, p.cycles, p.time) for p in found.pairs] == \
        [(1, 2, 1, 10), (3, 4, 1, 10), (4, 4, 0, 0)]
    assert (found.min_cycles, found.max_cycles, found.mean_cycles) == (0, 1, 2 / 3)
    assert (found.min_time, found.max_time, found.mean_time) == (0, 10, 20 / 3)
    assert found.unmatched == [] and found.disabled == []
    late = wavesift.measure(wavesift.cycles(trace(), "clk"), "b", "q == 3")
    assert [(p.start, p.end) for p in late.pairs] == [(2, 3)] and late.unmatched == [(4, 45)]
    none = wavesift.measure(trace(), "q == 9", "b", "clk")
    assert none.pairs == [] and none.min_cycles is None and none.mean_time is None


def test_measure_drops_starts_that_the_disable_condition_cuts_short():
    found = wavesift.measure(trace(), "$rose(a)", "b", "clk", disable="q == 2")
    # $rose(a) at 1 and 3; q == 2 at cycle 2, before the end of the first (at 2, included).
    assert [(p.start, p.end) for p in found.pairs] == [(3, 4)]
    assert found.disabled == [(1, 15)]
