"""Fuzzes the expression language under atheris: `python fuzz/expression_fuzz.py [libFuzzer options]`.

The check is tests/python/language_checks.py's check_expression.
"""

from language_runner import fuzz

if __name__ == "__main__":
    fuzz("check_expression")
