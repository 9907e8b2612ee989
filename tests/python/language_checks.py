"""What the expression and property languages must do with any text, as one check per
language: the fuzz targets (fuzz/expression_fuzz.py, fuzz/property_fuzz.py) run them under
atheris, and test_language_regressions.py replays the inputs they saved.

Any text must parse or raise ExpressionError whose caret lies inside the text it shows; a
parsed text must then be evaluated on a small trace or raise ValueError (ExpressionError for
unknown names and widths out of range, PropertyTooLarge for a property with too many ways to
match). Anything else escaping is a fault.
"""

from pathlib import Path

import wavesift
from wavesift import ExpressionError
from wavesift.expression import parse
from wavesift.properties import MAX_ALTERNATIVES, parse_property
from wavesift.properties.syntax import (
    Delay,
    DisableIff,
    Implication,
    Leaf,
    Not,
    Property,
    Repeat,
)

# A small CPU trace with a clock, vectors, a real and nested scopes.
TRACE = wavesift.load(Path(__file__).resolve().parents[2] / "examples" / "cpu.vcd")
SCOPE = "cpu"
# Properties that reach further than this many cycles are parsed but not checked: checking
# costs time in proportion to the reach (every cycle up to it is walked, and a repetition's
# conditions grow with the square of its count), so `a |-> ##100000000 b` takes minutes.
# Whether the language should bound its counts, or the walk stop at the trace's end, is the
# language's choice; the trace has some 200 cycles.
MAX_REACH = 10_000


def text_of(data: bytes) -> str:
    # Invalid UTF-8 becomes U+FFFD, so dictionary words and seeds stay intact.
    return data.decode("utf-8", "replace")


def _points_inside(error: ExpressionError) -> None:
    if not 1 <= error.column <= len(error.text) + 1:
        raise AssertionError(f"column {error.column} outside its text of {len(error.text)} "
                             f"characters: {error}")


def check_expression(data: bytes) -> None:
    """Parses the text, then counts where it holds: at every index and at the clock's cycles."""
    text = text_of(data)
    try:
        parse(text)
    except ExpressionError as error:
        _points_inside(error)
        return
    for clock in (None, "clk"):
        try:
            wavesift.count(TRACE, text, scope=SCOPE, clock=clock)
        except ExpressionError as error:
            _points_inside(error)
        except ValueError:
            pass


def _reach(node: Property | None) -> int:
    """The most cycles a property spans, counting a range by its low end when it is too wide
    to list (the checker refuses those before walking them)."""
    match node:
        case None | Leaf():
            return 0
        case Delay(left=left, right=right, low=low, high=high):
            return _reach(left) + (high if high - low < MAX_ALTERNATIVES else low) + _reach(right)
        case Repeat(operand=operand, low=low, high=high):
            return (high if high - low < MAX_ALTERNATIVES else low) * (_reach(operand) + 1)
        case Implication(antecedent=antecedent, consequent=consequent):
            return _reach(antecedent) + 1 + _reach(consequent)
        case Not(operand=operand) | DisableIff(body=operand):
            return _reach(operand)
        case _:
            return max(_reach(node.left), _reach(node.right))


def check_property(data: bytes) -> None:
    """Parses the property, then checks it at the cycles of the trace's clock."""
    text = text_of(data)
    try:
        tree = parse_property(text)
    except ExpressionError as error:
        _points_inside(error)
        return
    if _reach(tree) > MAX_REACH:
        return
    try:
        wavesift.check(TRACE, text, clock="clk", scope=SCOPE, limit=4)
    except ExpressionError as error:
        _points_inside(error)
    except ValueError:
        pass
