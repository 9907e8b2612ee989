"""`measure`: how many cycles (and how much time) from each start event to the next end event.

Both events are conditions evaluated on the cycles of a clock, as `find` with `clock=` does.
Each start is paired with the first end at the same cycle or a later one, so a latency is
never negative and an end may answer several starts (a second request made before the first
was acknowledged gets the same acknowledge). Starts that no end follows are unmatched. With a
disable condition (a reset), a start is dropped when the condition holds at a cycle from the
start to its end (to the end of the trace, for an unmatched start), as `disable iff` drops an
assertion's attempt: a request cut short by a reset is not paired with a later acknowledge.
"""

from __future__ import annotations

import bisect
from dataclasses import dataclass, field

from wavesift.cycles import as_cycles
from wavesift.search import Condition, find
from wavesift.trace import AnyTrace

__all__ = ["Latencies", "Latency", "measure"]


@dataclass(frozen=True)
class Latency:
    """One start and the end paired with it: their cycles and the times of their edges."""

    start: int
    start_time: int
    end: int
    end_time: int

    @property
    def cycles(self) -> int:
        return self.end - self.start

    @property
    def time(self) -> int:
        """In the trace's raw time unit."""
        return self.end_time - self.start_time


@dataclass
class Latencies:
    """Every pair in order of its start, the unmatched and the disabled starts as (cycle,
    time), and the figures over the pairs (None when there is no pair)."""

    start: str
    end: str
    clock: str
    edge: str
    pairs: list[Latency] = field(default_factory=list)
    unmatched: list[tuple[int, int]] = field(default_factory=list)
    disabled: list[tuple[int, int]] = field(default_factory=list)

    @property
    def min_cycles(self) -> int | None:
        return min((p.cycles for p in self.pairs), default=None)

    @property
    def max_cycles(self) -> int | None:
        return max((p.cycles for p in self.pairs), default=None)

    @property
    def mean_cycles(self) -> float | None:
        return sum(p.cycles for p in self.pairs) / len(self.pairs) if self.pairs else None

    @property
    def min_time(self) -> int | None:
        return min((p.time for p in self.pairs), default=None)

    @property
    def max_time(self) -> int | None:
        return max((p.time for p in self.pairs), default=None)

    @property
    def mean_time(self) -> float | None:
        return sum(p.time for p in self.pairs) / len(self.pairs) if self.pairs else None


def measure(trace: AnyTrace, start: Condition, end: Condition, clock: str | None = None,
            edge: str = "posedge", *, disable: Condition | None = None, scope: str = ""
            ) -> Latencies:
    """Pairs each cycle where `start` holds with the first cycle at or after it where `end`
    holds, on the cycles of `clock` (see `wavesift.cycles`; `trace` may be a `Cycles`, then
    without `clock`). `start="$rose(req)", end="$rose(ack)"` measures each request's wait
    for its acknowledge. Conditions are as `find` takes them, on the sampled values; a start
    during whose cycles `disable` holds is dropped (see the module's description).
    """
    view = as_cycles(trace, clock, edge, scope)
    starts = find(view.engine, start, scope)
    ends = find(view.engine, end, scope)
    disabled = [] if disable is None else find(view.engine, disable, scope)
    out = Latencies(_text(start), _text(end), view.clock, view.edge)
    last = view.cycle_count - 1
    for cycle in starts:
        at = bisect.bisect_left(ends, cycle)
        paired = ends[at] if at < len(ends) else None
        stop = last if paired is None else paired
        cut = bisect.bisect_left(disabled, cycle)
        if cut < len(disabled) and disabled[cut] <= stop:
            out.disabled.append((cycle, view.timestamp(cycle)))
        elif paired is None:
            out.unmatched.append((cycle, view.timestamp(cycle)))
        else:
            out.pairs.append(Latency(cycle, view.timestamp(cycle), paired,
                                     view.timestamp(paired)))
    return out


def _text(condition: Condition) -> str:
    return condition if isinstance(condition, str) else "<PyExpr>"
