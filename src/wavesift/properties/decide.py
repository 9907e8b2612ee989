"""Decides every attempt of a property at once, over bit sets of cycles.

A bit set is a Python int whose bit k stands for the attempt that starts at cycle k. Each leaf
comes from the engine as the set of cycles where it holds; a leaf read d cycles into the
attempt is that set shifted right by d, so bits that would read past the end of the trace
are 0: not known to hold, not known to fail.

A property is decided by two families of sets, indexed by d = 0 .. horizon: `fail_by[d]`,
the attempts that have failed using the cycles up to k + d, and `hold_by[d]`, those that have
held. Each family only grows with d, and an attempt is in at most one of the two. The cycle
at which an attempt failed is the first d whose `fail_by[d]` holds it; an attempt in neither
family at the horizon ran into the end of the trace: it is pending.

Sequences are weak, as in an assertion: one decides by holding at its first match, or by
failing once every way to match has met a leaf that does not hold.
"""

from __future__ import annotations

from collections.abc import Callable, Iterable
from dataclasses import dataclass
from functools import reduce

from wavesift.properties.alternatives import Alternative, SequenceAlternatives
from wavesift.properties.syntax import (
    Delay,
    Implication,
    Leaf,
    Not,
    Property,
    PropertyOp,
    Repeat,
    SequenceOp,
)

__all__ = ["Decider", "Decision"]


@dataclass(frozen=True)
class Decision:
    """`fail_by[d]` and `hold_by[d]` for d = 0 .. horizon (both lists that long)."""

    fail_by: list[int]
    hold_by: list[int]

    @property
    def horizon(self) -> int:
        return len(self.fail_by) - 1

    def at(self, d: int) -> tuple[int, int]:
        """(fail_by, hold_by) at d; past the horizon nothing more is decided."""
        d = min(d, self.horizon)
        return self.fail_by[d], self.hold_by[d]


class Decider:
    """Decides properties over `count` cycles; `mask(n)` is the bit set of leaf number n of
    `sequences` (asked once per leaf, when first needed)."""

    def __init__(self, sequences: SequenceAlternatives, mask: Callable[[int], int],
                 count: int) -> None:
        self.sequences = sequences
        self.all = (1 << count) - 1
        self._mask = mask
        self._holds: dict[tuple[int, int], int] = {}
        self._fails: dict[tuple[int, int], int] = {}

    def holds(self, leaf: int, offset: int) -> int:
        """Attempts whose cycle `offset` has leaf `leaf` true."""
        key = (leaf, offset)
        if key not in self._holds:
            self._holds[key] = self._leaf(leaf) >> offset
        return self._holds[key]

    def fails(self, leaf: int, offset: int) -> int:
        """Attempts whose cycle `offset` is inside the trace and has leaf `leaf` false."""
        key = (leaf, offset)
        if key not in self._fails:
            self._fails[key] = (self.all ^ self._leaf(leaf)) >> offset
        return self._fails[key]

    def _leaf(self, leaf: int) -> int:
        key = (leaf, -1)
        if key not in self._holds:
            self._holds[key] = self._mask(leaf)
        return self._holds[key]

    # -------------------------------------------------------------------------------------

    def decide(self, prop: Property) -> Decision:
        if isinstance(prop, (Leaf, Delay, Repeat, SequenceOp)):
            return self._sequence(self.sequences.of(prop))
        if isinstance(prop, Implication):
            return self._implication(prop)
        if isinstance(prop, Not):
            inner = self.decide(prop.operand)
            return Decision(inner.hold_by, inner.fail_by)
        assert isinstance(prop, PropertyOp), prop
        left, right = self.decide(prop.left), self.decide(prop.right)
        horizon = max(left.horizon, right.horizon)
        pairs = [(left.at(d), right.at(d)) for d in range(horizon + 1)]
        if prop.op == "and":
            return Decision([lf | rf for (lf, _), (rf, _) in pairs],
                            [lh & rh for (_, lh), (_, rh) in pairs])
        return Decision([lf & rf for (lf, _), (rf, _) in pairs],
                        [lh | rh for (_, lh), (_, rh) in pairs])

    def _matched(self, alt: Alternative) -> int:
        return _all(self.holds(n, offset) for offset, n in alt.conditions)

    def _refuted_by(self, alt: Alternative, horizon: int) -> list[int]:
        """For d = 0 .. horizon: the attempts in which a condition of `alt` at an offset up
        to d does not hold."""
        out = []
        refuted = 0
        for d in range(horizon + 1):
            for offset, n in alt.conditions:
                if offset == d:
                    refuted |= self.fails(n, offset)
            out.append(refuted)
        return out

    def _sequence(self, alts: list[Alternative]) -> Decision:
        horizon = max(a.end for a in alts)
        matched = [(a.end, self._matched(a)) for a in alts]
        refuted = [self._refuted_by(a, horizon) for a in alts]
        fail_by = [_all(r[d] for r in refuted) for d in range(horizon + 1)]
        hold_by = [_any(m for end, m in matched if end <= d) for d in range(horizon + 1)]
        return Decision(fail_by, hold_by)

    def _implication(self, prop: Implication) -> Decision:
        """Every match of the antecedent starts the consequent (at its last cycle for `|->`,
        the next for `|=>`); the attempt fails when one of them fails, and holds when each
        way of the antecedent has either failed to match or been followed by a hold."""
        shift = 0 if prop.overlapping else 1
        antecedent = self.sequences.of(prop.antecedent)
        then = self.decide(prop.consequent)
        horizon = max(a.end for a in antecedent) + shift + then.horizon
        fail_by = [0] * (horizon + 1)
        hold_by = [self.all] * (horizon + 1)
        for alt in antecedent:
            start = alt.end + shift
            matched = self._matched(alt)
            refuted = self._refuted_by(alt, horizon)
            for d in range(horizon + 1):
                then_fails, then_holds = then.at(d - start) if d >= start else (0, 0)
                fail_by[d] |= matched & (then_fails >> start)
                hold_by[d] &= refuted[d] | (matched & (then_holds >> start))
        return Decision(fail_by, hold_by)


def _all(masks: Iterable[int]) -> int:
    return reduce(lambda a, b: a & b, masks)


def _any(masks: Iterable[int]) -> int:
    return reduce(lambda a, b: a | b, masks, 0)
