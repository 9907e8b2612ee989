"""`Cycles`: a trace seen at the edges of a clock, as SystemVerilog assertions see it.

Cycle k is the k-th edge of the clock, counted from 0. Its timestamp is the edge's time, and
every signal's value there is the one in force just before the edge: the value a flip-flop
clocked by that edge samples. A register that the edge itself updates therefore still shows
its old value at that cycle, and the new one at the next. `$rose`, `$past` and `x@-1` step
from cycle to cycle.

Edges follow IEEE 1800 on the clock's least significant bit: a rising edge is 0 to 1, X or
Z, or X/Z to 1; a falling edge 1 to 0, X or Z, or X/Z to 0. The first time step of the trace
is never an edge, because nothing before it says what the clock was.
"""

from __future__ import annotations

from wavesift.expression.names import SignalNames, UnresolvedName
from wavesift.trace import AnyTrace, Trace, engine_of

__all__ = ["EDGES", "Cycles", "as_cycles", "cycles"]

EDGES = ("posedge", "negedge", "edge")
"""The edge kinds: rising, falling, or both."""


class Cycles(Trace):
    """A `Trace` whose index k is the k-th edge of `clock` in `base`, with sampled values.

    Every method of `Trace` works on it, in cycles: `value(name, k)` is the value sampled at
    cycle k, `timestamp(k)` the time of its edge, `transitions` and `changes` list cycles.
    `cycle_count` is the number of edges (`max_index()` is 0 also when there is none), and
    `edge_index(k)` the index of cycle k's edge in `base`, e.g. to `plot` around it.
    """

    __slots__ = ("_count", "_edges", "base", "clock", "edge")

    def __init__(self, base: AnyTrace, clock: str, edge: str = "posedge",
                 scope: str = "") -> None:
        if edge not in EDGES:
            raise ValueError(f"edge must be one of {', '.join(EDGES)}, not {edge!r}")
        engine = engine_of(base)
        try:
            full = SignalNames(engine, scope).resolve(clock)
        except UnresolvedName as error:
            hint = f"; {error.hint}" if error.hint else ""
            raise ValueError(f"clock: {error.reason}{hint}") from None
        super().__init__(engine._clocked(full, edge))
        self.base = base if isinstance(base, Trace) else Trace(base)
        self.clock = full
        self.edge = edge
        self._count = self.engine._index_count()
        self._edges: list[int] | None = None

    def __repr__(self) -> str:
        return f"<wavesift.Cycles: {self.edge} of {self.clock}, {self._count} cycles>"

    @property
    def cycle_count(self) -> int:
        """The number of cycles: edges of the clock in the trace."""
        return self._count

    def edge_index(self, cycle: int) -> int:
        """The index in `base` of the edge that starts cycle `cycle`."""
        if not 0 <= cycle < self._count:
            raise IndexError(f"cycle {cycle} is outside 0..{self._count - 1}")
        base = self.base.engine
        time = self.engine.timestamp(cycle)
        # The base's index at the edge's time, unless several indices share that time (a
        # reader that keeps equal times apart); then the clock's own list of edges decides.
        low, high = 0, base.max_index()
        while low < high:
            middle = (low + high) // 2
            if base.timestamp(middle) < time:
                low = middle + 1
            else:
                high = middle
        alone = base.timestamp(low) == time and \
            (low == base.max_index() or base.timestamp(low + 1) != time)
        if alone:
            return low
        if self._edges is None:
            self._edges = base._clock_edges(self.clock, self.edge)
        return self._edges[cycle]


def cycles(trace: AnyTrace, clock: str, edge: str = "posedge", scope: str = "") -> Cycles:
    """`trace` at the edges of `clock` ("posedge", "negedge" or "edge"), as `Cycles`.

    `clock` is a full or short signal name, resolved from `scope` as names in expressions
    are. The view's columns are built on first use, one signal at a time, in time
    proportional to that signal's changes and the clock's edges. Raises `ValueError` for an
    unknown or ambiguous clock and an unknown edge kind.
    """
    return Cycles(trace, clock, edge, scope)


def as_cycles(trace: AnyTrace, clock: str | None, edge: str = "posedge",
              scope: str = "") -> Cycles:
    """`trace` at the edges of `clock`, or `trace` itself when it is already a `Cycles`
    and no clock is given: what functions that work on cycles accept."""
    if clock is None:
        if isinstance(trace, Cycles):
            return trace
        raise ValueError("give the clock that samples the signals, e.g. clock=\"clk\"")
    return Cycles(trace, clock, edge, scope)
