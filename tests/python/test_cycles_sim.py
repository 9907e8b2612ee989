"""`check` and `measure` find exactly what the simulators' own monitors printed.

tests/data/cycles/ holds three designs simulated by Icarus Verilog (VCD) and Verilator (FST);
each testbench's monitor printed, at every rising edge, the failing attempts of a property,
the counts of the others and every latency (README.md there).
"""

import json
import re
from collections import defaultdict
from pathlib import Path

import pytest

import wavesift
from wavesift.cli import main

DATA = Path(__file__).resolve().parents[2] / "tests" / "data" / "cycles"

PROPERTIES = {
    "stall": "valid && !ready |=> valid && $stable(data)",
    "ack": "disable iff (!rst_n) $rose(req) |-> ##[1:4] ack",
    "underflow": "pop |-> !empty",
    "fill": "disable iff (!rst_n) (push && !pop && !full)[*2] |=> count == $past(count, 2) + 2",
}
LATENCIES = {  # name: (start, end, disable)
    "wait": ("$rose(valid)", "valid && ready", None),
    "ack": ("$rose(req)", "ack", "!rst_n"),
    "busy": ("$fell(empty)", "$rose(empty)", None),
}
DESIGNS = {"handshake": (["stall"], ["wait"]), "reqack": (["ack"], ["ack"]),
           "fifo": (["underflow", "fill"], ["busy"])}
RUNS = [(design, sim) for design in DESIGNS for sim in ("iverilog", "verilator")]


def trace_path(design, sim):
    return DATA / f"{design}.{sim}.{'vcd' if sim == 'iverilog' else 'fst'}"


def expectations(design, sim):
    """{kind: {name: [fields, ...]}} from the monitor's lines, fields as ints."""
    out = defaultdict(lambda: defaultdict(list))
    for line in (DATA / f"{design}.{sim}.expect").read_text().splitlines():
        kind, name, *fields = line.split()
        out[kind][name].append({k: int(v) for k, v in (f.split("=") for f in fields)})
    return out


@pytest.fixture(scope="module")
def loaded():
    return {run: wavesift.load(trace_path(*run)) for run in RUNS}


def scope_of(design, sim):
    return design if sim == "iverilog" else f"TOP.{design}"  # Verilator adds a TOP scope


@pytest.mark.parametrize("design, sim", RUNS)
def test_check_finds_the_monitors_failures(loaded, design, sim):
    expected = expectations(design, sim)
    view = wavesift.cycles(loaded[design, sim], "clk", scope=scope_of(design, sim))
    for name in DESIGNS[design][0]:
        result = wavesift.check(view, PROPERTIES[name], scope=scope_of(design, sim))
        (summary,) = expected["SUMMARY"][name]
        assert [(a.start, a.end) for a in result.failures] == \
            [(f["start"], f["end"]) for f in expected["FAIL"][name]], name
        assert [a.start for a in result.pending] == \
            [f["start"] for f in expected["PENDING"][name]], name
        assert (result.cycles, result.failure_count, result.success_count,
                result.disabled_count, len(result.pending)) == \
            (summary["cycles"], summary["failed"], summary["held"], summary["disabled"],
             summary["pending"]), name
        for attempt in result.failures:  # each edge 10 ns after the previous, from 5 ns
            assert (attempt.start_time, attempt.end_time) == \
                (10 * attempt.start + 5, 10 * attempt.end + 5)


@pytest.mark.parametrize("design, sim", RUNS)
def test_measure_finds_the_monitors_latencies(loaded, design, sim):
    expected = expectations(design, sim)
    for name in DESIGNS[design][1]:
        start, end, disable = LATENCIES[name]
        found = wavesift.measure(loaded[design, sim], start, end, "clk", disable=disable,
                                 scope=scope_of(design, sim))
        lines = expected["LATENCY"][name]
        assert [(p.start, p.end, p.cycles, p.time) for p in found.pairs] == \
            [(f["start"], f["end"], f["cycles"], f["time"]) for f in lines]
        assert [cycle for cycle, _ in found.unmatched] == \
            [f["start"] for f in expected["UNMATCHED"][name]]
        assert [cycle for cycle, _ in found.disabled] == \
            [f["start"] for f in expected["DISABLED"][name]]
        cycles = [f["cycles"] for f in lines]
        assert (found.min_cycles, found.max_cycles, found.mean_cycles) == \
            (min(cycles), max(cycles), sum(cycles) / len(cycles))
        times = [f["time"] for f in lines]
        assert (found.min_time, found.max_time, found.mean_time) == \
            (min(times), max(times), sum(times) / len(times))


def test_the_monitors_saw_what_the_tests_rely_on():
    """Failures, pending, disabled attempts and disabled and unmatched starts all occur."""
    seen = defaultdict(int)
    for design, sim in RUNS:
        for kind, names in expectations(design, sim).items():
            seen[kind] += sum(len(lines) for lines in names.values())
    assert all(seen[kind] > 0 for kind in
               ("FAIL", "PENDING", "LATENCY", "UNMATCHED", "DISABLED")), dict(seen)
    summaries = [s for design, sim in RUNS
                 for s in expectations(design, sim)["SUMMARY"]["ack"]]
    assert all(s["disabled"] > 0 for s in summaries)


def run_cli(*argv):
    import io

    out, err = io.StringIO(), io.StringIO()
    code = main([str(a) for a in argv], stdout=out, stderr=err)
    return code, out.getvalue(), err.getvalue()


def test_command_line_check_gates_and_draws_each_failure(tmp_path):
    path = trace_path("reqack", "iverilog")
    code, out, err = run_cli("check", path, PROPERTIES["ack"], "--clock", "clk", "--json",
                             "--plot", tmp_path)
    assert (code, err) == (1, "")
    doc = json.loads(out)
    expected = expectations("reqack", "iverilog")
    assert [(f["start_cycle"], f["end_cycle"]) for f in doc["failures"]] == \
        [(f["start"], f["end"]) for f in expected["FAIL"]["ack"]]
    view = wavesift.cycles(wavesift.load(path), "clk")
    for failure in doc["failures"]:
        assert failure["end_index"] == view.edge_index(failure["end_cycle"])
        base_time = view.base.timestamp(failure["end_index"])
        assert base_time == failure["end_time"] == 10 * failure["end_cycle"] + 5
    assert [Path(p).name for p in doc["plots"]] == \
        [f"failure-{f['start']:08d}.svg" for f in expected["FAIL"]["ack"]]
    svg = Path(doc["plots"][0]).read_text()
    assert "reqack.ack" in svg and "reqack.rst_n" in svg and "reqack.clk" in svg
    passing = run_cli("check", path, "$rose(req) |-> ##[1:6] ack", "--clock", "clk",
                      "--disable", "!rst_n")
    assert passing[0] == 0 and "0 failed" in passing[1] and "1 pending" in passing[1]


def test_command_line_measure(tmp_path):
    path = trace_path("handshake", "verilator")
    code, out, err = run_cli("measure", path, "--start", "$rose(valid)", "--end",
                             "valid && ready", "--clock", "clk", "--json")
    assert (code, err) == (0, "")
    doc = json.loads(out)
    lines = expectations("handshake", "verilator")["LATENCY"]["wait"]
    assert [(p["start_cycle"], p["end_cycle"], p["cycles"], p["time"]) for p in doc["pairs"]] \
        == [(f["start"], f["end"], f["cycles"], f["time"]) for f in lines]
    histogram = {row["low"]: row["count"] for row in doc["histogram"]}
    assert all(row["low"] == row["high"] for row in doc["histogram"])
    assert histogram == {c: sum(f["cycles"] == c for f in lines)
                         for c in range(min(histogram), max(histogram) + 1)}
    code, text, _ = run_cli("measure", path, "--start", "$rose(valid)", "--end",
                            "valid && ready", "--clock", "clk")
    assert re.search(r"^cycles\s+0\s+6\s+", text, re.MULTILINE)
    assert f"{len(lines)} latencies" in text
