"""The inputs saved from fuzzing the expression and property languages
(tests/data/fuzz-regressions/expression/ and property/), run through the fuzz targets'
checks again: each must parse, or fail with an ExpressionError that points inside its text,
and what parses must evaluate or raise ValueError."""

from pathlib import Path

import pytest
from language_checks import check_expression, check_property

SAVED = Path(__file__).resolve().parents[2] / "tests" / "data" / "fuzz-regressions"
CHECKS = {"expression": check_expression, "property": check_property}


def _inputs() -> list[object]:
    return [pytest.param(language, path, id=f"{language}/{path.name}")
            for language in CHECKS for path in sorted((SAVED / language).iterdir())]


def test_both_languages_have_saved_inputs() -> None:
    for language in CHECKS:
        assert any((SAVED / language).iterdir()), language


@pytest.mark.parametrize(("language", "path"), _inputs())
def test_saved_input(language: str, path: Path) -> None:
    CHECKS[language](path.read_bytes())
