"""The expression language: SystemVerilog-like text compiled to `PyExpr` trees.

Text goes through `lexer` (tokens, literal checks), `parser` (syntax tree, no trace needed)
and `compile` (names resolved, engine tree built). docs/guide.md gives the syntax and what
each construct computes.
"""

from wavesift._core import PyExpr
from wavesift.expression.compile import compile_tree, signals_in_tree
from wavesift.expression.errors import ExpressionError
from wavesift.expression.names import SignalTable
from wavesift.expression.parser import parse

__all__ = ["ExpressionError", "SignalTable", "compile_expression", "parse", "signals_read"]


def compile_expression(trace: SignalTable, text: str, scope: str = "") -> PyExpr:
    """Parses `text` and builds its `PyExpr` for `trace`, names resolved from `scope`."""
    return compile_tree(parse(text), trace, scope, text)


def signals_read(trace: SignalTable, text: str, scope: str = "") -> list[str]:
    """The full names of the signals `text` reads, in order of appearance, each once
    (`mem[3]` is the signal `mem[3]` when the trace has one, as in a search)."""
    return signals_in_tree(parse(text), trace, scope, text)
