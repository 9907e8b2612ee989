"""The parallel queries and the lazy FST trace from several Python threads at once, and in a
child process forked after a parallel query in the parent: every answer equals the serial one.

The module keeps the interpreter lock for a whole call, so on an interpreter with the lock the
calls of the threads take turns (a short switch interval makes them take turns often) while
each parallel query spreads over the worker pool; on a free-threaded interpreter the calls
overlap for real. tests/cpp/threads_test.cpp runs the same races on native threads.
"""

import multiprocessing
import pathlib
import subprocess
import sys
import threading

import pytest

import wavesift
from wavesift import PyExpr as E

ROOT = pathlib.Path(__file__).resolve().parents[2]
DATA = ROOT / "tests" / "data"
REAL = sorted(p for d in ("corpus", "sim") for p in (DATA / d).iterdir()
              if p.suffix in (".vcd", ".fst"))
THREADS = 4
ROUNDS = 5


@pytest.fixture(autouse=True)
def frequent_switches():
    interval = sys.getswitchinterval()
    sys.setswitchinterval(1e-6)
    yield
    sys.setswitchinterval(interval)


@pytest.fixture(scope="module")
def big(tmp_path_factory):
    """A generated trace of 12 MB, read by chunks on the pool: 45,000 steps, so that each
    parallel search splits into several pieces."""
    path = tmp_path_factory.mktemp("big") / "big.vcd"
    subprocess.run([sys.executable, str(ROOT / "bench" / "gen_vcd.py"), str(path),
                    "--size-mb", "12", "--signals", "16", "--seed", "2"], check=True,
                   capture_output=True, timeout=300)
    return path


def expressions(trace):
    """Conditions on the trace's first signals: one each, and all of them at once."""
    engine = trace.engine
    ids = sorted({engine.signal_id(n) for n in engine.signal_names()})[:12]
    if not ids:
        return [E.always_true()]
    each = [E.signal(i).neq(E.const_int(0)) for i in ids[:3]]
    every = E.signal(ids[0])
    for i in ids[1:]:
        every = every.bit_xor(E.signal(i))
    return each + [every.gt_(E.const_int(1)), E.signal(ids[0]).rel_eval(-1).eq_(E.signal(ids[0]))]


def same(got, want):
    """Equal, a NaN real equal to itself (repr shows every value exactly)."""
    return repr(got) == repr(want)


def serial_answers(trace, exprs):
    """(find, changed_at at a few indices) by one thread; the parallel queries must agree."""
    last = trace.max_index()
    found = [trace.find(e) for e in exprs]
    changes = [trace.changed_at(i) for i in sorted({1, last // 2, last})]
    return found, changes


def parallel_answers(trace, exprs, order):
    last = trace.max_index()
    found = [None] * len(exprs)
    counts = [None] * len(exprs)
    for q in order:
        found[q] = trace.parallel_find(exprs[q])
        counts[q] = trace.parallel_count(exprs[q])
    changes = [trace.changed_at(i) for i in sorted({1, last // 2, last})]
    return found, counts, changes


def from_threads(work):
    """Runs work(k) on THREADS threads that start together; their results, or the first
    exception."""
    start = threading.Barrier(THREADS)
    results, errors = [None] * THREADS, []

    def run(k):
        try:
            start.wait()
            results[k] = work(k)
        except BaseException as error:  # noqa: BLE001 - handed to the test
            errors.append(error)

    threads = [threading.Thread(target=run, args=(k,)) for k in range(THREADS)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(timeout=300)
        assert not t.is_alive(), "a thread hung"
    if errors:
        raise errors[0]
    return results


def check_racing_queries(trace):
    exprs = expressions(trace)
    found, changes = serial_answers(trace, exprs)

    def work(k):
        out = []
        for round_ in range(ROUNDS):
            # Each thread asks in its own order: one expression by all at once, and mixed.
            order = [(q + k * round_) % len(exprs) for q in range(len(exprs))]
            out.append(parallel_answers(trace, exprs, order))
        return out

    for answers in from_threads(work):
        for got_found, got_counts, got_changes in answers:
            assert got_found == found
            assert got_counts == [len(f) for f in found]
            assert same(got_changes, changes)


@pytest.mark.parametrize("path", REAL, ids=lambda p: p.name)
def test_parallel_queries_from_threads_on_real_traces(path):
    check_racing_queries(wavesift.load(path))


def test_parallel_queries_from_threads_on_a_big_trace(big):
    trace = wavesift.load(big)
    assert trace.max_index() > 40_000 and len(trace.signal_names()) == 16
    check_racing_queries(trace)


FSTS = [p for p in REAL if p.suffix == ".fst"]


@pytest.mark.parametrize("path", FSTS, ids=lambda p: p.name)
def test_threads_race_to_decode_the_same_fst_signals(path):
    """On a freshly opened FST no signal is decoded: every thread asks for the same signals at
    once, then queries that need every signal; all get the answers of a trace decoded one
    signal at a time."""
    reference = wavesift.load(path)
    names = reference.signal_names()
    want = {n: reference.changes(n) for n in names}
    exprs = expressions(reference)
    found, changes = serial_answers(reference, exprs)

    trace = wavesift.load(path)

    def work(k):
        # All threads on the same never-decoded signals, each from its own end of the list.
        mine = names if k % 2 else names[::-1]
        got = {n: trace.changes(n) for n in mine}
        return {n: got[n] for n in names}, serial_answers(trace, exprs)

    for got, answers in from_threads(work):
        assert same(got, want)
        assert same(answers, (found, changes))

    # A query that needs every signal decodes them all at once, on the pool, racing threads.
    fresh = wavesift.load(path)
    for answers in from_threads(lambda k: parallel_answers(fresh, exprs, range(len(exprs)))):
        assert same(answers, (found, [len(f) for f in found], changes))
    assert same({n: fresh.changes(n) for n in names}, want)


def _child_answers(path, exprs_of_trace):
    """In the child: a lazy trace opened before the fork, its signals decoded here, and the
    parallel queries on the pool the parent used first."""
    trace = _FORKED[path]
    exprs = exprs_of_trace(trace)
    return parallel_answers(trace, exprs, range(len(exprs))), \
        {n: trace.changes(n) for n in trace.signal_names()}


_FORKED = {}


@pytest.mark.filterwarnings("ignore::DeprecationWarning")  # fork with the pool's threads
def test_parallel_queries_in_forked_children(big):
    paths = [big] + [p for p in REAL if p.name.startswith("probe.")]
    expected = {}
    for path in paths:
        # The parent runs parallel queries first, so the pool's threads exist at the fork.
        trace = wavesift.load(path)
        exprs = expressions(trace)
        found, _ = serial_answers(trace, exprs)
        assert [trace.parallel_find(e) for e in exprs] == found
        reference = wavesift.load(path)
        expected[str(path)] = (
            parallel_answers(reference, exprs, range(len(exprs))),
            {n: reference.changes(n) for n in reference.signal_names()})
        # A fresh lazy trace for FST files: the child decodes its signals.
        _FORKED[str(path)] = trace if path.suffix != ".fst" else wavesift.load(path)
    context = multiprocessing.get_context("fork")
    with context.Pool(2) as pool:
        pending = {p: pool.apply_async(_child_answers, (p, expressions)) for p in expected}
        for path, result in pending.items():
            assert same(result.get(timeout=300), expected[path]), path
    _FORKED.clear()
