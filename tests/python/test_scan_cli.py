"""`wavesift scan`: its JSON document (as docs/cli.md describes it), table, exit codes,
progress bar and triage page."""

import io
import json

import pytest
from scan_helpers import HANDSHAKE, STATE_3, expected_rows, write_regression

from wavesift.cli import main


class Terminal(io.StringIO):
    def isatty(self):
        return True


@pytest.fixture(scope="module")
def regression(tmp_path_factory):
    return write_regression(tmp_path_factory.mktemp("regression"), 4)


def run(*argv, stderr=None):
    stdout, stderr = io.StringIO(), stderr if stderr is not None else io.StringIO()
    code = main(["scan", *argv], stdout=stdout, stderr=stderr)
    return code, stdout.getvalue(), stderr.getvalue()


def test_json_document(regression, tmp_path):
    missing = str(tmp_path / "missing.vcd")
    pattern = regression[0].replace("test_000", "test_*")
    code, out, err = run(pattern, missing, "--count", HANDSHAKE, "--find", STATE_3,
                         "--limit", "2", "--workers", "2", "--json")
    assert (code, err) == (1, "")
    doc = json.loads(out)
    assert {k: doc[k] for k in ("schema", "command", "traces", "ok", "errors", "html")} \
        == {"schema": 1, "command": "scan", "traces": 5, "ok": 4, "errors": 1, "html": None}
    assert doc["questions"] == [
        {"kind": "count", "label": f"count {HANDSHAKE}", "expression": HANDSHAKE,
         "scope": ""},
        {"kind": "find", "label": f"find {STATE_3}", "expression": STATE_3, "scope": "",
         "limit": 2}]
    rows = doc["results"]
    assert [row["path"] for row in rows] == regression + [missing]
    for row, (count, total, first) in zip(rows, expected_rows(regression, limit=2)):
        assert set(row) == {"path", "status", "error", "load_seconds", "answer_seconds",
                            "worker", "answers"}
        assert (row["status"], row["error"]) == ("ok", None)
        assert row["answers"] == {
            f"count {HANDSHAKE}": {"count": count},
            f"find {STATE_3}": {"count": total, "truncated": total > 2,
                                "matches": [{"index": i, "time": t} for i, t in first]}}
        assert row["load_seconds"] >= 0 and row["answer_seconds"] >= 0
    assert rows[-1]["status"] == "error" and rows[-1]["answers"] == {}
    assert rows[-1]["error"].startswith("load: FileNotFoundError")
    assert rows[-1]["answer_seconds"] is None


def test_table_and_exit_code_when_all_answer(regression):
    code, out, err = run(*regression[:2], "--count", HANDSHAKE, "--find", STATE_3)
    assert (code, err) == (0, "")
    lines = out.splitlines()
    assert lines[0].split() == ["trace", "status", "count", "valid", "&&", "ready", "find",
                                "state", "==", "3", "error"]
    assert lines[2].startswith(regression[0]) and lines[3].startswith(regression[1])
    assert lines[-1] == "2 traces: 2 ok, 0 with errors"


@pytest.mark.parametrize("argv, message", [
    (["/nonexistent/*.vcd", "--count", "a"], "no file matches /nonexistent/*.vcd"),
    (["{trace}", "--count", "valid &&"], "bad expression: expected a signal name"),
    (["{trace}", "--check", "valid |->", "--clock", "clk"], "ends too early"),
    (["{trace}", "--count", "a", "--workers", "2", "--scheduler", "tcp://127.0.0.1:1"],
     "not allowed with argument"),
    (["{trace}", "--count", "a", "--workers", "0"], "must be at least 1"),
    (["{trace}", "--count", "a", "--html", "/nonexistent/report.html"],
     "--html: cannot write /nonexistent/report.html"),
])
def test_usage_errors_exit_2_with_one_line(regression, argv, message):
    code, out, err = run(*[arg.format(trace=regression[0]) for arg in argv])
    assert (code, out) == (2, "")
    assert err.startswith("wavesift: error: ") and message in err
    assert err.count("\n") == 1


@pytest.mark.parametrize("stderr, json_output, bar", [
    (Terminal(), False, True), (Terminal(), True, False), (io.StringIO(), False, False)])
def test_progress_bar_only_on_a_terminal_without_json(regression, stderr, json_output, bar):
    argv = [*regression, "--count", HANDSHAKE] + (["--json"] if json_output else [])
    code, _, err = run(*argv, stderr=stderr)
    assert code == 0
    assert ("4/4" in err and "trace" in err) == bar
    assert err == "" or bar


def test_html_report_is_written(regression, tmp_path):
    report = tmp_path / "report.html"
    code, out, _ = run(*regression, "--find", STATE_3, "--html", str(report), "--json")
    assert code == 0 and json.loads(out)["html"] == str(report)
    page = report.read_text()
    assert page.count("<tr class=") == 4
    assert page.count("<svg") == sum(1 for _, total, _ in expected_rows(regression) if total)


def test_a_failing_check_exits_1(regression):
    code, out, err = run(*regression[:2], "--check", "valid |-> ready", "--clock", "clk",
                         "--json")
    assert (code, err) == (1, "")
    rows = json.loads(out)["results"]
    assert all(row["answers"]["check valid |-> ready"]["failures"] > 0 for row in rows)
