"""VCD load speed and peak memory through the Python module, both readings, best of N runs.

Each run is a fresh process, so that its peak RSS is the load's own.

usage: python bench/parallel_vcd.py FILE.vcd [--runs 3]
"""

import argparse
import os
import subprocess
import sys

RUN_ONE = """
import sys
sys.path.insert(0, {bench!r})
from load_measure import measure_load
from wavesift import PyTrace
load = PyTrace.from_vcd if {reading!r} == "exact" else PyTrace._from_vcd_faithful
trace, seconds, held, peak = measure_load(load, {path!r})
print(seconds, peak, trace.max_index() + 1)
"""


def run_one(path: str, reading: str) -> tuple[float, int, int]:
    code = RUN_ONE.format(bench=os.path.dirname(os.path.abspath(__file__)), reading=reading,
                          path=path)
    out = subprocess.run([sys.executable, "-c", code], check=True, capture_output=True,
                         text=True).stdout.split()
    return float(out[0]), int(out[1]), int(out[2])


def main() -> None:
    ap = argparse.ArgumentParser()
    ap.add_argument("path")
    ap.add_argument("--runs", type=int, default=3)
    args = ap.parse_args()
    size = os.path.getsize(args.path)
    print(f"file {size / 1e6:.1f} MB, load {os.getloadavg()[0]:.1f} before")
    for reading in ("exact", "faithful"):
        runs = [run_one(args.path, reading) for _ in range(args.runs)]
        seconds = min(r[0] for r in runs)
        peak = max(r[1] for r in runs)
        print(f"{reading:8} best {seconds:6.2f} s  {size / 1e6 / seconds:6.0f} MB/s  "
              f"peak RSS {peak / 1e6:6.0f} MB ({peak / size:.3f} x file)  "
              f"{runs[0][2]} indices  (runs: {', '.join(f'{r[0]:.2f}' for r in runs)} s)")
    print(f"load {os.getloadavg()[0]:.1f} after")


if __name__ == "__main__":
    main()
