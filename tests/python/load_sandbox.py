"""Loads one file through `wavesift.load` in a child process under CPU and memory limits, and
says what happened.

The child is forked from the calling process, which must not have started threads (it may
have imported wavesift, which starts none): it sets the limits, loads the file, reads the
trace a little (names, a few values, a count, a snapshot, which decodes every lazily read
FST signal) and reports back through a pipe. A valid load of the committed traces stays far
below the limits.

Run as a script, it prints the outcome of each file given, one JSON object a line: the
replay test runs it so that the forks come from a fresh interpreter without threads.
"""

from __future__ import annotations

import json
import os
import resource
import select
import signal
import sys
import time
import traceback
from collections.abc import Callable
from dataclasses import asdict, dataclass

# Imported once here, so that each child forks with it ready (importing starts no thread).
import wavesift

CPU_SECONDS = 20
# About five times what loading the largest committed trace maps (some 210 MiB), plus room
# for each core's worker thread: its stack and its malloc arena's reservation.
ADDRESS_SPACE_BYTES = (1 << 30) + (os.cpu_count() or 1) * (128 << 20)
# Past this the child is stuck without spending CPU (a deadlock, say).
WALL_SECONDS = 60
# The outcomes that are no fault: the file loaded, or was refused with a ValueError (the
# documented error of `load` and of the queries on a lazily decoded trace).
ACCEPTED = ("loaded", "refused")


@dataclass(frozen=True)
class Outcome:
    # loaded, refused, crash (killed by a signal), hang (CPU or wall limit), memory (the
    # address-space limit hit), exception (any other exception escaped)
    kind: str
    detail: str

    @property
    def accepted(self) -> bool:
        return self.kind in ACCEPTED


def outcome_of(path: str, exercise: Callable[[str], str] | None = None,
               cpu_seconds: int = CPU_SECONDS) -> Outcome:
    """Loads `path` in a forked child under the limits (`exercise` stands in for the load in
    the sandbox's own test)."""
    read_end, write_end = os.pipe()
    pid = os.fork()
    if pid == 0:  # pragma: no cover - the child
        os.close(read_end)
        outcome = _child(path, exercise or _exercise, cpu_seconds)
        os.write(write_end, json.dumps(asdict(outcome)).encode())
        os._exit(0)
    os.close(write_end)
    report, status = _wait(pid, read_end)
    os.close(read_end)
    if report:
        return Outcome(**json.loads(report))
    if os.WIFSIGNALED(status):
        number = os.WTERMSIG(status)
        if number in (signal.SIGXCPU, signal.SIGKILL):
            return Outcome("hang", f"killed by {signal.Signals(number).name} (CPU or wall limit)")
        return Outcome("crash", f"killed by {signal.Signals(number).name}")
    return Outcome("crash", f"exited with status {os.waitstatus_to_exitcode(status)} "
                            "without a report")


def _wait(pid: int, pipe: int) -> tuple[bytes, int]:
    """The child's report and exit status; kills it after WALL_SECONDS."""
    deadline = time.monotonic() + WALL_SECONDS
    chunks: list[bytes] = []
    while True:
        left = deadline - time.monotonic()
        if left <= 0:
            os.kill(pid, signal.SIGKILL)
            break
        ready, _, _ = select.select([pipe], [], [], left)
        if not ready:
            continue
        chunk = os.read(pipe, 1 << 16)
        if not chunk:
            break
        chunks.append(chunk)
    _, status = os.waitpid(pid, 0)
    return b"".join(chunks), status


def _child(path: str, exercise: Callable[[str], str], cpu_seconds: int
           ) -> Outcome:  # pragma: no cover - runs in the child
    resource.setrlimit(resource.RLIMIT_CPU, (cpu_seconds, cpu_seconds + 1))
    resource.setrlimit(resource.RLIMIT_AS, (ADDRESS_SPACE_BYTES, ADDRESS_SPACE_BYTES))
    try:
        return Outcome("loaded", exercise(path))
    except ValueError as error:
        return Outcome("refused", _first_line(error))
    except MemoryError:  # std::bad_alloc in the engine comes out as MemoryError too
        return Outcome("memory", "MemoryError")
    except BaseException as error:  # noqa: BLE001 - every other escape is the finding
        return Outcome("exception", "".join(traceback.format_exception(error))[-2000:])


def _exercise(path: str) -> str:
    trace = wavesift.load(path)
    names = trace.signal_names()
    last = trace.max_index()
    for name in names[:3] + names[-3:]:
        trace.value(name, 0)
        trace.value(name, last)
        trace.transitions(name)
    counted = 0
    if names:
        signal_id = trace.signal_id(names[0])
        if signal_id is not None:
            counted = wavesift.count(trace, wavesift.PyExpr.signal(signal_id))
    trace.snapshot(last)
    trace.changed_at(last)
    return f"{len(names)} signals, {last + 1} steps, count {counted}"


def _first_line(error: BaseException) -> str:
    text = str(error)
    return f"{type(error).__name__}: {text.splitlines()[0] if text else ''}"[:500]


if __name__ == "__main__":
    for file in sys.argv[1:]:
        print(json.dumps({"path": file, **asdict(outcome_of(file))}), flush=True)
