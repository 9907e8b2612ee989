"""Property checks over many cycles, and what building a clocked view costs.

check: builds (once, cached in bench/data/) a VCD with a clock of N cycles (2 N clock steps)
and random req and ack (each changing at the rising edge, as a register does), then times
`wavesift.check(trace, "req |-> ##[1:4] ack", clock="clk")`: the first call (building the
view's columns of req and ack) and later calls (columns built), in wall-clock and CPU time.
The failures are counted a second way, with the engine's own search on raw time steps. Then
a few wider properties, once each.

columns: times the first use of one signal of a clocked view (building its sampled column)
in traces with more and more other signals (it should not change) and for signals with more
and more changes (it should grow with changes + edges, not with the trace's size).

usage: python bench/check_bench.py check [--cycles 10000000]
       python bench/check_bench.py columns [--cycles 200000]
"""

import argparse
import os
import random
import time

import wavesift

HEADER = "$timescale 1ns $end\n$scope module top $end\n"
REPEATS = 7
WIDER = ["req |-> ##[1:100] ack", "req ##[1:50] ack |-> ##[0:50] !req",
         "not (req[*1:20] ##1 ack[*1:20])", "req ##[0:60] ack ##[0:60] req"]


def write_vcd(path, cycles, signals, rate, seed=1):
    """A clock (period 10) and `signals` one-bit signals (name, code) that each take a new
    random value at a rising edge with probability `rate[name]`."""
    rng = random.Random(seed)
    with open(path + ".part", "w") as f:
        f.write(HEADER + "$var wire 1 ! clk $end\n")
        f.writelines(f"$var wire 1 {code} {name} $end\n" for name, code in signals)
        f.write("$upscope $end\n$enddefinitions $end\n#0\n0!\n")
        f.writelines(f"0{code}\n" for _, code in signals)
        value = {code: 0 for _, code in signals}
        out = []
        for k in range(cycles):
            out.append(f"#{10 * k + 5}\n1!\n")
            for name, code in signals:
                if rng.random() < rate[name]:
                    bit = rng.getrandbits(1)
                    if bit != value[code]:
                        value[code] = bit
                        out.append(f"{bit}{code}\n")
            out.append(f"#{10 * k + 10}\n0!\n")
            if len(out) > 200_000:
                f.write("".join(out))
                out.clear()
        f.write("".join(out))
    os.replace(path + ".part", path)


def cached(path, make):
    os.makedirs("bench/data", exist_ok=True)
    if not os.path.exists(path):
        start = time.perf_counter()
        make()
        print(f"wrote {path} in {time.perf_counter() - start:.0f} s")
    return path


def timed(fn):
    wall, cpu = time.perf_counter(), time.process_time()
    result = fn()
    return time.perf_counter() - wall, time.process_time() - cpu, result


def bench_check(cycles):
    path = cached(f"bench/data/check_{cycles}.vcd", lambda: write_vcd(
        f"bench/data/check_{cycles}.vcd", cycles, [("req", '"'), ("ack", "#")],
        {"req": 0.5, "ack": 0.5}))
    wall, _, trace = timed(lambda: wavesift.load(path))
    print(f"load: {wall:.2f} s, {trace.max_index() + 1:,} time steps")
    prop = "req |-> ##[1:4] ack"
    view = wavesift.cycles(trace, "clk")
    wall, cpu, result = timed(lambda: wavesift.check(view, prop, limit=100))
    print(f"check, first (builds the columns of req and ack): {wall:.3f} s wall, "
          f"{cpu:.3f} s CPU, {view.cycle_count / wall / 1e6:.0f} M cycles/s")
    runs = [timed(lambda: wavesift.check(view, prop, limit=100)) for _ in range(5)]
    wall, cpu = min(r[0] for r in runs), min(r[1] for r in runs)
    print(f"check, columns built (best of 5): {wall:.3f} s wall, {cpu:.3f} s CPU, "
          f"{view.cycle_count / wall / 1e6:.0f} M cycles/s")
    print(f"{result.cycles:,} attempts: {result.failure_count:,} failed, "
          f"{result.success_count:,} held, {len(result.pending)} pending")
    # The same failures found by the engine's search on raw time steps: at a rising edge k
    # the sampled req is req@-1; ack sampled d cycles later is ack@(2d - 1).
    raw = "$rose(clk) && req@-1 && " + " && ".join(f"!(ack@{2 * d - 1})" for d in range(1, 5)) \
        + " && clk@8"
    assert wavesift.count(trace, raw) == result.failure_count
    print("failure count confirmed by a search on raw time steps")
    # Wider properties: the cost grows with the ways a sequence can match.
    for wider in WIDER:
        wall, cpu, found = timed(lambda w=wider: wavesift.check(view, w, limit=100))
        print(f"{wider}: {wall:.3f} s wall, {cpu:.3f} s CPU, "
              f"{found.failure_count:,} failures")


def bench_columns(cycles):
    print(f"first use of one signal of the clocked view (its column built), best of {REPEATS} "
          "views")
    print("| other signals | changes of the signal | edges | build |")
    print("|---|---|---|---|")
    codes = [chr(c) for c in range(35, 127)]

    def code(k):
        return codes[k % len(codes)] + codes[k // len(codes)] * (k >= len(codes))

    for others in (0, 100, 1000):
        signals = [("probe", "!!")] + [(f"s{k}", code(k)) for k in range(others)]
        rate = {name: 0.05 for name, _ in signals} | {"probe": 0.5}
        path = cached(f"bench/data/columns_{cycles}_{others}.vcd",
                      lambda s=signals, r=rate, o=others: write_vcd(
                          f"bench/data/columns_{cycles}_{o}.vcd", cycles, s, r))
        _report(wavesift.load(path), "top.probe", others)
    signals = [(f"p{k}", code(k)) for k in range(4)]
    rates = {"p0": 0.001, "p1": 0.01, "p2": 0.1, "p3": 1.0}
    path = cached(f"bench/data/columns_{cycles}_rates.vcd",
                  lambda: write_vcd(f"bench/data/columns_{cycles}_rates.vcd", cycles,
                                    signals, rates))
    trace = wavesift.load(path)
    for name, _ in signals:
        _report(trace, f"top.{name}", 0)


def _report(trace, name, others):
    best = float("inf")
    for _ in range(REPEATS):
        view = wavesift.cycles(trace, "clk")
        start = time.perf_counter()
        view.value(name, 0)
        best = min(best, time.perf_counter() - start)
    changes = len(trace.changes(name)) - 1
    print(f"| {others:,} | {changes:,} | {view.cycle_count:,} | {best * 1e3:.1f} ms |")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("what", choices=["check", "columns"])
    ap.add_argument("--cycles", type=int)
    args = ap.parse_args()
    if args.what == "check":
        bench_check(args.cycles or 10_000_000)
    else:
        bench_columns(args.cycles or 200_000)


if __name__ == "__main__":
    main()
