"""Bounded sequences as finite sets of alternatives.

A sequence of the subset matches from a cycle k in one of finitely many ways. Each way, an
`Alternative`, is a set of (offset, leaf) conditions that must all hold, at cycles k +
offset, and the offset of its last cycle. `a ##[1:2] b` is {(0, a), (1, b)} ending at 1, or
{(0, a), (2, b)} ending at 2. Every leaf and offset of the sequence is in some alternative, so
the alternatives say both when a sequence matches and when it can no longer match.

Offsets from `limit` on (the trace's cycle count) lie past the trace for every attempt: no
condition there is ever known. A repetition's copies that start there are therefore kept as
one `RepeatedBlock` each instead of being listed, so that `a[*1000000000]` costs what the
trace's cycles cost; its alternative stays distinct from every other, so the count of ways to
match, and with it `PropertyTooLarge`, does not depend on the trace.
"""

from __future__ import annotations

from collections.abc import Iterable
from dataclasses import dataclass
from typing import TypeVar

from wavesift.properties.bits import set_bits
from wavesift.properties.syntax import Delay, Leaf, Repeat, Sequence

__all__ = ["MAX_ALTERNATIVES", "Alternative", "PropertyTooLarge", "RepeatedBlock",
           "SequenceAlternatives"]

# Alternatives multiply with every range: past this, a property takes too long to decide, so it
# is refused with a message instead.
MAX_ALTERNATIVES = 4096


class PropertyTooLarge(ValueError):
    """A property whose ranges multiply past `MAX_ALTERNATIVES` ways to match."""


@dataclass(frozen=True)
class Alternative:
    """One way for a sequence to match: every (offset, leaf number) holds; ends at `end`.

    `blocks` holds (offset, block) for copies of a repetition placed past the trace, which
    add no condition that the trace can tell (see the module's text)."""

    conditions: frozenset[tuple[int, int]]
    end: int
    blocks: frozenset[tuple[int, RepeatedBlock]] = frozenset()


@dataclass(frozen=True)
class RepeatedBlock:
    """`count` copies of `once`, each starting the cycle after the previous one ends."""

    once: Alternative
    count: int


class SequenceAlternatives:
    """Turns sequences into alternatives, numbering their leaves by text as it meets them
    (`leaves[n]` is the leaf of number n: one leaf read at several offsets is one number).
    `limit` is the first offset past the trace for every attempt: the number of cycles."""

    def __init__(self, limit: int) -> None:
        self.leaves: list[Leaf] = []
        self.limit = limit
        self._numbers: dict[str, int] = {}

    def number(self, leaf: Leaf) -> int:
        if leaf.text not in self._numbers:
            self._numbers[leaf.text] = len(self.leaves)
            self.leaves.append(leaf)
        return self._numbers[leaf.text]

    def of(self, seq: Sequence) -> list[Alternative]:
        if isinstance(seq, Leaf):
            return [Alternative(frozenset({(0, self.number(seq))}), 0)]
        if isinstance(seq, Delay):
            right = self.of(seq.right)
            # Without a left side, the delay counts from the attempt's first cycle.
            left = self.of(seq.left) if seq.left is not None else [Alternative(frozenset(), 0)]
            return _unique(_then(a, delay, b) for a in left
                           for delay in range(seq.low, seq.high + 1) for b in right)
        if isinstance(seq, Repeat):
            return self._repeat(seq)
        left, right = self.of(seq.left), self.of(seq.right)
        if seq.op == "or":
            return _unique(left + right)
        # `and`: both match from the same cycle; the match ends with the later one.
        return _unique([Alternative(a.conditions | b.conditions, max(a.end, b.end),
                                    a.blocks | b.blocks)
                        for a in left for b in right])

    def _repeat(self, seq: Repeat) -> list[Alternative]:
        once = self.of(seq.operand)
        if len(once) == 1:
            # One way per count, each built directly: the counts may be far beyond the trace.
            return _unique(self._power(once[0], times)
                           for times in range(seq.low, seq.high + 1))
        if seq.high >= MAX_ALTERNATIVES:
            # Two ways to match once give at least times + 1 ways to match `times` times (by
            # their ends, or by which way each copy took), so the runs would pass the bound.
            _refuse()
        steps = [_Run.of(alternative, len(self.leaves)) for alternative in once]
        found: dict[_Run, None] = {}
        runs = steps
        for times in range(1, seq.high + 1):
            if times >= seq.low:
                _add(found, runs)
            if times < seq.high:
                runs = _unique(run.then_next(step) for run in runs for step in steps)
        return [run.alternative() for run in found]

    def _power(self, once: Alternative, times: int) -> Alternative:
        """`once` `times` times in a row; the copies that start past the trace as one block."""
        period = once.end + 1
        listed = min(times, -(-self.limit // period))  # the copies that start in the trace
        conditions = frozenset((offset + k * period, n) for k in range(listed)
                               for offset, n in once.conditions)
        blocks = frozenset((offset + k * period, block) for k in range(listed)
                           for offset, block in once.blocks)
        if times > listed:
            blocks |= {(listed * period, RepeatedBlock(once, times - listed))}
        return Alternative(conditions, times * period - 1, blocks)


# While a repetition of several ways to match is built, conditions at offsets below this are
# kept as one bit set per leaf: its runs are many and long, and bit sets shift, join and
# compare in a few machine words where sets of pairs take a step per condition.
_DENSE = 1 << 16
_DENSE_BITS = (1 << _DENSE) - 1


@dataclass(frozen=True)
class _Run:
    """An alternative while a repetition is built: bit o of `dense[n]` is the condition
    (o, n) for o below _DENSE, `sparse` holds the others. Equal runs, equal alternatives."""

    dense: tuple[int, ...]
    sparse: frozenset[tuple[int, int]]
    end: int
    blocks: frozenset[tuple[int, RepeatedBlock]]

    @staticmethod
    def of(alternative: Alternative, leaves: int) -> _Run:
        dense = [0] * leaves
        for offset, n in alternative.conditions:
            if offset < _DENSE:
                dense[n] |= 1 << offset
        sparse = frozenset(c for c in alternative.conditions if c[0] >= _DENSE)
        return _Run(tuple(dense), sparse, alternative.end, alternative.blocks)

    def then_next(self, step: _Run) -> _Run:
        """`self ##1 step`."""
        shift = self.end + 1
        dense = list(self.dense)
        sparse = self.sparse
        for n, bits in enumerate(step.dense):
            if not bits:
                continue
            if shift < _DENSE:
                moved = bits << shift
                dense[n] |= moved & _DENSE_BITS
                far = moved >> _DENSE
                if far:
                    sparse |= {(_DENSE + offset, n) for offset in set_bits(far)}
            else:
                sparse |= {(shift + offset, n) for offset in set_bits(bits)}
        if step.sparse:
            sparse |= {(offset + shift, n) for offset, n in step.sparse}
        blocks = self.blocks
        if step.blocks:
            blocks |= {(offset + shift, block) for offset, block in step.blocks}
        return _Run(tuple(dense), sparse, shift + step.end, blocks)

    def alternative(self) -> Alternative:
        listed = frozenset((offset, n) for n, bits in enumerate(self.dense)
                           for offset in set_bits(bits))
        return Alternative(listed | self.sparse, self.end, self.blocks)


def _then(first: Alternative, delay: int, second: Alternative) -> Alternative:
    """`first ##delay second`: the second starts `delay` cycles after the first ends."""
    shift = first.end + delay
    moved = frozenset((offset + shift, n) for offset, n in second.conditions)
    moved_blocks = frozenset((offset + shift, block) for offset, block in second.blocks)
    return Alternative(first.conditions | moved, shift + second.end,
                       first.blocks | moved_blocks)


_Way = TypeVar("_Way", "Alternative", "_Run")


def _refuse() -> None:
    raise PropertyTooLarge(f"the property has more than {MAX_ALTERNATIVES} ways to match; "
                           "narrow its ranges")


def _add(found: dict[_Way, None], alternatives: Iterable[_Way]) -> None:
    """Adds the alternatives not found yet, in order. Refuses the property as soon as there
    are too many, before the rest is built: a range such as ##[0:10**20] has no end."""
    for alternative in alternatives:
        found[alternative] = None
        if len(found) > MAX_ALTERNATIVES:
            _refuse()


def _unique(alternatives: Iterable[_Way]) -> list[_Way]:
    found: dict[_Way, None] = {}
    _add(found, alternatives)
    return list(found)
