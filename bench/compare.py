"""wavesift against the peer pywellen on the traces of a Verilator design, with the goals.

Generates (once, cached in bench/data/) the traces of the design in bench/lanes/: 64 lanes of a
small engine, 647 signals, simulated by Verilator until its VCD reaches --size-mb, and the FST
of the same run (GTKWave's vcd2fst, LZ4: its default). Each task then runs in a fresh process,
wavesift and pywellen in turn, best of --runs, and the table gives the ratio wavesift /
pywellen and the goal. The child scripts are compare_fst.py's, plus:

  every signal decoded   open the file and decode every signal into the library's own
                         columns: wavesift.load, then one query over all signals (snapshot,
                         which decodes an FST's signals on every core); the exact readings
                         PyTrace.from_vcd / from_fst, which decode at load, then the same query;
                         pywellen's Waveform, then var.signal (its loading of one signal) and
                         one value for every variable
  open + 3 signals       open the file, then one value of each of its first three signals
  parallel_count         (a == 1) && (b > 3) on the trace of search_bench.py (--search-steps
                         time steps), wavesift only; a first call starts the thread pool

Times are taken inside the child around the work (not the interpreter's start or the import);
peak RSS is the child's, the interpreter and the mapped file's pages included. Both tools run
in the benchmark's own virtual environment, bench/.venv, made on first use from this
interpreter (pywellen from PyPI, wavesift by `pip install .` of this checkout; run
`bench/.venv/bin/pip install .` to measure a later change), or in --python.

usage: python bench/compare.py [--size-mb 1000] [--runs 3] [--search-steps 10000000]
                               [--python PY]
"""

import argparse
import os
import subprocess
import sys
from dataclasses import dataclass
from pathlib import Path

from compare_fst import PYWELLEN, WAVESIFT, read_into_page_cache, run

HERE = Path(__file__).resolve().parent
DATA = HERE / "data"
LANES = HERE / "lanes"
VENV = HERE / ".venv"
SIMULATOR = DATA / "lanes_build" / "lanes"

EXACT = """
from wavesift import PyTrace
read = PyTrace.from_fst if path.endswith(".fst") else PyTrace.from_vcd
c0, t0 = cpu_now(), time.perf_counter()
trace = read(path)
trace.snapshot(trace.max_index())
finish(t0, c0)
"""

PARALLEL_COUNT = """
from wavesift import PyExpr as E, PyTrace
trace = PyTrace.from_vcd(path)
a, b = (E.signal(trace.signal_id(name)) for name in ("top.a", "top.b"))
query = a.eq_(E.const_int(1)).and_(b.gt_(E.const_int(3)))
trace.parallel_count(query)
c0, t0 = cpu_now(), time.perf_counter()
trace.parallel_count(query)
finish(t0, c0)
"""

Result = list[float]  # what a child prints: wall s, CPU s, peak RSS in MiB


@dataclass(frozen=True)
class Job:
    name: str
    tool: str
    trace: str  # "vcd", "fst" or "search"
    script: str


@dataclass(frozen=True)
class Row:
    task: str
    ours: Job
    peer: Job | None
    limit: float  # seconds
    goal: str
    rss_limit: float | None = None  # peak RSS over file size


def ensure_venv() -> str:
    python = VENV / "bin" / "python"
    ready = VENV / ".ready"
    if not ready.exists():
        print(f"making {VENV}: pywellen from PyPI, wavesift from {HERE.parent}", flush=True)
        subprocess.run([sys.executable, "-m", "venv", str(VENV)], check=True)
        subprocess.run([str(python), "-m", "pip", "install", "-q", "pywellen", str(HERE.parent)],
                       check=True)
        ready.touch()
    return str(python)


def older(path: Path, *sources: Path) -> bool:
    """Whether path is missing or older than one of sources."""
    return not path.exists() or any(path.stat().st_mtime < s.stat().st_mtime for s in sources)


def make_file(path: Path, command: list[str], quiet: bool = False) -> None:
    """Runs command, which writes path's content to the file named by its last argument.

    Written under a temporary name first, so that an interrupted run leaves no cached file.
    """
    partial = path.with_name(path.name + ".partial")
    subprocess.run([*command, str(partial)], check=True,
                   stdout=subprocess.DEVNULL if quiet else None)
    partial.rename(path)


def build_simulator() -> None:
    sources = [LANES / "lanes.sv", LANES / "tb.cpp"]
    if not older(SIMULATOR, *sources):
        return
    print("building the lanes design with Verilator", flush=True)
    subprocess.run(["verilator", "--cc", "--exe", "--build", "-O3", "--trace",
                    "--no-trace-params", "-j", "2", "--top-module", "lanes",
                    "-Mdir", str(SIMULATOR.parent), "-o", SIMULATOR.name,
                    *map(str, sources)], check=True, stdout=subprocess.DEVNULL)


def lanes_traces(size_mb: float) -> tuple[Path, Path]:
    build_simulator()
    vcd, fst = (DATA / f"lanes_{size_mb:g}mb.{kind}" for kind in ("vcd", "fst"))
    if older(vcd, SIMULATOR):
        print(f"simulating the lanes design into {vcd} until it holds {size_mb:g} MB",
              flush=True)
        make_file(vcd, [str(SIMULATOR), str(int(size_mb * 1e6))])
    if older(fst, vcd):
        print(f"converting it to {fst} with vcd2fst", flush=True)
        make_file(fst, ["vcd2fst", "-4", str(vcd)], quiet=True)
    return vcd, fst


def search_trace(python: str, steps: int) -> Path:
    path = DATA / f"search_{steps}.vcd"  # search_bench.py's name for it: both use one file
    if not path.exists():
        print(f"writing {path} ({steps:,} time steps) with search_bench.py", flush=True)
        code = ("import sys; sys.path.insert(0, sys.argv[1]); from search_bench import make_vcd; "
                "make_vcd(sys.argv[3], int(sys.argv[2]))")
        make_file(path, [python, "-c", code, str(HERE), str(steps)])
    return path


def make_rows(vcd_size: int, fst_size: int) -> list[Row]:
    def ours(trace: str, how: str, script: str) -> Job:
        return Job(f"wavesift, {trace.upper()}, {how}", "wavesift", trace, script)

    def peer(trace: str, task: str) -> Job:
        return Job(f"pywellen, {trace.upper()}, {task}", "pywellen", trace, PYWELLEN[task])

    vcd_every, fst_every = peer("vcd", "every signal, one by one"), \
        peer("fst", "every signal, one by one")
    vcd_limit = 1.6 * vcd_size / 1e9  # 1 GB in 1.6 s
    fst_limit = 1.0 * fst_size / 103e6  # 103 MB in 1.0 s
    load_all, load_three = WAVESIFT["every signal, one query"], WAVESIFT["open + 3 signals"]
    return [
        Row("VCD, every signal decoded: `wavesift.load` + snapshot",
            ours("vcd", "every signal, wavesift.load", load_all), vcd_every, vcd_limit,
            "600 MB/s", 0.3),
        Row("VCD, every signal decoded: `PyTrace.from_vcd` + snapshot",
            ours("vcd", "every signal, PyTrace.from_vcd", EXACT), vcd_every, vcd_limit,
            "600 MB/s", 0.3),
        Row("VCD, open + read 3 signals", ours("vcd", "open + 3 signals", load_three),
            peer("vcd", "open + 3 signals"), vcd_limit, "600 MB/s"),
        Row("FST, every signal decoded: `wavesift.load` + snapshot (decodes on every core)",
            ours("fst", "every signal, wavesift.load", load_all), fst_every, fst_limit,
            "103 MB/s"),
        Row("FST, every signal decoded: `PyTrace.from_fst` + snapshot",
            ours("fst", "every signal, PyTrace.from_fst", EXACT), fst_every, fst_limit,
            "103 MB/s"),
        Row("FST, open + read 3 signals", ours("fst", "open + 3 signals", load_three),
            peer("fst", "open + 3 signals"), 0.05, ""),
    ]


def uptime() -> str:
    return subprocess.run(["uptime"], check=True, capture_output=True, text=True).stdout.strip()


def seconds(wall: float) -> str:
    return f"{wall:.3f} s" if wall < 1 else f"{wall:.2f} s"


def cell(result: Result, size: int, rate: bool) -> str:
    wall, cpu, rss = result
    text = seconds(wall)
    if rate:
        text += f", {size / 1e6 / wall:.0f} MB/s, RSS {rss * 2**20 / size:.2f} × file"
    return f"{text} (CPU {cpu:.2f} s)"


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--size-mb", type=float, default=1000, help="size of the VCD")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--search-steps", type=int, default=10_000_000)
    parser.add_argument("--python", help="an interpreter with wavesift and pywellen installed")
    args = parser.parse_args()
    python = args.python or ensure_venv()
    DATA.mkdir(exist_ok=True)
    vcd, fst = lanes_traces(args.size_mb)
    paths = {"vcd": vcd, "fst": fst, "search": search_trace(python, args.search_steps)}
    sizes = {kind: path.stat().st_size for kind, path in paths.items()}
    for path in paths.values():
        read_into_page_cache(path)

    rows = make_rows(sizes["vcd"], sizes["fst"])
    count_job = Job("wavesift, parallel_count", "wavesift", "search", PARALLEL_COUNT)
    jobs = list(dict.fromkeys([j for row in rows for j in (row.ours, row.peer) if j] +
                              [count_job]))
    uptime_before = uptime()
    print(f"before: {uptime_before}", flush=True)
    best: dict[Job, Result] = {}
    loads = []
    for number in range(1, args.runs + 1):
        for job in jobs:
            print(f"run {number}/{args.runs}: {job.name} ...", end=" ", flush=True)
            loads.append(os.getloadavg()[0])
            got: Result = run(python, job.script, str(paths[job.trace]))
            print(seconds(got[0]), flush=True)
            if job not in best or got[0] < best[job][0]:
                best[job] = got
    uptime_after = uptime()

    print()
    print(f"{vcd.name} {sizes['vcd'] / 1e6:.0f} MB, {fst.name} {sizes['fst'] / 1e6:.1f} MB, "
          f"{paths['search'].name} ({args.search_steps:,} steps); best of {args.runs}; load "
          f"average {min(loads):.1f}-{max(loads):.1f} on {os.cpu_count()} cores")
    print(f"before: {uptime_before}")
    print(f"after:  {uptime_after}")
    print()
    print("| task | wavesift | pywellen | ratio | goal |")
    print("|---|---|---|---|---|")
    for row in rows:
        ours, size = best[row.ours], sizes[row.ours.trace]
        rate = row.rss_limit is not None
        met = ours[0] <= row.limit and (
            row.rss_limit is None or ours[2] * 2**20 <= row.rss_limit * size)
        peer = best[row.peer] if row.peer else None
        goal = f"≤ {seconds(row.limit)}" + (f" ({row.goal})" if row.goal else "") + (
            f", RSS ≤ {row.rss_limit} × file" if row.rss_limit else "")
        print(f"| {row.task} | {cell(ours, size, rate)} | "
              f"{cell(peer, size, rate) if peer else ''} | "
              f"{f'{ours[0] / peer[0]:.2f}' if peer else ''} | "
              f"{goal}: {'met' if met else '**not met**'} |")
    wall, cpu, _ = best[count_job]
    speed = args.search_steps / wall / 1e6
    print(f"| `parallel_count((a == 1) && (b > 3))`, {args.search_steps / 1e6:g} M indices | "
          f"{wall * 1e3:.1f} ms, {speed:.0f} M indices/s (CPU {cpu * 1e3:.1f} ms) | | | "
          f"≥ 300 M indices/s: {'met' if speed >= 300 else '**not met**'} |")


if __name__ == "__main__":
    main()
