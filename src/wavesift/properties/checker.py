"""`check`: a property tried from every cycle of a clock, with each failing attempt.

The leaves are searched by the engine on the clocked view, once each, as bit sets of cycles;
`decide` combines them into the outcome of every attempt. An optional disable condition,
from the property's `disable iff (...)` and from `disable=`, is sampled at the cycles of each
attempt, from its first cycle to the one that decides it.
"""

from __future__ import annotations

from dataclasses import dataclass, field

from wavesift._core import PyExpr
from wavesift.cycles import Cycles, as_cycles
from wavesift.expression import ExpressionError, compile_expression
from wavesift.properties.alternatives import SequenceAlternatives
from wavesift.properties.bits import bit_at, set_bits, to_bytes
from wavesift.properties.decide import Decider, Decision
from wavesift.properties.parser import parse_property
from wavesift.properties.syntax import DisableIff, Leaf, leaves
from wavesift.trace import AnyTrace

__all__ = ["Attempt", "CheckResult", "check"]


@dataclass(frozen=True)
class Attempt:
    """An attempt of the property: the cycle it started at and the cycle that decided it
    (for a pending attempt, the last cycle of the trace), each with its edge's time."""

    start: int
    start_time: int
    end: int
    end_time: int


@dataclass
class CheckResult:
    """The outcome of every attempt, one per cycle: `failure_count` failed (the first
    `limit` of them listed in `failures`, in order of their start), `success_count` held,
    `disabled_count` were cut short by the disable condition, and `pending` lists those the
    end of the trace left undecided, which are not failures."""

    prop: str  # the property as written
    clock: str
    edge: str
    cycles: int
    failure_count: int = 0
    success_count: int = 0
    disabled_count: int = 0
    failures: list[Attempt] = field(default_factory=list)
    pending: list[Attempt] = field(default_factory=list)

    @property
    def passed(self) -> bool:
        """No attempt failed."""
        return self.failure_count == 0


def check(trace: AnyTrace, prop: str, clock: str | None = None, edge: str = "posedge", *,
          disable: str | None = None, scope: str = "", limit: int | None = None
          ) -> CheckResult:
    """Tries `prop` from every cycle of `clock` (see `wavesift.cycles`) and returns the
    outcome of every attempt, the failing ones first.

    `prop` is a property of the SystemVerilog subset in docs/guide.md, e.g.
    `"req |-> ##[1:4] ack"` or `"disable iff (!rst_n) valid && !ready |=> $stable(data)"`;
    its boolean leaves are expressions as `find` takes them, evaluated on the sampled values.
    `disable` adds a disable condition to the property's own. At most `limit` failures are
    listed; `failure_count` counts them all. `trace` may be a `Cycles`, then without `clock`.
    Raises `wavesift.ExpressionError` for text outside the subset, and `ValueError` for an
    unknown clock, a negative limit and a property too large to decide.
    """
    if limit is not None and limit < 0:
        raise ValueError(f"limit must not be negative: {limit}")
    view = as_cycles(trace, clock, edge, scope)
    tree = parse_property(prop)
    conditions: list[tuple[Leaf, str]] = []
    if isinstance(tree, DisableIff):
        conditions.append((tree.condition, prop))
        tree = tree.body
    if disable is not None:
        conditions.append((Leaf(disable, 0), disable))
    compiled = {leaf.text: _leaf(view, leaf, prop, scope) for leaf in leaves(tree)}
    disabling = [_leaf(view, leaf, text, scope) for leaf, text in conditions]

    sequences = SequenceAlternatives(view.cycle_count)
    decider = Decider(sequences,
                      lambda n: _mask(view, compiled[sequences.leaves[n].text]),
                      view.cycle_count)
    decision = decider.decide(tree)
    if disabling:
        decision, disabled = _with_disable(decision, _any_mask(view, disabling))
    else:
        disabled = 0
    return _result(view, prop, decision, disabled, limit)


def _leaf(view: Cycles, leaf: Leaf, text: str, scope: str) -> PyExpr:
    """The leaf compiled for the view; an error points into `text`, where the leaf sits."""
    try:
        return compile_expression(view.engine, leaf.text, scope)
    except ExpressionError as error:
        raise ExpressionError(error.reason, text, leaf.offset + error.column - 1,
                              error.hint) from None


def _mask(view: Cycles, condition: PyExpr) -> int:
    return int.from_bytes(view.engine._truth_mask(condition), "little")


def _any_mask(view: Cycles, conditions: list[PyExpr]) -> int:
    out = 0
    for condition in conditions:
        out |= _mask(view, condition)
    return out


def _with_disable(body: Decision, condition: int) -> tuple[Decision, int]:
    """The decision of `disable iff (condition) body`, and the attempts it disables.

    An attempt is disabled when the condition holds at one of its cycles up to and including
    the one that decides the body; it then neither fails nor holds.
    """
    fail_by, hold_by = [], []
    failed = held = disabled = seen = 0
    for d in range(body.horizon + 1):
        decided_before = body.fail_by[d - 1] | body.hold_by[d - 1] if d else 0
        seen |= condition >> d
        disabled |= (condition >> d) & ~decided_before
        failed |= body.fail_by[d] & ~seen
        held |= body.hold_by[d] & ~seen
        fail_by.append(failed)
        hold_by.append(held)
    return Decision(fail_by, hold_by), disabled


def _result(view: Cycles, prop: str, decision: Decision, disabled: int,
            limit: int | None) -> CheckResult:
    failed, held = decision.fail_by[-1], decision.hold_by[-1]
    everyone = (1 << view.cycle_count) - 1
    result = CheckResult(prop, view.clock, view.edge, view.cycle_count,
                         failure_count=failed.bit_count(), success_count=held.bit_count(),
                         disabled_count=disabled.bit_count())
    # The cycles at which failures were decided: those new in each fail_by[d].
    decided = []
    before = 0
    for d, now in enumerate(decision.fail_by):
        if now != before:
            decided.append((d, to_bytes(now & ~before)))
        before = now
    last = view.cycle_count - 1
    for start in set_bits(failed, limit):
        offset = next(d for d, news in decided if bit_at(news, start))
        result.failures.append(_attempt(view, start, start + offset))
    for start in set_bits(everyone & ~(failed | held | disabled)):
        result.pending.append(_attempt(view, start, last))
    return result


def _attempt(view: Cycles, start: int, end: int) -> Attempt:
    return Attempt(start, view.timestamp(start), end, view.timestamp(end))
