"""Regression scan: a serial loop, the local process pool and a Dask LocalCluster.

Generates (once, in bench/data/scan/) SMALL traces of about 1 MB (1,000 signals) and LARGE
ones of about 100 MB (5,000 signals) with bench/gen_vcd.py, reads them all once so that
every run finds them in the page cache, then asks every trace the same two questions
three ways, each run in a process of its own so that memory figures do not mix:

  serial  a plain loop in one process: wavesift.load, count, find
  pool    wavesift.scan on a ProcessPoolExecutor of WORKERS forkserver processes (what
          scan's default pool is; passed in so that its workers can be measured before
          they exit). Its start-up is timed.
  dask    wavesift.scan on a LocalCluster of WORKERS one-thread worker processes; the
          cluster's start-up is not timed (a cluster outlives a scan), and is printed.

It prints, per set and way: wall time, traces/s, speed-up over the serial loop, the CPU
time spent (the process and its workers: on a shared machine the wall time follows the
cores the others leave, the CPU time does not), and the peak resident memory of each
worker (VmHWM: the kernel's own high-water mark, exact); and it checks that every way
gives the serial loop's answers.

Each way runs REPEAT times, in rounds of all three ways; the best wall time is shown.

usage: python bench/scan_bench.py [--small 1000] [--small-mb 1] [--large 20]
                                  [--large-mb 100] [--workers 2] [--sets small,large]
                                  [--repeat 3]
"""

import argparse
import json
import os
import subprocess
import sys
import time
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

HERE = Path(__file__).resolve().parent
DATA = HERE / "data" / "scan"
COUNT = "s1 == 1"  # s0 is gen_vcd's clock and s1 exists in every generated trace
FIND = "$rose(s0) && s1 == 1"
LIMIT = 10


def generate(name, count, size_mb, signals):
    """The paths of the set, generating the missing traces two at a time."""
    folder = DATA / f"{name}-{count}x{size_mb:g}mb"
    folder.mkdir(parents=True, exist_ok=True)
    paths = [folder / f"trace_{seed:04d}.vcd" for seed in range(count)]

    def make(seed):
        path = paths[seed]
        if not path.exists():
            subprocess.run([sys.executable, str(HERE / "gen_vcd.py"), str(path) + ".tmp",
                            "--size-mb", str(size_mb), "--signals", str(signals),
                            "--seed", str(seed)], check=True, stdout=subprocess.DEVNULL)
            os.replace(str(path) + ".tmp", path)

    with ThreadPoolExecutor(2) as pool:
        list(pool.map(make, range(count)))
    return [str(path) for path in paths]


def peak_rss(pid="self"):
    """The process's peak resident memory, in bytes."""
    for line in Path(f"/proc/{pid}/status").read_text().splitlines():
        if line.startswith("VmHWM:"):
            return int(line.split()[1]) * 1024
    raise RuntimeError("no VmHWM")


def cpu_seconds():
    """User + system time of this process so far."""
    times = os.times()
    return times.user + times.system


def run_serial(paths):
    import wavesift

    cpu, start = cpu_seconds(), time.perf_counter()
    answers = []
    for path in paths:
        trace = wavesift.load(path)
        found = wavesift.find(trace, FIND)
        answers.append([wavesift.count(trace, COUNT), len(found),
                        [[i, trace.timestamp(i)] for i in found[:LIMIT]]])
        del trace
    return {"wall": time.perf_counter() - start, "cpu": cpu_seconds() - cpu,
            "answers": answers, "peaks": [peak_rss()]}


def run_pool(paths, workers):
    import multiprocessing
    from concurrent.futures import ProcessPoolExecutor

    import psutil

    import wavesift

    cpu, start = cpu_seconds(), time.perf_counter()
    executor = ProcessPoolExecutor(workers, mp_context=multiprocessing.get_context("forkserver"))
    with executor:
        results = wavesift.scan(paths, count=COUNT, find=FIND, limit=LIMIT, executor=executor)
        wall = time.perf_counter() - start
        # The workers (and the fork server) were started for this scan: all their time is its.
        children = psutil.Process().children(recursive=True)
        cpu = cpu_seconds() - cpu + sum(sum(p.cpu_times()[:2]) for p in children)
        pids = {int(row.worker.rsplit(":", 1)[1]) for row in results}
        peaks = [peak_rss(p.pid) for p in children if p.pid in pids]
    return {"wall": wall, "cpu": cpu, "answers": _answers(results), "peaks": peaks}


def run_dask(paths, workers):
    import logging

    from distributed import Client, LocalCluster

    import wavesift

    start = time.perf_counter()
    with LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                      dashboard_address=None, silence_logs=logging.ERROR) as cluster, \
            Client(cluster) as client:
        client.wait_for_workers(workers)
        started = time.perf_counter() - start
        # This process holds the client, the scheduler and the nannies.
        before = cpu_seconds() + sum(client.run(cpu_seconds).values())
        begin = time.perf_counter()
        results = wavesift.scan(paths, count=COUNT, find=FIND, limit=LIMIT,
                                executor=client.get_executor())
        wall = time.perf_counter() - begin
        cpu = cpu_seconds() + sum(client.run(cpu_seconds).values()) - before
        peaks = sorted(client.run(peak_rss).values())
    return {"wall": wall, "cpu": cpu, "answers": _answers(results), "peaks": peaks,
            "startup": started}


def _answers(results):
    answers = []
    for row in results:
        if row.status != "ok":
            raise RuntimeError(f"{row.path}: {row.error}")
        found = row.answers[f"find {FIND}"]
        answers.append([row.answers[f"count {COUNT}"].count, found.count,
                        [[m.index, m.time] for m in found.matches]])
    return answers


def measure(way, paths_file, workers):
    """One way over one set, in this process: prints one JSON line."""
    paths = json.loads(Path(paths_file).read_text())
    import wavesift  # noqa: F401 - imported before the clock starts, for every way

    ways = {"serial": lambda: run_serial(paths), "pool": lambda: run_pool(paths, workers),
            "dask": lambda: run_dask(paths, workers)}
    print(json.dumps(ways[way]()))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--small", type=int, default=1000)
    parser.add_argument("--small-mb", type=float, default=1)
    parser.add_argument("--large", type=int, default=20)
    parser.add_argument("--large-mb", type=float, default=100)
    parser.add_argument("--workers", type=int, default=2)
    parser.add_argument("--sets", default="small,large")
    parser.add_argument("--repeat", type=int, default=3, help="rounds; the best wall time counts")
    parser.add_argument("--measure", nargs=2, metavar=("WAY", "PATHS_JSON"),
                        help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.measure:
        measure(*args.measure, args.workers)
        return

    sets = {"small": (args.small, args.small_mb, 1000), "large": (args.large, args.large_mb, 5000)}
    print(f"machine: {os.cpu_count()} cores, load average at start "
          f"{' '.join(f'{x:.1f}' for x in os.getloadavg())}")
    print("| set | way | wall | traces/s | speed-up | CPU time | peak RSS per worker |")
    print("|---|---|---|---|---|---|---|")
    for name in args.sets.split(","):
        count, size_mb, signals = sets[name]
        paths = generate(name, count, size_mb, signals)
        total = sum(os.path.getsize(p) for p in paths)
        for path in paths:  # into the page cache, so that no way pays for the disk
            Path(path).read_bytes()
        listing = DATA / f"{name}-{count}x{size_mb:g}mb.json"
        listing.write_text(json.dumps(paths))
        label = f"{count} x {total / count / 1e6:.1f} MB"
        ways = ("serial", "pool", "dask")
        best = {}
        for _ in range(args.repeat):  # rounds of all ways, so that load changes hit each
            for way in ways:
                out = subprocess.run([sys.executable, __file__, "--workers", str(args.workers),
                                      "--measure", way, str(listing)],
                                     check=True, capture_output=True, text=True).stdout
                result = json.loads(out.strip().splitlines()[-1])
                if best and result["answers"] != best["serial"]["answers"]:
                    raise RuntimeError(f"{way} answers differ from the serial loop's")
                if way not in best or result["wall"] < best[way]["wall"]:
                    best[way] = result
        for way in ways:
            result = best[way]
            peaks = ", ".join(f"{p / 1e6:.0f} MB" for p in result["peaks"])
            startup = f" (cluster start-up {result['startup']:.1f} s, not timed)" \
                if "startup" in result else ""
            print(f"| {label} | {way} | {result['wall']:.1f} s{startup} | "
                  f"{count / result['wall']:.1f} | "
                  f"{best['serial']['wall'] / result['wall']:.2f}x | "
                  f"{result['cpu']:.1f} s | {peaks} |", flush=True)
    print(f"load average at end {' '.join(f'{x:.1f}' for x in os.getloadavg())}")


if __name__ == "__main__":
    main()
