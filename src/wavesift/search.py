"""Searches written as expression text: the short path from a question to its answer."""

from wavesift._core import PyExpr, PyTrace
from wavesift.expression import SignalTable, compile_expression
from wavesift.narrowing import narrow
from wavesift.trace import AnyTrace, engine_of

Condition = str | PyExpr
Time = int | str  # a raw timestamp, or a time with a unit such as "45ns"


def expr(trace: SignalTable, text: str, scope: str = "") -> PyExpr:
    """Compiles `text` into a `PyExpr` for `trace`.

    Names are full (`top.cpu.valid`) or relative to `scope` (`valid` with scope="top.cpu");
    a short name may also be the last components of exactly one signal in the scope.
    Raises `ValueError` naming the column for malformed text and unknown names.
    """
    if not isinstance(scope, str):
        raise TypeError(f"scope must be a str, not {type(scope).__name__}")
    return compile_expression(trace, text, scope)


def _compiled(trace: SignalTable, condition: Condition, scope: str) -> PyExpr:
    return condition if isinstance(condition, PyExpr) else expr(trace, condition, scope)


def _search(trace: AnyTrace, condition: Condition, scope: str, clock: str | None, edge: str,
            start: Time | None, end: Time | None, disable: Condition | None
            ) -> tuple[PyTrace, PyExpr]:
    """The trace to search and the condition, narrowed by the clock, window and disable."""
    excluded = None if disable is None else _compiled(trace, disable, scope)
    searched, holds = narrow(trace, _compiled(trace, condition, scope), scope=scope,
                             clock=clock, edge=edge, start=start, end=end, disable=excluded)
    return engine_of(searched), holds


def find(trace: AnyTrace, condition: Condition, scope: str = "", *, clock: str | None = None,
         edge: str = "posedge", start: Time | None = None, end: Time | None = None,
         disable: Condition | None = None) -> list[int]:
    """Every index (time step) where `condition`, text or `PyExpr`, holds; ascending.

    With `clock="clk"` (and `edge`: "posedge", the default, "negedge" or "edge"), every
    cycle of that clock instead, numbered as `wavesift.cycles` numbers them (the k-th edge is
    cycle k), with the values sampled just before each edge. `start` and `end` keep the
    indices (cycles) whose times are inside that window, both included: raw ints or times
    with units such as "45ns". `disable` leaves out those where that condition holds.
    """
    searched, holds = _search(trace, condition, scope, clock, edge, start, end, disable)
    return searched.parallel_find(holds)


def count(trace: AnyTrace, condition: Condition, scope: str = "", *, clock: str | None = None,
          edge: str = "posedge", start: Time | None = None, end: Time | None = None,
          disable: Condition | None = None) -> int:
    """How many indices (cycles, with `clock`) satisfy `condition`, without building the
    list of them; the options are those of `find`."""
    searched, holds = _search(trace, condition, scope, clock, edge, start, end, disable)
    return searched.parallel_count(holds)


def find_times(trace: AnyTrace, condition: Condition, scope: str = "", *,
               clock: str | None = None, edge: str = "posedge", start: Time | None = None,
               end: Time | None = None, disable: Condition | None = None) -> list[int]:
    """The timestamps (the file's raw time units) of the indices where `condition` holds;
    with `clock`, the times of the matching edges. The options are those of `find`."""
    searched, holds = _search(trace, condition, scope, clock, edge, start, end, disable)
    return [searched.timestamp(i) for i in searched.parallel_find(holds)]
