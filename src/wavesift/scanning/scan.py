"""`scan`: the same questions asked of many traces, one task per trace, in parallel."""

from __future__ import annotations

import glob
import os
from collections.abc import Callable, Iterable
from concurrent.futures import Executor

from wavesift.scanning.questions import Question, QuestionOptions, QuestionTexts, build_questions
from wavesift.scanning.results import ScanResults, TraceResult
from wavesift.scanning.running import (
    default_workers,
    run_on_executor,
    run_on_local_pool,
    run_on_scheduler,
)
from wavesift.scanning.task import TraceTask

Paths = str | os.PathLike[str] | Iterable[str | os.PathLike[str]]


def scan(paths: Paths, *, count: QuestionTexts | None = None,
         find: QuestionTexts | None = None, check: QuestionTexts | None = None,
         measure: QuestionTexts | None = None, questions: Iterable[Question] = (),
         scope: str = "", limit: int = 10, clock: str | None = None,
         pictures: bool = False, window: int = 10, executor: Executor | None = None,
         scheduler: str | None = None, workers: int | None = None,
         on_result: Callable[[TraceResult], None] | None = None) -> ScanResults:
    """Asks every trace of `paths` the same questions; one row per trace, in path order.

    `paths` is a list of paths, or one glob pattern (`"runs/**/*.fst"`, `**` spanning
    directories), whose matches are taken in sorted order; a pattern matching nothing
    raises `FileNotFoundError`. The questions: `count=` (how many indices satisfy each
    expression) and `find=` (each expression's match count and first `limit` matches),
    each one expression text, a list of them, or a dict of label to text; names resolve
    from `scope`. `questions=` adds question objects of any kind. `check=` and
    `measure=` are reserved for kinds this version lacks and raise `NotImplementedError`.
    Malformed expression text raises `ValueError` before any trace is loaded.

    Each trace is one task: it is loaded, answered and dropped in a worker, which returns
    only the small answers. A trace that cannot be loaded or answered is a row with its
    error; the scan goes on. `pictures=True` adds an SVG timing diagram of each find's
    first match (`window` indices on each side), for `write_html_report`.

    Where it runs: by default a pool of `workers` local processes (default: every
    core); or any `concurrent.futures.Executor` (`executor=`, left running), such as a
    Dask cluster's `Client.get_executor()`; or the Dask scheduler at `scheduler=`
    ("tcp://host:8786", needs `pip install wavesift[dask]`). Workers open the paths
    themselves, so a cluster's workers must see the same files at the same absolute
    paths. `on_result` is called with each row as it arrives (in completion order).
    """
    if sum(x is not None for x in (executor, scheduler, workers)) > 1:
        raise ValueError("give at most one of executor=, scheduler= and workers=")
    if workers is not None and workers < 1:
        raise ValueError("workers must be at least 1")
    if limit < 0 or window < 0:
        raise ValueError("limit and window must not be negative")
    if clock is not None and check is None:
        raise ValueError("clock= is the sampling clock of check= properties")
    asked = _questions({"count": count, "find": find, "check": check, "measure": measure},
                       QuestionOptions(scope, limit, clock), questions)
    tasks = [TraceTask(path, os.path.abspath(path), tuple(asked), pictures, window)
             for path in expand_paths(paths)]
    rows: list[TraceResult | None] = [None] * len(tasks)

    def deliver(position: int, row: TraceResult) -> None:
        rows[position] = row
        if on_result is not None:
            on_result(row)

    if executor is not None:
        run_on_executor(executor, tasks, deliver)
    elif scheduler is not None:
        run_on_scheduler(scheduler, tasks, deliver)
    elif tasks:
        run_on_local_pool(tasks, workers or default_workers(), deliver)
    missing = [task.path for task, row in zip(tasks, rows) if row is None]
    if missing:  # every runner delivers each row; a gap would be a silently lost trace
        raise RuntimeError(f"scan lost the rows of {missing}")
    return ScanResults([row for row in rows if row is not None], asked)


def _questions(keywords: dict[str, QuestionTexts | None], options: QuestionOptions,
               extra: Iterable[Question]) -> list[Question]:
    asked: list[Question] = []
    for keyword, texts in keywords.items():
        if texts is not None:
            asked += build_questions(keyword, texts, options)
    asked += extra
    labels = [question.label for question in asked]
    twice = sorted({label for label in labels if labels.count(label) > 1})
    if twice:
        raise ValueError(f"questions asked twice (or under the same label): {twice}; "
                         "give them labels with a dict")
    for question in asked:
        question.validate()
    return asked


def expand_paths(paths: Paths) -> list[str]:
    """The paths a scan reads: a list as given, or a glob pattern's matches, sorted."""
    if isinstance(paths, (str, os.PathLike)):
        text = os.fspath(paths)
        if not _is_pattern(text):
            return [text]
        found = sorted(glob.glob(text, recursive=True))
        if not found:
            raise FileNotFoundError(f"no file matches {text}")
        return found
    return [os.fspath(path) for path in paths]


def _is_pattern(text: str) -> bool:
    return any(mark in text for mark in "*?[")

