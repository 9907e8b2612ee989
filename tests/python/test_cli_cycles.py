"""The command line's clocked options and commands on the bundled example: find and count at
a clock's edges and in time windows, check and measure, their documents and their errors."""

import json

import pytest
from test_cli import VCD, run, run_json, validate

import wavesift


def test_find_at_clock_edges_reports_cycles_and_sampled_values():
    doc = run_json("find", VCD, "valid && ready", "--clock", "clk", "--values", "pc",
                   "--limit", 2)
    assert doc["count"] == 89
    assert doc["matches"] == [{"index": 11, "cycle": 5, "time": 55, "values": {"cpu.pc": 8}},
                              {"index": 13, "cycle": 6, "time": 65, "values": {"cpu.pc": 12}}]
    code, out, _ = run("find", VCD, "valid && ready", "--clock", "clk", "--limit", 1)
    assert code == 0 and out.splitlines()[0].split() == ["cycle", "time"]
    assert out.splitlines()[2].split() == ["5", "55", "ns"]


@pytest.mark.parametrize("options, keywords", [
    (["--start", "100ns", "--end", "200"], {"start": "100ns", "end": 200}),
    (["--clock", "clk", "--start", "100ns", "--end", "200"],
     {"clock": "clk", "start": "100ns", "end": 200}),
    (["--clock", "clk", "--edge", "negedge"], {"clock": "clk", "edge": "negedge"}),
    (["--clock", "clk", "--disable", "pc < 100"], {"clock": "clk", "disable": "pc < 100"}),
])
def test_count_and_find_options_are_those_of_the_package(options, keywords):
    trace = wavesift.load(VCD)
    expected = wavesift.find_times(trace, "valid && ready", **keywords)
    assert expected and all(100 <= t <= 200 for t in expected if "start" in keywords)
    assert run_json("count", VCD, "valid && ready", *options)["count"] == len(expected)
    doc = run_json("find", VCD, "valid && ready", *options)
    assert [m["time"] for m in doc["matches"]] == expected


def test_check_document_and_exit_codes():
    code, out, err = run("check", VCD, "valid |-> ##[0:2] ready", "--clock", "clk", "--json",
                         "--limit", 1)
    assert (code, err) == (1, "")
    doc = json.loads(out)
    validate(doc)
    assert (doc["failure_count"], doc["success_count"], doc["truncated"]) == (4, 196, True)
    assert doc["failures"] == [{"start_cycle": 94, "start_index": 189, "start_time": 945,
                                "end_cycle": 96, "end_index": 193, "end_time": 965}]
    doc = run_json("check", VCD, "valid |-> ##[0:4] ready", "--clock", "clk")
    assert doc["passed"] and doc["failures"] == [] and doc["disable"] is None
    code, out, _ = run("check", VCD, "valid |-> ##[0:2] ready", "--clock", "clk")
    assert code == 1 and out.splitlines()[0].split() == ["started", "time", "failed", "time"]
    assert out.splitlines()[-1] == \
        "200 attempts: 4 failed, 196 held, 0 disabled, 0 pending at the end"


def test_measure_document_and_table():
    doc = run_json("measure", VCD, "--start", "$rose(valid)", "--end", "valid && ready",
                   "--clock", "clk", "--limit", 2)
    assert (doc["count"], doc["unmatched_count"], doc["disabled_count"]) == (45, 0, 0)
    assert doc["latency_cycles"] == {"min": 0, "max": 4, "mean": 24 / 45}
    assert doc["latency_time"] == {"min": 0, "max": 40, "mean": 240 / 45}
    assert doc["pairs"][0] == {"start_cycle": 4, "start_index": 9, "start_time": 45,
                               "end_cycle": 5, "end_index": 11, "end_time": 55,
                               "cycles": 1, "time": 10}
    assert [(r["low"], r["count"]) for r in doc["histogram"]] == \
        [(0, 31), (1, 9), (2, 2), (3, 1), (4, 2)]
    _, out, _ = run("measure", VCD, "--start", "$rose(valid)", "--end", "valid && ready",
                    "--clock", "clk", "--limit", 0)
    assert "time     0 ns  40 ns  5.33 ns" in out
    assert out.splitlines()[-1] == "45 latencies (0 shown), 0 starts without an end, 0 disabled"


@pytest.mark.parametrize("argv, message", [
    (["find", VCD, "valid", "--clock", "nope"], "clock: unknown signal 'nope'"),
    (["count", VCD, "valid", "--start", "2us", "--end", "1us"], "ends (1us) before it starts"),
    (["count", VCD, "valid", "--end", "5 parsecs"], "not a time"),
    (["check", VCD, "valid |-> ##[1:$] ready", "--clock", "clk"], "bad property: unbounded"),
    (["check", VCD, "valid"], "the following arguments are required: --clock"),
    (["check", VCD, "valid", "--clock", "clk", "--edge", "up"], "invalid choice"),
    (["measure", VCD, "--start", "valid", "--end", "ready &&", "--clock", "clk"],
     "bad expression"),
])
def test_errors(argv, message):
    code, out, err = run(*argv)
    assert (code, out) == (2, "")
    assert err.startswith("wavesift: error: ") and message in err and err.count("\n") == 1
