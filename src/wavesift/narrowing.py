"""Where a search looks: every time step, or the cycles of a clock; inside a time window;
without the steps where a disable condition holds.

`find`, `count` and `find_times` compile their condition and hand it here with the options;
the answer is the trace to search (the trace itself, or its `Cycles` view) and the condition
narrowed to the window and to the steps that are not disabled.
"""

from __future__ import annotations

from wavesift._core import PyExpr
from wavesift.cycles import Cycles
from wavesift.timing import indices_within
from wavesift.trace import AnyTrace, engine_of

__all__ = ["narrow"]


def narrow(trace: AnyTrace, condition: PyExpr, *, scope: str = "", clock: str | None = None,
           edge: str = "posedge", start: int | str | None = None,
           end: int | str | None = None, disable: PyExpr | None = None
           ) -> tuple[AnyTrace, PyExpr]:
    """The trace to search and the condition to search it for.

    With `clock`, the trace is `Cycles(trace, clock, edge, scope)` and the condition holds
    at its cycles (a view of a clock without edges has none). `start` and `end` keep the
    indices whose times are inside the window, both ends included. `disable` removes the
    indices where it holds. Conditions are compiled against `trace`: the view shares its
    signal ids.
    """
    where: AnyTrace = trace if clock is None else Cycles(trace, clock, edge, scope)
    if disable is not None:
        condition = condition.and_(disable.not_())
    # A view of a clock without edges has no cycle, where the engine would search index 0.
    if not isinstance(where, Cycles) and start is None and end is None:
        return where, condition
    within = indices_within(where, start, end)
    if not within:
        return where, PyExpr.const_int(0)
    last = engine_of(where)._index_count() - 1
    if within.start > 0:
        condition = condition.and_(PyExpr.always_true().rel_eval(-within.start))
    if within.stop - 1 < last:
        condition = condition.and_(PyExpr.always_true().rel_eval(last - (within.stop - 1)))
    return where, condition
