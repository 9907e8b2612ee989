"""Property checks in the style of SystemVerilog assertions, over the cycles of a clock.

`check(trace, "req |-> ##[1:4] ack", clock="clk")` tries the property from every cycle and
returns each failing attempt, with the cycle it started at and the cycle that decided it.
The property is compiled into engine expressions (see `compile`), so all attempts are
evaluated by the engine's parallel search.
"""

from dataclasses import dataclass, field

from wavesift._core import PyExpr, PyTrace
from wavesift.expression.errors import ExpressionError
from wavesift.properties.compile import PropertyCompiler, PropertyTooLarge
from wavesift.properties.parser import parse_property
from wavesift.properties.syntax import DisableIff, Leaf
from wavesift.search import expr

__all__ = ["Attempt", "CheckResult", "PropertyTooLarge", "check_cycles", "parse_property"]


@dataclass(frozen=True)
class Attempt:
    """An attempt of the property: the cycle it started at and, for a failure, the cycle at
    which it failed, each as an index of the cycle trace and its time."""

    start: int
    start_time: int
    end: int
    end_time: int


@dataclass
class CheckResult:
    """Every failing attempt, in order of their start; `pending`: attempts that the end of
    the trace left undecided (not failures)."""

    source: str  # the property as written
    cycles: int
    failures: list[Attempt] = field(default_factory=list)
    pending: list[Attempt] = field(default_factory=list)
    failure_count: int = 0

    @property
    def passed(self) -> bool:
        return self.failure_count == 0


def check_cycles(cycles: PyTrace, prop: str, disable: str | None = None, scope: str = "",
                 limit: int | None = None) -> CheckResult:
    """Checks `prop` at every index of `cycles` (a trace whose indices are the cycles).

    `disable` is a condition under which attempts are dropped, as `disable iff` in the
    property itself. At most `limit` failures are listed; `failure_count` counts them all.
    """
    tree = parse_property(prop)
    if disable is not None:
        tree = DisableIff(Leaf(disable, -1), tree)

    def leaf(node: Leaf) -> PyExpr:
        text = prop if node.offset >= 0 else disable
        assert text is not None
        try:
            return expr(cycles, node.text, scope)
        except ExpressionError as error:
            if node.offset < 0:
                raise
            raise ExpressionError(error.reason, text, node.offset + error.column - 1,
                                  error.hint) from None

    compiler = PropertyCompiler(leaf)
    decision = compiler.decide(tree)
    failing = _any([condition for condition, _ in decision.fails])
    count = cycles.max_index() + 1 if cycles.max_index() or cycles.timestamp(0) else 0
    result = CheckResult(prop, count)
    starts = cycles.parallel_find(failing)
    result.failure_count = len(starts)
    for start in starts[:limit] if limit is not None else starts:
        offset = min(o for condition, o in decision.fails
                     if cycles.eval_expr_bool(condition, start))
        result.failures.append(_attempt(cycles, start, start + offset))
    undecided = failing.not_().and_(decision.holds.not_())
    for start in cycles.parallel_find(undecided):
        result.pending.append(_attempt(cycles, start, cycles.max_index()))
    return result


def _attempt(cycles: PyTrace, start: int, end: int) -> Attempt:
    return Attempt(start, cycles.timestamp(start), end, cycles.timestamp(end))


def _any(terms: list[PyExpr]) -> PyExpr:
    out = terms[0]
    for term in terms[1:]:
        out = out.or_(term)
    return out
