"""Bounded sequences as finite sets of alternatives.

A sequence of the subset matches from a cycle k in one of finitely many ways. Each way, an
`Alternative`, is a set of (offset, leaf) conditions that must all hold, at cycles k +
offset, and the offset of its last cycle. `a ##[1:2] b` is {(0, a), (1, b)} ending at 1, or
{(0, a), (2, b)} ending at 2. Every leaf and offset of the sequence is in some alternative, so
the alternatives say both when a sequence matches and when it can no longer match.
"""

from collections.abc import Iterable
from dataclasses import dataclass

from wavesift.properties.syntax import Delay, Leaf, Repeat, Sequence

__all__ = ["MAX_ALTERNATIVES", "Alternative", "PropertyTooLarge", "SequenceAlternatives"]

# Alternatives multiply with every range: past this, a property takes too long to decide, so it
# is refused with a message instead.
MAX_ALTERNATIVES = 4096


class PropertyTooLarge(ValueError):
    """A property whose ranges multiply past `MAX_ALTERNATIVES` ways to match."""


@dataclass(frozen=True)
class Alternative:
    """One way for a sequence to match: every (offset, leaf number) holds; ends at `end`."""

    conditions: frozenset[tuple[int, int]]
    end: int


class SequenceAlternatives:
    """Turns sequences into alternatives, numbering their leaves by text as it meets them
    (`leaves[n]` is the leaf of number n: one leaf read at several offsets is one number)."""

    def __init__(self) -> None:
        self.leaves: list[Leaf] = []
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
            once = self.of(seq.operand)
            found: dict[Alternative, None] = {}
            runs = once
            for times in range(1, seq.high + 1):
                if times >= seq.low:
                    _add(found, runs)
                if times < seq.high:
                    runs = _unique(_then(a, 1, b) for a in runs for b in once)
            return list(found)
        left, right = self.of(seq.left), self.of(seq.right)
        if seq.op == "or":
            return _unique(left + right)
        # `and`: both match from the same cycle; the match ends with the later one.
        return _unique([Alternative(a.conditions | b.conditions, max(a.end, b.end))
                        for a in left for b in right])


def _then(first: Alternative, delay: int, second: Alternative) -> Alternative:
    """`first ##delay second`: the second starts `delay` cycles after the first ends."""
    shift = first.end + delay
    moved = frozenset((offset + shift, n) for offset, n in second.conditions)
    return Alternative(first.conditions | moved, shift + second.end)


def _add(found: dict[Alternative, None], alternatives: Iterable[Alternative]) -> None:
    """Adds the alternatives not found yet, in order. Refuses the property as soon as there
    are too many, before the rest is built: a range such as ##[0:10**20] has no end."""
    for alternative in alternatives:
        found[alternative] = None
        if len(found) > MAX_ALTERNATIVES:
            raise PropertyTooLarge(f"the property has more than {MAX_ALTERNATIVES} ways to "
                                   "match; narrow its ranges")


def _unique(alternatives: Iterable[Alternative]) -> list[Alternative]:
    found: dict[Alternative, None] = {}
    _add(found, alternatives)
    return list(found)
