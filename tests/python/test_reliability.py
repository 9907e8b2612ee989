"""Crafted files whose names nest tens of thousands of levels deep (see
tests/data/reliability/README.md): each loads in memory bounded by its size, by every loader,
and gives the names it gave when paths were held whole.

Peak memory is measured in a child process per load, against the same child that loads
nothing. The expected names were recorded from the reading that held every path whole; long
lists are compared by digest.
"""

import gzip
import hashlib
import pathlib
import subprocess
import sys

import pytest

import wavesift
from wavesift._core import PyTrace

DATA = pathlib.Path(__file__).resolve().parents[1] / "data" / "reliability"

# Peak memory allowed above a child that loads nothing: a fixed allowance plus a multiple of
# the input's bytes. Holding every path whole took 64 MB to 6 GB here.
ALLOWANCE_KB = 50 * 1024
PER_INPUT_BYTE = 64

LOAD = """
import resource, sys
import wavesift
from wavesift._core import PyTrace
loader, path = sys.argv[1], sys.argv[2]
try:
    if loader == "load":
        wavesift.load(path)
    elif loader != "nothing":
        getattr(PyTrace, loader)(path)
    outcome = "loaded"
except ValueError as error:
    outcome = str(error)
print(resource.getrusage(resource.RUSAGE_SELF).ru_maxrss, outcome)
"""


def peak_kb(loader, path):
    """Peak RSS (KB) of a child that loads `path` with `loader`, and what the load said."""
    run = subprocess.run([sys.executable, "-c", LOAD, loader, str(path)],
                         capture_output=True, text=True, timeout=300, check=True)
    peak, outcome = run.stdout.split(" ", 1)
    return int(peak), outcome.strip()


@pytest.fixture(scope="module")
def baseline_kb():
    return peak_kb("nothing", DATA / "nested-scopes-701B.fst")[0]


@pytest.fixture(scope="module")
def nested_vcd(tmp_path_factory):
    path = tmp_path_factory.mktemp("reliability") / "nested-scopes-525KB.vcd"
    path.write_bytes(gzip.decompress((DATA / "nested-scopes-525KB.vcd.gz").read_bytes()))
    return path


def input_of(name, nested_vcd):
    return nested_vcd if name == "nested-scopes-525KB.vcd" else DATA / name


LOADS = [
    ("nested-scopes-701B.fst", "from_fst", "loaded"),
    ("nested-scopes-701B.fst", "load", "loaded"),
    ("nested-scopes-1KB.fst", "from_fst", "loaded"),
    ("nested-scopes-1KB.fst", "load", "loaded"),
    ("nested-scopes-100k-5KB.fst", "from_fst", "loaded"),
    ("nested-scopes-100k-5KB.fst", "load", "loaded"),
    ("nested-scopes-bad-string.fst", "from_fst", "FST hierarchy: failed to decode string"),
    ("nested-scopes-bad-string.fst", "load", "FST hierarchy: failed to decode string"),
    ("nested-scopes-525KB.vcd", "from_vcd", "loaded"),
    ("nested-scopes-525KB.vcd", "_from_vcd_faithful", "loaded"),
    ("nested-scopes-525KB.vcd", "load", "loaded"),
    ("nested-scopes-525KB.vcd.gz", "load", "loaded"),
    ("dotted-name-2KB.fsdb", "from_fsdb", "loaded"),
    ("dotted-name-2KB.fsdb", "load", "loaded"),
    ("dotted-name-40KB.vpd", "from_vpd", "loaded"),
    ("dotted-name-40KB.vpd", "load", "loaded"),
]


@pytest.mark.parametrize("name, loader, outcome", LOADS)
def test_peak_memory_follows_the_input(name, loader, outcome, baseline_kb, nested_vcd):
    path = input_of(name, nested_vcd)
    peak, said = peak_kb(loader, path)
    assert said == outcome
    limit = baseline_kb + ALLOWANCE_KB + PER_INPUT_BYTE * path.stat().st_size // 1024
    assert peak <= limit, f"{peak} KB > {limit} KB"


def digest(items):
    h = hashlib.sha256()
    for s in items:
        h.update(s.encode("utf-8", "surrogatepass"))
        h.update(b"\0")
    return h.hexdigest()[:16]


def dotted(component, levels):
    return ".".join([component] * levels)


# Recorded from the reading that held paths whole (the same for both readings where one
# entry is given): signal count and digest, scope count, the first three scopes, the deepest
# scope path (digest and length) and the digest of the signals directly in it.
NAMES = {
    "nested-scopes-701B.fst": {"signals": 3, "names": "9eb8ebac3e920891", "scopes": 20001,
                                   "first": ["sc", "sc.sc", "sc.sc.sc"], "deepest": 60001,
                                   "deepest_digest": "80885f491028ca11",
                                   "deepest_signals": "9eb8ebac3e920891"},
    "nested-scopes-1KB.fst": {"signals": 6, "names": ("fb2a22bed95fb209", "ceafeeef557ad34a"),
                                  "scopes": 20106, "first": ["TOP", "TOP.tb", "TOP.tb.u_fast"]},
    "nested-scopes-525KB.vcd": {"signals": 1, "names": "ffe9aaeaa2a2d504", "scopes": 25000,
                                    "first": ["s", "s.s", "s.s.s"], "deepest": 49999,
                                    "deepest_digest": "13de71aaad89b277",
                                    "deepest_signals": digest([])},
    "dotted-name-2KB.fsdb": {"signals": 4, "names": "a8c118d0cb08c66c", "scopes": 4096,
                                 "first": ["a", "a.a", "a.a.a"], "deepest": 8191,
                                 "deepest_digest": "6458ad7fae569c76",
                                 "deepest_signals": digest([]), "scope_list": "32dcceb2ad3f31e0"},
    "dotted-name-40KB.vpd": {"signals": 1, "names": "45459577d3b8cff6", "scopes": 4096,
                                 "first": ["a", "a.a", "a.a.a"], "deepest": 8191,
                                 "deepest_digest": "6458ad7fae569c76",
                                 "deepest_signals": digest([]), "scope_list": "32dcceb2ad3f31e0"},
}


def deepest_scope(name, trace):
    """The deepest scope path, from the file's known shape."""
    if name == "nested-scopes-701B.fst":
        return trace.signal_names()[0].rpartition(".")[0]  # its signals sit at the bottom
    if name == "nested-scopes-525KB.vcd":
        return dotted("s", 25000)
    return dotted("a", 4096)  # the scope budget's cut of the name a.a.a...


@pytest.mark.parametrize("name", sorted(NAMES))
@pytest.mark.parametrize("reading", ["exact", "load"])
def test_names_are_unchanged(name, reading, nested_vcd):
    path = input_of(name, nested_vcd)
    exact = {".fst": PyTrace.from_fst, ".vcd": PyTrace.from_vcd, ".fsdb": PyTrace.from_fsdb,
             ".vpd": PyTrace.from_vpd}[path.suffix]
    want = NAMES[name]
    trace = exact(str(path)) if reading == "exact" else wavesift.load(path).engine
    names = want["names"]
    if isinstance(names, tuple):  # the exact and the faithful naming rule differ here
        names = names[reading == "load"]
    assert trace._signal_count() == len(trace.signal_names()) == want["signals"]
    assert digest(trace.signal_names()) == names
    assert trace._scope_count() == want["scopes"]
    assert [trace.local_scopes(s)[0] for s in [""] + want["first"][:2]] == want["first"]
    assert trace._has_scope(want["first"][2]) and not trace._has_scope("nope")
    if "scope_list" in want:
        assert digest(trace.scopes()) == want["scope_list"]
    if "deepest" in want:
        deepest = deepest_scope(name, trace)
        assert (len(deepest), digest([deepest])) == (want["deepest"], want["deepest_digest"])
        assert trace._has_scope(deepest) and trace.local_scopes(deepest) == []
        assert digest(trace.local_signals(deepest)) == want["deepest_signals"]
        parent = deepest.rpartition(".")[0]
        assert trace.local_scopes(parent) == [deepest]
        if reading == "load":
            assert wavesift.Trace(trace).local_scopes(parent) == [deepest]


CPU_SIGNALS = ["cpu.clk", "cpu.rst_n", "cpu.pc", "cpu.valid", "cpu.ready", "cpu.data",
               "cpu.state", "cpu.alu.acc", "cpu.alu.carry", "cpu.alu.temp", "cpu.bus.addr",
               "cpu.bus.wdata", "cpu.bus.we"]
CPU_RANGES = {"cpu.pc": " [15:0]", "cpu.data": " [31:0]", "cpu.state": " [2:0]",
              "cpu.alu.acc": " [7:0]", "cpu.bus.addr": " [7:0]", "cpu.bus.wdata": " [7:0]"}


@pytest.mark.parametrize("reading", ["exact", "load"])
def test_hundred_thousand_levels(reading):
    """Holding paths whole ran out of memory here: the cpu design under 100,000 nested
    scopes a, each of its names with the exact reading's ranges or without them."""
    path = DATA / "nested-scopes-100k-5KB.fst"
    trace = PyTrace.from_fst(str(path)) if reading == "exact" else wavesift.load(path).engine
    chain = dotted("a", 100000)
    tails = CPU_SIGNALS if reading == "load" else [n + CPU_RANGES.get(n, "") for n in CPU_SIGNALS]
    assert trace.signal_names() == [f"{chain}.{tail}" for tail in tails]
    assert (trace._signal_count(), trace._scope_count()) == (13, 100003)
    assert trace.local_scopes("") == ["a"] and trace.local_scopes("a") == ["a.a"]
    assert trace.local_scopes(chain[:-2]) == [chain]
    assert trace.local_scopes(chain) == [f"{chain}.cpu"]
    assert trace.local_scopes(f"{chain}.cpu") == [f"{chain}.cpu.alu", f"{chain}.cpu.bus"]
    assert trace.signal_id(f"{chain}.{tails[0]}") is not None
    assert trace.resolve(chain, "cpu.bus.we") == f"{chain}.cpu.bus.we"
