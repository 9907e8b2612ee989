"""Decides every attempt of a property at once, over bit sets of cycles.

A bit set is a Python int whose bit k stands for the attempt that starts at cycle k. Each leaf
comes from the engine as the set of cycles where it holds; a leaf read d cycles into the
attempt is that set shifted right by d, so bits that would read past the end of the trace
are 0: not known to hold, not known to fail.

A property is decided by two families of sets, indexed by d = 0 .. horizon: `fail_by[d]`,
the attempts that have failed using the cycles up to k + d, and `hold_by[d]`, those that have
held. Each family only grows with d, and an attempt is in at most one of the two. The cycle
at which an attempt failed is the first d whose `fail_by[d]` holds it; an attempt in neither
family at the horizon ran into the end of the trace: it is pending. Nothing is decided at a
cycle past the trace, so the horizon stops at the last cycle from the first attempt, whatever
the property's counts: an alternative ending beyond it never matches, and its conditions
beyond it never fail.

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
        self.count = count
        self.all = (1 << count) - 1
        self.last = max(count - 1, 0)  # the furthest d at which an attempt can be decided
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
        if alt.end >= self.count:
            return 0  # its last cycle lies past the trace for every attempt
        return _all(self.holds(n, offset) for offset, n in alt.conditions)

    def _sequence(self, alts: list[Alternative]) -> Decision:
        """Holds at the first alternative that matches; fails once each alternative has a
        condition that does not hold."""
        horizon = min(max(a.end for a in alts), self.last)
        refuted = [0] * len(alts)
        remaining = _AndTree(refuted, self.all)
        conditions = _by_offset(alts, horizon)
        ends: dict[int, int] = {}
        for alt in alts:
            ends[alt.end] = ends.get(alt.end, 0) | self._matched(alt)
        fail_by, hold_by = [], []
        held = 0
        for d in range(horizon + 1):
            for i, n in conditions.get(d, ()):
                refuted[i] |= self.fails(n, d)
                remaining.set(i, refuted[i])
            held |= ends.get(d, 0)
            fail_by.append(remaining.value)
            hold_by.append(held)
        return Decision(fail_by, hold_by)

    def _implication(self, prop: Implication) -> Decision:
        """Every match of the antecedent starts the consequent (at its last cycle for `|->`,
        the next for `|=>`); the attempt fails when one of them fails, and holds when each
        way of the antecedent has either failed to match or been followed by a hold.

        Each way's part changes only at its conditions' offsets and where the consequent's
        decision changes, so only those updates are made (each in log2(ways) operations)."""
        shift = 0 if prop.overlapping else 1
        alts = self.sequences.of(prop.antecedent)
        then = self.decide(prop.consequent)
        starts = [a.end + shift for a in alts]
        matched = [self._matched(a) for a in alts]
        horizon = min(max(starts) + then.horizon, self.last)
        fails_then: dict[int, list[tuple[int, int]]] = {}
        holds_then: dict[int, list[tuple[int, int]]] = {}
        for i, start in enumerate(starts):
            for j in _changes(then.fail_by):
                if start + j <= horizon:
                    fails_then.setdefault(start + j, []).append((i, j))
            for j in _changes(then.hold_by):
                if start + j <= horizon:
                    holds_then.setdefault(start + j, []).append((i, j))
        conditions = _by_offset(alts, horizon)
        refuted = [0] * len(alts)
        followed = [0] * len(alts)  # matched, and the consequent held after it
        settled = _AndTree(refuted, self.all)
        shifted: dict[tuple[int, int, int], int] = {}

        def later(family: list[int], j: int, start: int) -> int:
            key = (id(family), j, start)
            if key not in shifted:
                shifted[key] = family[j] >> start
            return shifted[key]

        fail_by, hold_by = [], []
        failed = 0
        for d in range(horizon + 1):
            changed = set(range(len(alts))) if d == 0 else set()
            for i, n in conditions.get(d, ()):
                refuted[i] |= self.fails(n, d)
                changed.add(i)
            for i, j in holds_then.get(d, ()):
                followed[i] = matched[i] & later(then.hold_by, j, starts[i])
                changed.add(i)
            for i in changed:
                settled.set(i, refuted[i] | followed[i])
            for i, j in fails_then.get(d, ()):
                failed |= matched[i] & later(then.fail_by, j, starts[i])
            fail_by.append(failed)
            hold_by.append(settled.value)
        return Decision(fail_by, hold_by)


class _AndTree:
    """The AND of a list of bit sets, kept up to date as entries change: a change costs
    log2(len) ANDs instead of len."""

    def __init__(self, items: list[int], ones: int) -> None:
        self._size = 1 << max(0, len(items) - 1).bit_length()
        self._tree = [ones] * (2 * self._size)
        self._tree[self._size:self._size + len(items)] = items
        for i in range(self._size - 1, 0, -1):
            self._tree[i] = self._tree[2 * i] & self._tree[2 * i + 1]

    @property
    def value(self) -> int:
        return self._tree[1]

    def set(self, i: int, value: int) -> None:
        i += self._size
        self._tree[i] = value
        i //= 2
        while i:
            self._tree[i] = self._tree[2 * i] & self._tree[2 * i + 1]
            i //= 2


def _by_offset(alts: list[Alternative], horizon: int) -> dict[int, list[tuple[int, int]]]:
    """offset -> (alternative number, leaf number) of every condition at that offset, up to
    the horizon (past it, none is known)."""
    out: dict[int, list[tuple[int, int]]] = {}
    for i, alt in enumerate(alts):
        for offset, n in alt.conditions:
            if offset <= horizon:
                out.setdefault(offset, []).append((i, n))
    return out


def _changes(family: list[int]) -> list[int]:
    """The d at which a decision family gains attempts (0 always counts)."""
    return [d for d in range(len(family)) if d == 0 or family[d] is not family[d - 1]
            and family[d] != family[d - 1]]


def _all(masks: Iterable[int]) -> int:
    return reduce(lambda a, b: a & b, masks)
