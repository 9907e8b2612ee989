"""The syntax tree of a property: sequences over boolean leaves, and properties over them.

Leaves keep their expression text; the expression language compiles them later, against the
trace. Delays and repetitions are bounded: every sequence has a longest match.
"""

from dataclasses import dataclass


@dataclass(frozen=True)
class Leaf:
    """A boolean expression, true or false at one cycle."""

    text: str
    offset: int  # position in the property text


@dataclass(frozen=True)
class Delay:
    """`left ##[low:high] right`; `left` is None for a sequence that begins with a delay."""

    left: "Sequence | None"
    right: "Sequence"
    low: int
    high: int


@dataclass(frozen=True)
class Repeat:
    """`operand [*low:high]`: consecutive repetition."""

    operand: "Sequence"
    low: int
    high: int


@dataclass(frozen=True)
class SequenceOp:
    """`left and right` (both match from one start) or `left or right` (either matches)."""

    op: str
    left: "Sequence"
    right: "Sequence"


Sequence = Leaf | Delay | Repeat | SequenceOp


@dataclass(frozen=True)
class Implication:
    """`antecedent |-> consequent`, or `|=>` (the consequent one cycle after the match)."""

    antecedent: Sequence
    consequent: "Property"
    overlapping: bool


@dataclass(frozen=True)
class Not:
    operand: "Property"


@dataclass(frozen=True)
class PropertyOp:
    """`left and right` or `left or right` of properties that are not plain sequences."""

    op: str
    left: "Property"
    right: "Property"


@dataclass(frozen=True)
class DisableIff:
    """`disable iff (condition) body`, only around a whole property: an attempt during which
    the condition holds is neither a failure, a success nor pending."""

    condition: Leaf
    body: "Property"


Property = Sequence | Implication | Not | PropertyOp | DisableIff


def leaves(prop: Property) -> list[Leaf]:
    """Every leaf of `prop`, in the order of the text."""
    out: list[Leaf] = []
    pending: list[Property | None] = [prop]
    while pending:
        node = pending.pop()
        if isinstance(node, Leaf):
            out.append(node)
        elif isinstance(node, Delay):
            pending += [node.right, node.left]
        elif isinstance(node, (Repeat, Not)):
            pending.append(node.operand)
        elif isinstance(node, (SequenceOp, PropertyOp)):
            pending += [node.right, node.left]
        elif isinstance(node, Implication):
            pending += [node.consequent, node.antecedent]
        elif isinstance(node, DisableIff):
            pending += [node.body, node.condition]
    return sorted(out, key=lambda leaf: leaf.offset)
