"""wavesift.scan on generated regressions: answers equal to a plain loop, in path order,
on the local process pool and on any executor; bad traces and dying workers as rows."""

import sys
from concurrent.futures import ThreadPoolExecutor

import pandas
import pytest
from scan_helpers import (
    HANDSHAKE,
    STATE_3,
    KillWorker,
    UnsendableAnswer,
    answers_of,
    expected_rows,
    handshake_vcd,
    write_regression,
)

import wavesift
from wavesift.scanning.running import WORKER_DIED


@pytest.fixture(scope="module")
def regression(tmp_path_factory):
    return write_regression(tmp_path_factory.mktemp("regression"), 10)


def test_local_pool_answers_as_a_plain_loop_in_path_order(regression):
    seen = []
    results = wavesift.scan(regression, count=HANDSHAKE, find=STATE_3, limit=3, workers=2,
                            on_result=seen.append)
    assert [row.path for row in results] == regression
    assert answers_of(results) == expected_rows(regression, limit=3)
    assert sorted(row.path for row in seen) == regression
    assert results.labels == [f"count {HANDSHAKE}", f"find {STATE_3}"]
    # The fixture's even seeds never reach state 3: a "never reached" question.
    assert [row.answers[f"find {STATE_3}"].count == 0 for row in results] \
        == [seed % 2 == 0 for seed in range(10)]
    assert all(row.load_seconds >= 0 and row.answer_seconds >= 0 for row in results)


def test_glob_is_expanded_recursively_and_sorted(tmp_path):
    for name in ("b/run_2.vcd", "a/run_9.vcd", "a/deep/run_1.vcd", "c/notes.txt"):
        (tmp_path / name).parent.mkdir(parents=True, exist_ok=True)
        (tmp_path / name).write_text(handshake_vcd(1))
    results = wavesift.scan(str(tmp_path / "**" / "*.vcd"), count=HANDSHAKE, workers=1)
    assert [row.path for row in results] == sorted(
        str(tmp_path / name) for name in ("b/run_2.vcd", "a/run_9.vcd", "a/deep/run_1.vcd"))
    with pytest.raises(FileNotFoundError, match="no file matches"):
        wavesift.scan(str(tmp_path / "*.fst"), count=HANDSHAKE)
    assert wavesift.scan([], count=HANDSHAKE) == []


def test_bad_traces_are_rows_with_their_error_and_the_scan_goes_on(tmp_path, regression):
    missing = str(tmp_path / "missing.vcd")
    garbage = tmp_path / "garbage.fst"
    garbage.write_bytes(b"\x00\x01not an fst file at all" * 10)
    no_state = tmp_path / "no_state.vcd"
    no_state.write_text(handshake_vcd(1).replace("$var wire 4 $ state [3:0] $end\n", ""))
    paths = [regression[0], missing, str(garbage), str(no_state), regression[1]]
    results = wavesift.scan(paths, count=HANDSHAKE, find=STATE_3, workers=2)
    assert [row.path for row in results] == paths
    assert [row.status for row in results] == ["ok", "error", "error", "error", "ok"]
    assert results[1].error.startswith("load: FileNotFoundError")
    assert results[2].error.startswith("load: ValueError: ")
    assert results[1].answers == results[2].answers == {}
    # A question this trace cannot answer fails alone: the other answer is kept.
    assert results[3].error == f"find {STATE_3}: ExpressionError: unknown signal 'state' " \
                               "at column 1"
    assert list(results[3].answers) == [f"count {HANDSHAKE}"]
    assert [row.path for row in results.errors()] == paths[1:4]


@pytest.mark.parametrize("arguments, error, message", [
    ({"check": "valid |->", "clock": "clk"}, ValueError, "ends too early"),
    ({"check": "valid |-> ready"}, ValueError, "check= needs clock="),
    ({"measure": {"latency": "valid ##[1:$] ready"}}, NotImplementedError,
     "measure questions are not available yet: .* wavesift.measure"),
    ({"find": "state =="}, ValueError, "at column 9"),
    ({"count": [HANDSHAKE, HANDSHAKE]}, ValueError, "asked twice"),
    ({"count": {"a": "valid"}, "find": {"a": "ready"}}, ValueError, "same label"),
    ({"count": 3}, TypeError, "takes expression texts"),
    ({"count": "valid", "clock": "clk"}, ValueError, "clock= is the sampling clock"),
    ({"count": "valid", "workers": 2, "executor": ThreadPoolExecutor(1)}, ValueError,
     "at most one"),
    ({"count": "valid", "workers": 0}, ValueError, "at least 1"),
    ({"find": "valid", "limit": -1}, ValueError, "must not be negative"),
])
def test_what_no_trace_could_answer_is_refused_before_loading(arguments, error, message):
    loaded = []
    with pytest.raises(error, match=message):
        wavesift.scan(["/nonexistent.vcd"], on_result=loaded.append, **arguments)
    assert loaded == []


def test_labels_limit_and_pictures(regression):
    results = wavesift.scan(regression[:4], find={"three": STATE_3, "both": HANDSHAKE},
                            limit=2, pictures=True, window=3, workers=2)
    expected = expected_rows(regression[:4], limit=2)
    for row, (_, total, first) in zip(results, expected):
        three = row.answers["three"]
        assert (three.count, [(m.index, m.time) for m in three.matches]) == (total, first)
        assert three.to_json()["truncated"] == (total > 2)
        # A picture for each answer with a match, around its first match.
        assert ("three" in row.pictures) == bool(total)
        assert "both" in row.pictures
        drawn = {"three": ["top.state"], "both": ["top.valid", "top.ready"]}
        for label, picture in row.pictures.items():
            first = row.answers[label].matches[0]
            assert picture.startswith("<svg")
            assert [name for name in drawn[label] if f'data-name="{name}"' in picture] \
                == drawn[label]
            assert f"{label} @ index {first.index}, time {first.time}" in picture
    assert results.to_pandas().columns.tolist()[6:] == [
        "three count", "three first index", "three first time",
        "both count", "both first index", "both first time"]


def test_to_pandas(regression, tmp_path, monkeypatch):
    paths = regression[:3] + [str(tmp_path / "missing.vcd")]
    results = wavesift.scan(paths, count=HANDSHAKE, find=STATE_3, workers=1)
    frame = results.to_pandas()
    assert frame["path"].tolist() == paths
    assert frame["status"].tolist() == ["ok", "ok", "ok", "error"]
    expected = expected_rows(paths[:3])
    assert frame[f"count {HANDSHAKE}"].tolist()[:3] == [count for count, _, _ in expected]
    first_index = frame[f"find {STATE_3} first index"]
    assert str(first_index.dtype) == "Int64"
    assert [None if pandas.isna(v) else v for v in first_index] == [
        first[0][0] if first else None for _, _, first in expected] + [None]
    monkeypatch.setitem(sys.modules, "pandas", None)
    with pytest.raises(ImportError, match=r"pip install pandas"):
        results.to_pandas()


def test_any_executor_runs_it_and_stays_usable(regression):
    with ThreadPoolExecutor(2) as executor:
        results = wavesift.scan(regression, count=HANDSHAKE, find=STATE_3, executor=executor)
        assert executor.submit(len, "still running").result() == 13
    assert answers_of(results) == expected_rows(regression)


def test_a_worker_killed_mid_scan_loses_no_trace(tmp_path):
    paths = write_regression(tmp_path, 8, poisoned={3})
    results = wavesift.scan(paths, count=HANDSHAKE, find=STATE_3, workers=2,
                            questions=[KillWorker(str(tmp_path / "killed-once"))])
    assert (tmp_path / "killed-once").exists()
    assert [row.path for row in results] == paths
    assert answers_of(results) == expected_rows(paths)


def test_only_the_trace_whose_worker_dies_every_time_is_an_error(tmp_path):
    paths = write_regression(tmp_path, 9, poisoned={2, 3})
    results = wavesift.scan(paths, count=HANDSHAKE, find=STATE_3, workers=2,
                            questions=[KillWorker()])
    assert [row.path for row in results] == paths
    assert [row.status for row in results] == ["error" if i in (2, 3) else "ok"
                                               for i in range(9)]
    assert {results[2].error, results[3].error} == {WORKER_DIED}
    healthy = [path for i, path in enumerate(paths) if i not in (2, 3)]
    assert answers_of([row for row in results if row.status == "ok"]) == expected_rows(healthy)


def test_a_result_that_cannot_come_back_is_an_error_row(regression):
    results = wavesift.scan(regression[:3], count=HANDSHAKE, questions=[UnsendableAnswer()],
                            workers=2)
    assert [row.path for row in results] == regression[:3]
    for row in results:
        assert row.status == "error"
        assert row.error.startswith("the task failed in its worker: ")


def test_checks_agree_with_check_and_fail_the_trace(regression):
    prop = "valid |-> ##[0:2] ready"
    results = wavesift.scan(regression[:3], check=prop, clock="clk", pictures=True, workers=2)
    for row in results:
        expected = wavesift.check(wavesift.load(row.path), prop, clock="clk")
        answer = row.answers[f"check {prop}"]
        assert answer.failures == expected.failure_count
        assert answer.failed() == row.failed() == (expected.failure_count > 0)
        if expected.failures:
            first = expected.failures[0]
            assert (answer.first_cycle, answer.first.time) == (first.end, first.end_time)
            assert row.pictures[f"check {prop}"].startswith("<svg")
