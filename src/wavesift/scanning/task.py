"""The work done for one trace, in whichever process or machine runs it.

A task carries a path and the questions, never trace data; it loads the trace, answers,
and returns a `TraceResult` of a few numbers (and, when asked, small SVG pictures), so a
worker holds one trace at a time and the results stay small on the wire. Every failure
becomes the row's error: a scan over thousands of traces must not stop at a bad one.
"""

from __future__ import annotations

import os
import socket
import time
from dataclasses import dataclass

from wavesift.loading import load
from wavesift.plot import plot
from wavesift.scanning.questions import Answer, Question
from wavesift.scanning.results import TraceResult


@dataclass(frozen=True)
class TraceTask:
    """`path` as the caller gave it (for the results); `location`, the absolute path the
    worker opens, so that a worker started in another directory finds the same file.
    `attempt` tells a retry from the run that failed: Dask would otherwise take the two
    for the same pure call and hand back the first one's failure."""

    path: str
    location: str
    questions: tuple[Question, ...]
    pictures: bool = False
    window: int = 10
    attempt: int = 1


def answer_trace(task: TraceTask) -> TraceResult:
    """Loads the trace, answers every question, and returns the row."""
    worker = f"{socket.gethostname()}:{os.getpid()}"
    start = time.perf_counter()
    try:
        trace = load(task.location)
    except Exception as error:  # noqa: BLE001 - any load failure is this row's error
        return TraceResult(task.path, "error", f"load: {describe(error)}",
                           load_seconds=time.perf_counter() - start, worker=worker)
    loaded = time.perf_counter()
    answers: dict[str, Answer] = {}
    pictures: dict[str, str] = {}
    errors = []
    for question in task.questions:
        try:
            answer = question.answer(trace)
        except Exception as error:  # noqa: BLE001 - this trace cannot answer it
            errors.append(f"{question.label}: {describe(error)}")
            continue
        answers[question.label] = answer
        first = answer.first_match()
        if task.pictures and first is not None:
            try:
                names = question.drawn_signals(trace)
                if names:
                    title = f"{question.label} @ index {first.index}, time {first.time}"
                    pictures[question.label] = plot(trace, names, first.index, task.window,
                                                    title=title)
            except Exception as error:  # noqa: BLE001 - the answer stands without it
                errors.append(f"picture of {question.label}: {describe(error)}")
    return TraceResult(task.path, "error" if errors else "ok", "; ".join(errors) or None,
                       answers, pictures, loaded - start, time.perf_counter() - loaded, worker)


def describe(error: BaseException) -> str:
    """The error's type and its message's first line (expression errors add a caret
    line, which a table cell cannot show)."""
    lines = [line for line in str(error).splitlines() if line.strip()]
    return f"{type(error).__name__}: {lines[0]}" if lines else type(error).__name__
