"""Times opening an FST file and decoding its signals with wavesift and with pywellen, side by
side: each measurement in a fresh process, the two tools alternating, best of N.

usage: python bench/compare_fst.py FILE.fst [--runs 3] [--pywellen-python PY]

Tasks:
  open + 3 signals   open the file, then one value of each of its first three signals
  every signal       open the file, then decode every signal: wavesift through one query
                     over all signals (snapshot, which decodes them on every core), and one
                     by one (a value of each in turn, as pywellen's Python API goes)
Times are measured inside the child around the work (not the interpreter's start or the
import). wavesift runs in this interpreter; pywellen in --pywellen-python (default: this one),
e.g. a virtual environment with `pip install pywellen`. Both read a file already in the page
cache (it is read once first). Also printed: the child's CPU time (user + system, all
threads), its peak resident memory (the mapped file's pages included), the memory a wavesift
trace holds just opened and with every signal decoded, and the load average, since other
work on the machine inflates wall times.
"""

import argparse
import json
import os
import subprocess
import sys

# Each child prints one JSON line: wall seconds, CPU seconds, peak RSS in MB.
PRELUDE = """
import json, resource, sys, time
def finish(t0, c0):
    wall = time.perf_counter() - t0
    u = resource.getrusage(resource.RUSAGE_SELF)
    cpu = u.ru_utime + u.ru_stime - c0
    print(json.dumps([wall, cpu, u.ru_maxrss / 1024]))
def cpu_now():
    u = resource.getrusage(resource.RUSAGE_SELF)
    return u.ru_utime + u.ru_stime
path = sys.argv[1]
"""

WAVESIFT = {
    "open + 3 signals": """
import wavesift
c0, t0 = cpu_now(), time.perf_counter()
trace = wavesift.load(path)
for name in trace.signal_names()[:3]:
    trace.value(name, trace.max_index())
finish(t0, c0)
""",
    "every signal, one query": """
import wavesift
c0, t0 = cpu_now(), time.perf_counter()
trace = wavesift.load(path)
trace.engine.snapshot(trace.max_index())
finish(t0, c0)
""",
    "every signal, one by one": """
import wavesift
c0, t0 = cpu_now(), time.perf_counter()
trace = wavesift.load(path)
last = trace.max_index()
for name in trace.signal_names():
    trace.value(name, last)
finish(t0, c0)
""",
}

PYWELLEN = {
    "open + 3 signals": """
import pywellen
c0, t0 = cpu_now(), time.perf_counter()
waves = pywellen.Waveform(path)
for var in waves.all_vars()[:3]:
    var.signal.value_at(0)
finish(t0, c0)
""",
    "every signal, one by one": """
import pywellen
c0, t0 = cpu_now(), time.perf_counter()
waves = pywellen.Waveform(path)
for var in waves.all_vars():
    var.signal.value_at(0)
finish(t0, c0)
""",
}


# Anonymous memory (not the mapped file's pages) held by a trace just opened, and once every
# column is built.
MEMORY = """
import wavesift
def anon_mb():
    for line in open("/proc/self/status"):
        if line.startswith("RssAnon:"):
            return int(line.split()[1]) / 1024
before = anon_mb()
trace = wavesift.load(path)
opened = anon_mb() - before
trace.engine.snapshot(0)
print(json.dumps([opened, anon_mb() - before]))
"""


def run(python: str, script: str, path: str) -> list[float]:
    out = subprocess.run([python, "-c", PRELUDE + script, path], check=True,
                         capture_output=True, text=True).stdout
    result: list[float] = json.loads(out.strip().splitlines()[-1])
    return result


def read_into_page_cache(path: str | os.PathLike[str]) -> None:
    with open(path, "rb") as f:
        while f.read(1 << 24):
            pass


def cell(result: list[float]) -> str:
    wall, cpu, rss = result
    return f"{wall:.3f} s (CPU {cpu:.2f} s, {rss:.0f} MB)"


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("path")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--pywellen-python", default=sys.executable)
    args = parser.parse_args()
    tools = {"wavesift": (sys.executable, WAVESIFT),
             "pywellen": (args.pywellen_python, PYWELLEN)}

    read_into_page_cache(args.path)
    best: dict[tuple[str, str], list[float]] = {}  # (task, tool) -> the fastest run
    loads = []
    for _ in range(args.runs):
        for task in WAVESIFT:
            for tool, (python, scripts) in tools.items():
                if task not in scripts:
                    continue
                loads.append(os.getloadavg()[0])
                got = run(python, scripts[task], args.path)
                if (task, tool) not in best or got[0] < best[task, tool][0]:
                    best[task, tool] = got

    opened, decoded = run(sys.executable, MEMORY, args.path)
    size = os.path.getsize(args.path) / 1e6
    print(f"{args.path}: {size:.1f} MB; best of {args.runs}; load average "
          f"{min(loads):.1f}-{max(loads):.1f} on {os.cpu_count()} cores")
    print()
    print("| task | wavesift | pywellen | pywellen / wavesift |")
    print("|---|---|---|---|")
    for task in WAVESIFT:
        w = best[task, "wavesift"]
        p = best.get((task, "pywellen"))
        if p is None and task.startswith("every signal"):
            p = best.get(("every signal, one by one", "pywellen"))
        ratio = f"{p[0] / w[0]:.1f}x" if p else ""
        print(f"| {task} | {cell(w)} | {cell(p) if p else ''} | {ratio} |")
    print()
    print(f"memory of a wavesift trace besides the mapped file: {opened:.1f} MB just opened, "
          f"{decoded:.1f} MB with every signal decoded")


if __name__ == "__main__":
    main()
