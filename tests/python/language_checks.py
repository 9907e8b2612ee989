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
from wavesift.properties import parse_property

# A small CPU trace with a clock, vectors, a real and nested scopes.
TRACE = wavesift.load(Path(__file__).resolve().parents[2] / "examples" / "cpu.vcd")
SCOPE = "cpu"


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


def check_property(data: bytes) -> None:
    """Parses the property, then checks it at the cycles of the trace's clock: whatever its
    counts, in time bounded by the trace's 200 cycles and the property's length."""
    text = text_of(data)
    try:
        parse_property(text)
    except ExpressionError as error:
        _points_inside(error)
        return
    try:
        wavesift.check(TRACE, text, clock="clk", scope=SCOPE, limit=4)
    except ExpressionError as error:
        _points_inside(error)
    except ValueError:
        pass
