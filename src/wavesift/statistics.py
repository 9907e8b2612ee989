"""Statistics of one signal per time step, the one definition the package uses.

Every index (time step) counts once, with the value in force there, so a value held for a
hundred steps weighs a hundred times. Each step is in exactly one state (`wavesift.values`):
a known value, X (any X bit, or no value) or Z (Z bits and no X bit). Numbers are exact at
the signal's full width: no wrap at 64 bits, no bits dropped.
"""

from __future__ import annotations

import math
from dataclasses import dataclass
from fractions import Fraction

from wavesift.export import resolve_name
from wavesift.trace import AnyTrace, engine_of
from wavesift.values import changes

__all__ = ["SignalStats", "stats"]


@dataclass(frozen=True, slots=True)
class SignalStats:
    """Per-step statistics of one signal; see `stats`."""

    name: str
    indices: int
    count: int
    min: int | float | None
    max: int | float | None
    sum: int | float
    mean: int | float | None
    transitions: int
    x: int
    z: int


def stats(trace: AnyTrace, name: str) -> SignalStats:
    """Statistics of signal `name` over every time step of `trace`.

    - `indices`: the number of steps (max_index + 1).
    - `count`: steps holding a number (an int, or a finite real); `min`, `max` and `sum`
      over those steps (None, None and 0 when there are none), exact for ints of any width;
      `mean` is `sum / count` (None when `count` is 0; an int, rounded, when it is too
      large for a float).
    - `transitions`: how many times the value changes (the entries of `changes` after the
      first).
    - `x`: steps whose value has an X bit, or that have no value; `z`: steps whose value
      has Z bits and no X bit.

    For a vector, `count + x + z == indices`; text values and non-finite reals are in none
    of the three. `name` is full or short, as in `to_numpy`; `KeyError` when it designates no
    single signal.
    """
    name = resolve_name(trace, name)
    end = engine_of(trace).max_index() + 1
    runs = changes(trace, name, 0, end)
    stops = [change.index for change in runs[1:]] + [end]
    low: int | float | None = None
    high: int | float | None = None
    total: int | float = 0
    count = x = z = 0
    for change, stop in zip(runs, stops):
        steps, value = stop - change.index, change.value
        if change.state == "x":
            x += steps
        elif change.state == "z":
            z += steps
        elif _is_number(value):
            assert isinstance(value, (int, float))
            low = value if low is None else min(low, value)
            high = value if high is None else max(high, value)
            total += value * steps
            count += steps
    return SignalStats(name, end, count, low, high, total, _mean(total, count),
                       len(runs) - 1, x, z)


def _is_number(value: object) -> bool:
    if isinstance(value, float):
        return math.isfinite(value)
    return isinstance(value, int) and not isinstance(value, bool)


def _mean(total: float, count: int) -> int | float | None:
    if count == 0:
        return None
    try:
        return total / count
    except OverflowError:  # ints past the range of a float
        assert isinstance(total, int)
        return round(Fraction(total, count))
