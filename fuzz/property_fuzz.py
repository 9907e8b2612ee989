"""Fuzzes the property language under atheris: `python fuzz/property_fuzz.py [libFuzzer options]`.

The check is tests/python/language_checks.py's check_property; the wavesift package's Python
code is instrumented for coverage (the engine is fuzzed by the C++ targets).
"""

import sys
from pathlib import Path

import atheris  # type: ignore[import-untyped]

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "python"))
with atheris.instrument_imports(include=["wavesift"]):
    from language_checks import check_property

if __name__ == "__main__":
    atheris.Setup(sys.argv, check_property)
    atheris.Fuzz()
