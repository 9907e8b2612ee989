"""Every input the load mutation test saved (tests/data/fuzz-regressions/load/) loads, or is
refused with ValueError, within load_sandbox's CPU and memory limits: a crash, hang or memory
blow-up found once stays fixed. An input whose note has a `known:` line is a fault left to
another change; it is expected to fail, strictly, so that the fix shows and the line goes.
"""

import json
import subprocess
import sys
from pathlib import Path

import pytest
from load_sandbox import ACCEPTED

HERE = Path(__file__).resolve().parent
SAVED = HERE.parents[1] / "tests" / "data" / "fuzz-regressions" / "load"


def _note(path: Path) -> Path:
    return path.with_name(path.name + ".txt")


def _saved() -> list[object]:
    params: list[object] = []
    for path in sorted(SAVED.iterdir()):
        if not path.is_file() or path.suffix in (".txt", ".md"):
            continue
        known = [line.removeprefix("known:").strip()
                 for line in _note(path).read_text(encoding="utf-8").splitlines()
                 if line.startswith("known:")]
        marks = [pytest.mark.xfail(strict=True, reason=known[0])] if known else []
        params.append(pytest.param(path, id=path.name, marks=marks))
    return params


@pytest.fixture(scope="module")
def outcomes() -> dict[str, dict[str, str]]:
    # One fresh interpreter forks a child per input: this process may run threads by now.
    inputs = [str(path) for path in sorted(SAVED.iterdir()) if path.suffix not in (".txt", ".md")]
    run = subprocess.run([sys.executable, str(HERE / "load_sandbox.py"), *inputs],
                         capture_output=True, text=True, check=True)
    return {outcome["path"]: outcome for outcome in map(json.loads, run.stdout.splitlines())}


def test_every_saved_input_has_its_note() -> None:
    for path in SAVED.iterdir():
        if path.suffix not in (".txt", ".md"):
            assert _note(path).is_file(), path


@pytest.mark.parametrize("path", _saved())
def test_saved_input_loads_or_is_refused(path: Path, outcomes: dict[str, dict[str, str]]) -> None:
    outcome = outcomes[str(path)]
    assert outcome["kind"] in ACCEPTED, f"{outcome['kind']}: {outcome['detail']}"
