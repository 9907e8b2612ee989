"""`Trace`: a loaded trace whose values keep every bit, as `wavesift.load` returns it.

The engine's public `PyTrace` methods convert values by fixed rules that lose data: the low
64 bits of a wide vector, None for any X or Z bit. `Trace` answers the same questions with
the values as the file holds them, and hands every other question to the engine unchanged.
"""

from __future__ import annotations

from collections.abc import Sequence
from itertools import pairwise
from typing import TypeAlias

from wavesift._core import PyExpr, PyTrace

__all__ = ["AnyTrace", "Trace", "Value", "engine_of"]

Value: TypeAlias = int | float | str | None
"""A value without loss: an int of any width (every bit 0 or 1), a str of the digits 0, 1,
x and z, most significant first, when a bit is X or Z, a float for a real, a str for a text
value, or None when the signal has no value at that step."""


class Trace:
    """A loaded trace, read-only. `wavesift.load` makes one; `Trace(engine)` wraps any
    `PyTrace`, whose values are then converted without loss as far as its reader kept them.

    The value methods (`signal_value`, `signal_values_range`, `transitions`, `snapshot`,
    `snapshot_scope`, `changed_at`, `changed_at_scope`, `find_with_values`) return values as
    `Value` describes; `local_scopes` and `local_signals` place each name in the innermost
    scope of `scopes()` it begins with, so an escaped identifier's own dots split nothing;
    everything else is the engine's answer (`engine` is the `PyTrace`).
    """

    __slots__ = ("engine",)

    def __init__(self, engine: PyTrace) -> None:
        if not isinstance(engine, PyTrace):
            raise TypeError(f"Trace wraps a PyTrace, not {type(engine).__name__}")
        self.engine = engine

    def __repr__(self) -> str:
        steps = self.engine._index_count()
        unit = "" if self.timescale is None else f", {self.timescale[0]} {self.timescale[1]}"
        return (f"<wavesift.Trace: {self.engine._signal_count()} signals, "
                f"{steps} time steps{unit}>")

    # -----------------------------------------------------------------------------------------
    # Values without loss

    @property
    def timescale(self) -> tuple[int, str] | None:
        """The unit of the timestamps, e.g. `(1, "ns")`; None when the file gives none."""
        return self.engine._timescale()

    def value(self, name: str, index: int) -> Value:
        """The value of `name` at `index`; None for an unknown name or an index past the end."""
        return self.engine._value(name, index)

    def changes(self, name: str, start: int = 0, end: int | None = None
                ) -> list[tuple[int, Value]]:
        """`(index, value)` for the value at `start` and for every later index before `end`
        (default: the end of the trace) where the value changes; cost follows the changes,
        not the indices."""
        if end is None:
            end = self.engine.max_index() + 1
        return self.engine._changes(name, start, end)

    def signal_value(self, name: str, index: int) -> Value:
        """The same as `value`."""
        return self.engine._value(name, index)

    def signal_values_range(self, name: str, start: int, end: int) -> list[Value]:
        """One value per index from `start` up to but excluding `end`, ending at the trace's
        last index: unlike the engine's method, which pads with None past it, a range such as
        `(0, 2**64 - 1)` reads the whole signal."""
        end = min(end, self.engine._index_count())
        runs = self.engine._changes(name, start, end)
        values: list[Value] = []
        stops = [index for index, _ in runs[1:]] + [end]
        for (index, value), stop in zip(runs, stops):
            values.extend([value] * (stop - index))
        return values

    def transitions(self, name: str) -> list[tuple[int, Value, Value]]:
        """Every change of `name`: `(index, old, new)`, ascending."""
        runs = self.changes(name)
        return [(index, old, new) for (_, old), (index, new) in pairwise(runs)]

    def snapshot(self, index: int) -> dict[str, Value]:
        """Every signal's value at `index`, keyed by full name in the trace's order."""
        return {name: self.engine._value(name, index) for name in self.engine.signal_names()}

    def snapshot_scope(self, index: int, scope: str) -> dict[str, Value]:
        """The values at `index` of the signals inside `scope`, keyed relative to it."""
        prefix = f"{scope}."
        return {name[len(prefix):]: self.engine._value(name, index)
                for name in self.engine.signal_names() if name.startswith(prefix)}

    def changed_at(self, index: int) -> list[tuple[str, Value, Value]]:
        """The signals that changed at `index`: `(name, old, new)`, in the trace's order."""
        return self._with_values(self.engine.changed_at(index), index)

    def changed_at_scope(self, index: int, scope: str) -> list[tuple[str, Value, Value]]:
        """As `changed_at`, for the signals inside `scope` (full names)."""
        return self._with_values(self.engine.changed_at_scope(index, scope), index)

    def _with_values(self, changed: Sequence[tuple[str, object, object]], index: int
                     ) -> list[tuple[str, Value, Value]]:
        # The engine compares the stored values exactly; only its conversion loses bits.
        return [(name, self.engine._value(name, index - 1), self.engine._value(name, index))
                for name, _, _ in changed]

    def find_with_values(self, expr: PyExpr, signal_names: Sequence[str]
                         ) -> list[tuple[int, list[Value]]]:
        """Every index where `expr` holds, with the values of `signal_names` there (None
        for a name the trace does not know)."""
        matches = self.engine.find_with_values(expr, signal_names)
        return [(index, [self.engine._value(name, index) for name in signal_names])
                for index, _ in matches]

    # -----------------------------------------------------------------------------------------
    # Scopes by the trace's own scope list

    def local_scopes(self, scope_name: str) -> list[str]:
        """The direct child scopes of `scope_name` ("" for the top level)."""
        return self.engine._listed_scopes(scope_name)

    def local_signals(self, scope_name: str) -> list[str]:
        """The signals directly inside `scope_name` ("" for the top level)."""
        return self.engine._listed_signals(scope_name)

    # -----------------------------------------------------------------------------------------
    # The engine's answers, unchanged

    def signal_names(self) -> list[str]:
        """Full dotted names of every signal, in the trace's order."""
        return self.engine.signal_names()

    def scopes(self) -> list[str]:
        """Full dotted names of every scope, in the trace's order."""
        return self.engine.scopes()

    def max_index(self) -> int:
        """The last time-step index (0 for a trace without steps)."""
        return self.engine.max_index()

    def timestamp(self, index: int) -> int:
        """The time of `index`, in the trace's raw unit (see `timescale`)."""
        return self.engine.timestamp(index)

    def signal_value_raw(self, name: str, index: int) -> int:
        """The engine's number for the value of `name` at `index`; 0 when it has none."""
        return self.engine.signal_value_raw(name, index)

    def signal_width(self, name: str) -> int:
        """The declared width of `name` in bits (reals 64, strings 0, unknown names 0)."""
        return self.engine.signal_width(name)

    def signal_id(self, name: str) -> int | None:
        """The numeric id of `name` for `PyExpr.signal`, or None if unknown."""
        return self.engine.signal_id(name)

    def find(self, expr: PyExpr) -> list[int]:
        """Every index where `expr` holds, ascending (one thread)."""
        return self.engine.find(expr)

    def parallel_find(self, expr: PyExpr) -> list[int]:
        """Every index where `expr` holds, ascending, searched on all cores."""
        return self.engine.parallel_find(expr)

    def parallel_count(self, expr: PyExpr) -> int:
        """How many indices satisfy `expr`, counted on all cores."""
        return self.engine.parallel_count(expr)

    def eval_expr(self, expr: PyExpr, index: int) -> int | float | str | None:
        """The value of `expr` at `index`, by the engine's expression rules."""
        return self.engine.eval_expr(expr, index)

    def eval_expr_bool(self, expr: PyExpr, index: int) -> bool:
        """Whether `expr` holds at `index`."""
        return self.engine.eval_expr_bool(expr, index)

    def signal_stats(self, name: str) -> tuple[int, int, int, int, int, int, int]:
        """The engine's (min, max, sum, count, transitions, num_x, num_z) of `name`;
        `wavesift.stats` gives exact figures."""
        return self.engine.signal_stats(name)

    def resolve(self, scope_name: str, short_name: str) -> str | None:
        """The full name `short_name` designates from `scope_name`, or None."""
        return self.engine.resolve(scope_name, short_name)

    def find_signals_glob(self, pattern: str) -> list[str]:
        """Signal names matching the glob `pattern` (`*` and `?`) as a whole."""
        return self.engine.find_signals_glob(pattern)

    def find_signals_containing(self, substring: str) -> list[str]:
        """Signal names containing `substring`, ignoring case."""
        return self.engine.find_signals_containing(substring)

    def bit_slice_val(self, val: int, high: int, low: int) -> int:
        """Bits `high` down to `low` of `val` (0 when high < low or low >= 64)."""
        return self.engine.bit_slice_val(val, high, low)

    def sign_extend_val(self, val: int, width: int) -> int:
        """`val` read as a signed number of `width` bits (1 to 63; else unchanged)."""
        return self.engine.sign_extend_val(val, width)


AnyTrace: TypeAlias = Trace | PyTrace
"""What the package's functions accept: a `Trace`, or a bare `PyTrace` from an engine loader."""


def engine_of(trace: AnyTrace) -> PyTrace:
    """The engine object behind `trace`."""
    return trace.engine if isinstance(trace, Trace) else trace
