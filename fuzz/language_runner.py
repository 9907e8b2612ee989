"""Runs one check of tests/python/language_checks.py under atheris, the wavesift package's
Python code instrumented for coverage (the engine is fuzzed by the C++ targets)."""

import sys
from pathlib import Path

import atheris  # type: ignore[import-untyped]


def fuzz(check_name: str) -> None:
    """Fuzzes `language_checks.<check_name>` with libFuzzer's options from the command line."""
    sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "python"))
    with atheris.instrument_imports(include=["wavesift"]):
        import language_checks
    atheris.Setup(sys.argv, getattr(language_checks, check_name))
    atheris.Fuzz()
