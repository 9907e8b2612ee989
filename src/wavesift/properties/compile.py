"""Compiles a property into engine expressions over cycles, so that every attempt is
checked by the engine's parallel search.

A bounded sequence is a finite set of alternatives, each a set of (cycle offset, leaf) that
must all hold, and the offset of its last cycle. A property at an attempt's first cycle k is
then decided by two expressions of k: `fails` (true exactly at the attempts that fail; each
failure also knows the offset of the cycle that decided it) and `holds`. An attempt that
neither holds nor fails has run into the end of the trace: it is pending. A leaf read past
the end of the trace has no value, so it never holds there.
"""

from collections.abc import Callable
from dataclasses import dataclass

from wavesift._core import PyExpr
from wavesift.properties.syntax import (
    Delay,
    DisableIff,
    Implication,
    Leaf,
    Not,
    Property,
    PropertyOp,
    Repeat,
    Sequence,
    SequenceOp,
)

# Alternatives grow as the product of ranges: past this, a property would build trees too
# large to evaluate quickly, so it is refused with a message instead.
MAX_ALTERNATIVES = 4096


class PropertyTooLarge(ValueError):
    """A property whose ranges multiply past `MAX_ALTERNATIVES` ways to match."""


@dataclass(frozen=True)
class Alternative:
    """One way for a sequence to match: every (offset, leaf) holds; it ends at `end`."""

    conditions: frozenset[tuple[int, int]]  # (offset, leaf number)
    end: int


@dataclass(frozen=True)
class Decision:
    """`fails`: failures, each as (condition, offset of the deciding cycle); `holds`."""

    fails: list[tuple[PyExpr, int]]
    holds: PyExpr
    horizon: int  # the furthest cycle offset the decision may read


class PropertyCompiler:
    """Builds the decision of a property; `leaf` turns a leaf into its boolean PyExpr."""

    def __init__(self, leaf: Callable[[Leaf], PyExpr]) -> None:
        self._compile_leaf = leaf
        self.leaves: list[PyExpr] = []
        self._numbers: dict[Leaf, int] = {}

    def leaf_number(self, leaf: Leaf) -> int:
        if leaf not in self._numbers:
            self._numbers[leaf] = len(self.leaves)
            self.leaves.append(self._compile_leaf(leaf))
        return self._numbers[leaf]

    # Sequences ---------------------------------------------------------------------------

    def alternatives(self, seq: Sequence) -> list[Alternative]:
        if isinstance(seq, Leaf):
            return [Alternative(frozenset({(0, self.leaf_number(seq))}), 0)]
        if isinstance(seq, Delay):
            right = self.alternatives(seq.right)
            # A sequence that begins with a delay begins at the attempt's first cycle.
            left = (self.alternatives(seq.left) if seq.left is not None
                    else [Alternative(frozenset(), 0)])
            out = [Alternative(a.conditions | _shift(b.conditions, a.end + d), a.end + d + b.end)
                   for a in left for d in range(seq.low, seq.high + 1) for b in right]
            return _unique(out)
        if isinstance(seq, Repeat):
            one = self.alternatives(seq.operand)
            out = []
            runs = one
            for count in range(1, seq.high + 1):
                if count >= seq.low:
                    out.extend(runs)
                if count < seq.high:
                    runs = _unique([Alternative(a.conditions | _shift(b.conditions, a.end + 1),
                                                a.end + 1 + b.end) for a in runs for b in one])
            return _unique(out)
        left, right = self.alternatives(seq.left), self.alternatives(seq.right)
        if seq.op == "or":
            return _unique(left + right)
        return _unique([Alternative(a.conditions | b.conditions, max(a.end, b.end))
                        for a in left for b in right])

    def matches(self, alt: Alternative) -> PyExpr:
        """True at k when the alternative matches from k (false when it runs off the end)."""
        terms = [self.leaves[n].rel_eval(offset) if offset else self.leaves[n]
                 for offset, n in sorted(alt.conditions)]
        if not terms:
            return _within(alt.end)
        return _all(terms)

    # Properties --------------------------------------------------------------------------

    def decide(self, prop: Property) -> Decision:
        if isinstance(prop, (Leaf, Delay, Repeat, SequenceOp)):
            alts = self.alternatives(prop)
            longest = max(a.end for a in alts)
            matched = _any([self.matches(a) for a in alts])
            # No way left to match: every alternative's window is inside the trace.
            return Decision([(_within(longest).and_(matched.not_()), longest)], matched, longest)
        if isinstance(prop, Implication):
            shift = 0 if prop.overlapping else 1
            antecedents = self.alternatives(prop.antecedent)
            fails: list[tuple[PyExpr, int]] = []
            vacuous_or_held: list[PyExpr] = []
            horizon = 0
            then = self.decide(prop.consequent)
            for alt in antecedents:
                start = alt.end + shift
                matched = self.matches(alt)
                for condition, offset in then.fails:
                    fails.append((matched.and_(_later(condition, start)), start + offset))
                vacuous_or_held.append(matched.not_().or_(_later(then.holds, start)))
                horizon = max(horizon, start + then.horizon)
            longest = max(a.end for a in antecedents)
            holds = _within(longest).and_(_all(vacuous_or_held))
            return Decision(fails, holds, horizon)
        if isinstance(prop, Not):
            inner = self.decide(prop.operand)
            return Decision([(inner.holds, inner.horizon)],
                            _any([c for c, _ in inner.fails]), inner.horizon)
        if isinstance(prop, PropertyOp):
            left, right = self.decide(prop.left), self.decide(prop.right)
            horizon = max(left.horizon, right.horizon)
            if prop.op == "and":
                return Decision(left.fails + right.fails, left.holds.and_(right.holds), horizon)
            both = [(a.and_(b), max(da, db)) for a, da in left.fails for b, db in right.fails]
            return Decision(both, left.holds.or_(right.holds), horizon)
        assert isinstance(prop, DisableIff)
        body = self.decide(prop.body)
        condition = self.leaves[self.leaf_number(prop.condition)]
        # An attempt is disabled when the condition holds at a cycle up to its decision.
        fails = [(c.and_(_disabled(condition, offset).not_()), offset)
                 for c, offset in body.fails]
        disabled = _disabled(condition, body.horizon)
        return Decision(fails, body.holds.or_(disabled), body.horizon)


def _shift(conditions: frozenset[tuple[int, int]], by: int) -> frozenset[tuple[int, int]]:
    return frozenset((offset + by, n) for offset, n in conditions)


def _unique(alts: list[Alternative]) -> list[Alternative]:
    out = list(dict.fromkeys(alts))
    if len(out) > MAX_ALTERNATIVES:
        raise PropertyTooLarge(f"the property has more than {MAX_ALTERNATIVES} ways to match; "
                               "narrow its ranges")
    return out


def _within(offset: int) -> PyExpr:
    """True at k when k + offset is an index of the trace."""
    always = PyExpr.always_true()
    return always.rel_eval(offset) if offset else always


def _later(expr: PyExpr, offset: int) -> PyExpr:
    return expr.rel_eval(offset) if offset else expr


def _disabled(condition: PyExpr, horizon: int) -> PyExpr:
    return _any([_later(condition, offset) for offset in range(horizon + 1)])


def _all(terms: list[PyExpr]) -> PyExpr:
    return _balanced(terms, PyExpr.and_)


def _any(terms: list[PyExpr]) -> PyExpr:
    return _balanced(terms, PyExpr.or_)


def _balanced(items: list[PyExpr], combine: Callable[[PyExpr, PyExpr], PyExpr]) -> PyExpr:
    while len(items) > 1:
        paired = [combine(items[i], items[i + 1]) for i in range(0, len(items) - 1, 2)]
        items = paired + items[len(items) - len(items) % 2:]
    return items[0]
