"""The searches of search_bench.py, timed in wall-clock and in CPU time, best of N.

On a machine shared with other work the wall-clock time of a parallel search moves with the
load; the CPU time it takes (all threads together) much less. indices per CPU-second times
the number of cores is what the search would reach on idle cores.

usage: python bench/search_cpu_bench.py [--steps 10000000] [--repeat 7]
"""

import argparse
import os
import time
from collections.abc import Callable

from search_bench import make_vcd

from wavesift import PyExpr as E
from wavesift import PyTrace


def best_of(repeat: int, fn: Callable[[], int]) -> tuple[float, float, int]:
    """Best wall and CPU seconds of `repeat` runs, and the (match count) result."""
    wall = cpu = float("inf")
    result = 0
    for _ in range(repeat):
        w0, c0 = time.perf_counter(), time.process_time()
        result = fn()
        wall = min(wall, time.perf_counter() - w0)
        cpu = min(cpu, time.process_time() - c0)
    return wall, cpu, result


def signal(t: PyTrace, name: str) -> E:
    sid = t.signal_id(name)
    assert sid is not None, name
    return E.signal(sid)


def queries(t: PyTrace, e: E) -> dict[str, Callable[[], int]]:
    """Each search, reduced to its number of matches."""

    def find() -> int:
        return len(t.find(e))

    def parallel_find() -> int:
        return len(t.parallel_find(e))

    def parallel_count() -> int:
        return t.parallel_count(e)

    return {"find": find, "parallel_find": parallel_find, "parallel_count": parallel_count}


def main() -> None:
    ap = argparse.ArgumentParser()
    ap.add_argument("--steps", type=int, default=10_000_000)
    ap.add_argument("--repeat", type=int, default=7)
    args = ap.parse_args()
    os.makedirs("bench/data", exist_ok=True)
    path = f"bench/data/search_{args.steps}.vcd"
    if not os.path.exists(path):
        make_vcd(path, args.steps)  # type: ignore[no-untyped-call]
    t = PyTrace.from_vcd(path)
    n = t.max_index() + 1
    expr = signal(t, "top.a").eq_(E.const_int(1)).and_(signal(t, "top.b").gt_(E.const_int(3)))
    busy = expr.and_(signal(t, "top.clk"))
    print(f"{n} indices, load average {os.getloadavg()[0]:.1f} at the start")
    for label, e in (("(a == 1) and (b > 3)", expr), ("... and clk", busy)):
        counts = set()
        for name, query in queries(t, e).items():
            wall, cpu, count = best_of(args.repeat, query)
            counts.add(count)
            print(
                f"{label:22} {name:15} wall {wall * 1e3:7.1f} ms {n / wall / 1e6:6.0f} M/s"
                f"   cpu {cpu * 1e3:7.1f} ms {n / cpu / 1e6:6.0f} M/cpu-s"
            )
        assert len(counts) == 1, f"the searches disagree: {counts}"
    print(f"load average {os.getloadavg()[0]:.1f} at the end")


if __name__ == "__main__":
    main()
