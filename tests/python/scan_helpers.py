"""Small generated regressions for the scan tests, and a question that kills its worker.

Imported by the worker processes too (pytest's sys.path reaches them), so that the
question can be unpickled there.
"""

import os
import random
import signal
from dataclasses import dataclass
from pathlib import Path

import wavesift
from wavesift.scanning import CountAnswer, Question

HANDSHAKE = "valid && ready"
STATE_3 = "state == 3"


def handshake_vcd(seed, steps=120, poisoned=False):
    """A clocked valid/ready handshake with a 4-bit state; which steps match depends on
    the seed, and even seeds never reach state 3. `poisoned` adds a `poison` signal that
    `KillWorker` looks for."""
    rng = random.Random(seed)
    lines = ["$timescale 1ns $end", "$scope module top $end", "$var wire 1 ! clk $end",
             "$var wire 1 \" valid $end", "$var wire 1 # ready $end",
             "$var wire 4 $ state [3:0] $end"]
    if poisoned:
        lines.append("$var wire 1 % poison $end")
    lines += ["$upscope $end", "$enddefinitions $end"]
    state = 0
    for step in range(steps):
        lines.append(f"#{step * 5}")
        lines.append(f"{step % 2}!")
        lines.append(f"{int(rng.random() < 0.6)}\"")
        lines.append(f"{int(rng.random() < 0.5)}#")
        if step % 2 and rng.random() < 0.3:
            state = (state + 1) % 8
            if seed % 2 == 0 and state == 3:
                state = 4
        lines.append(f"b{state:b} $")
        if poisoned and step == 0:
            lines.append("0%")
    return "\n".join(lines) + "\n"


def write_regression(directory, count, poisoned=(), steps=120):
    """Writes test_000.vcd ... into `directory`; returns the paths in order."""
    paths = []
    for seed in range(count):
        path = Path(directory) / f"test_{seed:03d}.vcd"
        path.write_text(handshake_vcd(seed, steps, seed in poisoned))
        paths.append(str(path))
    return paths


def expected_rows(paths, limit=10):
    """What a scan with count=HANDSHAKE, find=STATE_3 must answer, by a plain loop."""
    rows = []
    for path in paths:
        trace = wavesift.load(path)
        found = wavesift.find(trace, STATE_3)
        rows.append((wavesift.count(trace, HANDSHAKE), len(found),
                     [(i, trace.timestamp(i)) for i in found[:limit]]))
    return rows


def answers_of(results):
    """The answers of a scan with count=HANDSHAKE, find=STATE_3, comparable to
    `expected_rows`."""
    rows = []
    for row in results:
        assert row.status == "ok", row.error
        found = row.answers[f"find {STATE_3}"]
        rows.append((row.answers[f"count {HANDSHAKE}"].count, found.count,
                     [(m.index, m.time) for m in found.matches]))
    return rows


@dataclass(frozen=True)
class KillWorker(Question):
    """Kills the process answering it when the trace has a `poison` signal, as the
    system's out-of-memory killer would: every time, or with `marker`, only the first
    time (it creates the marker file). Other traces get a count of 0."""

    marker: str | None = None
    label: str = "poison"
    kind = "kill"

    def answer(self, trace):
        poisoned = trace.signal_id("top.poison") is not None
        if poisoned and (self.marker is None or not os.path.exists(self.marker)):
            if self.marker is not None:
                Path(self.marker).touch()
            os.kill(os.getpid(), signal.SIGKILL)
        return CountAnswer(0)

    def to_json(self):
        return {"kind": self.kind, "label": self.label}



@dataclass(frozen=True)
class LambdaAnswer(CountAnswer):
    """An answer that cannot travel back from a worker process."""

    keep: object = None


@dataclass(frozen=True)
class UnsendableAnswer(Question):
    """Answers with something pickle refuses, as a careless custom question might."""

    label: str = "unsendable"
    kind = "unsendable"

    def answer(self, trace):
        return LambdaAnswer(0, keep=lambda: None)

    def to_json(self):
        return {"kind": self.kind, "label": self.label}
