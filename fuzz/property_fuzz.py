"""Fuzzes the property language under atheris: `python fuzz/property_fuzz.py [libFuzzer options]`.

The check is tests/python/language_checks.py's check_property.
"""

from language_runner import fuzz

if __name__ == "__main__":
    fuzz("check_property")
