"""What a signal holds at each step: a known value, X or Z, read from its changes.

One rule for the whole package (command line, pictures, NumPy export, statistics):

- a str of the digits 0, 1, x and z on a vector (width above 0) is a four-state value: its
  state is "x" when any digit is x, else "z" (Z bits and no X bit);
- None, no value at that step, counts as "x", as an undriven net reads X in simulation;
- every other value (a number, a real, a text) is "value".

Values are read with the trace's change list, so a signal that changes ten times costs ten
entries however many steps the trace has.
"""

from __future__ import annotations

from dataclasses import dataclass
from typing import Literal

from wavesift.trace import AnyTrace, Value, engine_of

__all__ = ["Change", "State", "changes", "is_four_state", "state"]

State = Literal["value", "x", "z"]

_DIGITS = frozenset("01xz")


@dataclass(frozen=True, slots=True)
class Change:
    """The value of a signal from `index` on, and its state."""

    index: int
    value: Value
    state: State


def is_four_state(value: Value, width: int) -> bool:
    """Whether `value` is the digit string of a vector with X or Z bits (a text value of a
    string signal, whose width is 0, never is)."""
    return isinstance(value, str) and width > 0 and bool(value) \
        and _DIGITS.issuperset(value) and ("x" in value or "z" in value)


def state(value: Value, width: int) -> State:
    """The state of `value` on a signal of `width` bits, by the rule above."""
    if value is None:
        return "x"
    if is_four_state(value, width):
        assert isinstance(value, str)
        return "x" if "x" in value else "z"
    return "value"


def changes(trace: AnyTrace, name: str, start: int = 0, end: int | None = None
            ) -> list[Change]:
    """The value of `name` at `start` and at every later index before `end` (default: the
    end of the trace) where it changes, each with its state."""
    engine = engine_of(trace)
    if end is None:
        end = engine.max_index() + 1
    width = engine.signal_width(name)
    return [Change(index, value, state(value, width))
            for index, value in engine._changes(name, start, end)]
