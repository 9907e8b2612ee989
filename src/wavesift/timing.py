"""Times with units: a trace's time scale turns raw timestamps into "45 ns", and "45ns" into
the index in force at that time, or a window of times into the indices inside it.

Times are shown in the trace's own unit, multiplied out (raw 45 at a scale of 10 ps is
"450 ps"), so the figure is exact and never rounded into another unit.
"""

from __future__ import annotations

import re
from collections.abc import Callable
from fractions import Fraction

from wavesift._core import PyTrace
from wavesift.trace import AnyTrace, engine_of

__all__ = ["UNITS", "format_time", "index_at", "indices_within"]

UNITS = {"s": 0, "ms": -3, "us": -6, "ns": -9, "ps": -12, "fs": -15, "as": -18, "zs": -21}
"""The time units of VCD and FST, and their powers of ten."""

_TIME = re.compile(r"\s*([0-9]+(?:\.[0-9]*)?|\.[0-9]+)\s*([a-z]+)?\s*")


def format_time(trace: AnyTrace, index: int) -> str:
    """The time of `index` with the trace's unit ("45 ns"), or the raw number without one."""
    raw = engine_of(trace).timestamp(index)
    scale = engine_of(trace)._timescale()
    if scale is None:
        return str(raw)
    multiplier, unit = scale
    return f"{raw * multiplier} {unit}"


def index_at(trace: AnyTrace, time: int | str) -> int:
    """The last index whose timestamp is at or before `time`: the step in force then.

    `time` is a raw timestamp (an int, in the trace's unit), or a str with a unit such as
    "45ns", "45 ns" or "1.5 us", converted by the trace's time scale. Raises `ValueError`
    when a unit is given and the trace has no time scale, for a malformed time, and for a
    time before the first step.
    """
    engine = engine_of(trace)
    raw = _raw_time(engine._timescale(), time)
    first = engine.timestamp(0)
    if raw < first:
        shown = time if isinstance(time, str) else str(time)
        raise ValueError(f"time {shown.strip()} is before the trace starts "
                         f"(at {format_time(engine, 0)})")
    low, high = 0, engine.max_index()
    while low < high:
        middle = (low + high + 1) // 2
        if engine.timestamp(middle) <= raw:
            low = middle
        else:
            high = middle - 1
    return low


def indices_within(trace: AnyTrace, start: int | str | None = None,
                   end: int | str | None = None) -> range:
    """The indices whose timestamps lie from `start` to `end`, both included; None leaves
    that side open. Times are as `index_at` takes them. Unlike `index_at`, an index in force
    at `start` but stamped before it is outside: a window holds the steps (or a clocked
    view's edges) that happen inside it. Raises `ValueError` when `end` is before `start`.
    """
    engine = engine_of(trace)
    scale = engine._timescale()
    count = engine._index_count()
    low = None if start is None else _raw_time(scale, start)
    high = None if end is None else _raw_time(scale, end)
    if low is not None and high is not None and high < low:
        raise ValueError(f"the time window ends ({end}) before it starts ({start})")
    first = 0 if low is None else _first_index(engine, count, lambda t: t >= low)
    stop = count if high is None else _first_index(engine, count, lambda t: t > high)
    return range(first, max(first, stop))


def _first_index(engine: PyTrace, count: int, after: Callable[[int], bool]) -> int:
    """The first index whose timestamp satisfies `after` (which holds from some index on),
    or `count` when none does."""
    low, high = 0, count
    while low < high:
        middle = (low + high) // 2
        if after(engine.timestamp(middle)):
            high = middle
        else:
            low = middle + 1
    return low


def _raw_time(scale: tuple[int, str] | None, time: int | str) -> Fraction:
    """`time` in the trace's raw unit, exactly (a time between two raw ticks is a fraction)."""
    if isinstance(time, bool) or not isinstance(time, (int, str)):
        raise TypeError(f"time must be an int or a str such as '45ns', "
                        f"not {type(time).__name__}")
    if isinstance(time, int):
        if time < 0:
            raise ValueError(f"time must not be negative: {time}")
        return Fraction(time)
    match = _TIME.fullmatch(time)
    if match is None or (match[2] is not None and match[2] not in UNITS):
        raise ValueError(f"not a time: {time!r}; write a raw number, or a number with a "
                         f"unit ({', '.join(UNITS)}), e.g. '45ns'")
    number, unit = Fraction(match[1]), match[2]
    if unit is None:
        if number.denominator != 1:
            raise ValueError(f"a raw time is a whole number: {time!r}")
        return number
    if scale is None:
        raise ValueError(f"time {time.strip()!r} has a unit, but the trace has no time scale; "
                         "give the time in the file's raw units")
    multiplier, trace_unit = scale
    return number * Fraction(10) ** (UNITS[unit] - UNITS[trace_unit]) / multiplier
