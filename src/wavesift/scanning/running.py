"""Running the tasks of a scan: on a local process pool, on any executor, or on Dask.

Every task ends as exactly one row, and a worker that dies costs at most the row of the
trace it was working on, never its neighbours'. On a caller's executor (a Dask cluster's
among them; Dask itself retries a task whose worker died) a task that fails twice, the
second time alone, becomes an error row. On the local pool, a worker that dies breaks the
`ProcessPoolExecutor` and fails every unfinished task, so the pool is rebuilt and only
the trace whose worker died while it ran alone is reported as the cause.
"""

from __future__ import annotations

import importlib
import multiprocessing
import os
from collections.abc import Callable, Sequence
from concurrent.futures import Executor, Future, ProcessPoolExecutor, as_completed
from concurrent.futures.process import BrokenProcessPool
from dataclasses import replace
from typing import Any

from wavesift.scanning.results import TraceResult
from wavesift.scanning.task import TraceTask, answer_trace

# Receives each finished row with its position among the tasks.
Deliver = Callable[[int, TraceResult], None]

WORKER_DIED = ("the worker process died while loading or answering this trace (it crashed, "
               "or was killed, for instance for lack of memory)")


def default_workers() -> int:
    """The cores this process may use."""
    count = getattr(os, "process_cpu_count", os.cpu_count)()
    return max(1, count or 1)


def run_on_executor(executor: Executor, tasks: Sequence[TraceTask], deliver: Deliver) -> None:
    """Runs every task on `executor`.

    A task can fail as a whole without being at fault: Dask gives up on every task that
    was on a worker each time it died, the culprit's neighbours included. So each task
    that failed runs once more, alone, after the others; only a second failure is its
    row's error.
    """
    futures: dict[Future[TraceResult], int] = {}
    failed: list[int] = []
    try:
        for position, task in enumerate(tasks):
            futures[executor.submit(answer_trace, task)] = position
        for future in as_completed(futures):
            try:
                row = future.result()
            except Exception:  # noqa: BLE001 - whatever it was, the task runs again
                failed.append(futures[future])
                continue
            deliver(futures[future], row)
        for position in sorted(failed):
            future = executor.submit(answer_trace, replace(tasks[position], attempt=2))
            futures[future] = position
            try:
                row = future.result()
            except Exception as error:  # noqa: BLE001 - whatever it was, it is this row's
                row = _failed(tasks[position], "twice, the second time alone", error)
            deliver(position, row)
    finally:
        for future in futures:  # an interrupted scan leaves no work behind on the cluster
            future.cancel()


def run_on_local_pool(tasks: Sequence[TraceTask], workers: int, deliver: Deliver) -> None:
    """Runs every task on `workers` local processes, rebuilding the pool when one dies.

    A pool hands tasks to its workers in submission order, so when it breaks, the tasks
    that were running are among the first `workers` unfinished ones. Those run again one
    at a time on a single worker, where a death can only be the running task's: that
    trace gets an error row, the others their answers; the rest go back to a full pool.
    """
    waiting = list(range(len(tasks)))
    suspects: list[int] = []
    while waiting or suspects:
        if suspects:
            unfinished = _run_until_broken(tasks, suspects, 1, deliver)
            if unfinished:
                culprit, *suspects = unfinished
                deliver(culprit, TraceResult(tasks[culprit].path, "error", WORKER_DIED))
            else:
                suspects = []
        else:
            unfinished = _run_until_broken(tasks, waiting, workers, deliver)
            suspects, waiting = unfinished[:workers], unfinished[workers:]


def _run_until_broken(tasks: Sequence[TraceTask], positions: list[int], workers: int,
                      deliver: Deliver) -> list[int]:
    """Runs the tasks at `positions` on a new pool; the positions left unfinished when a
    worker died, in submission order (none when all finished)."""
    finished: set[int] = set()
    pool = _new_pool(min(workers, len(positions)))
    try:
        futures: dict[Future[TraceResult], int] = {}
        try:
            for position in positions:
                futures[pool.submit(answer_trace, tasks[position])] = position
        except BrokenProcessPool:
            pass  # the futures already submitted tell which tasks finished
        for future in as_completed(futures):
            position = futures[future]
            try:
                row = future.result()
            except BrokenProcessPool:
                continue
            except Exception as error:  # noqa: BLE001 - a task that cannot even start
                row = _failed(tasks[position], "in its worker", error)
            finished.add(position)
            deliver(position, row)
    finally:
        # Cancelling matters when interrupted: the pool would otherwise run every task left.
        pool.shutdown(cancel_futures=True)
    return [position for position in positions if position not in finished]


def _failed(task: TraceTask, how: str, error: Exception) -> TraceResult:
    """The row of a task that failed as a whole (not the trace: the task around it, such
    as a question class its worker cannot import)."""
    return TraceResult(task.path, "error",
                       f"the task failed {how}: {type(error).__name__}: {error}")


def _new_pool(workers: int) -> ProcessPoolExecutor:
    # Forking a process that runs threads (the engine's, a progress bar's, Dask's) can copy
    # a lock held by another thread; forkserver and spawn start workers from a clean state.
    methods = multiprocessing.get_all_start_methods()
    method = "forkserver" if "forkserver" in methods else "spawn"
    return ProcessPoolExecutor(workers, mp_context=multiprocessing.get_context(method))


def run_on_scheduler(address: str, tasks: Sequence[TraceTask], deliver: Deliver) -> None:
    """Runs every task on the Dask cluster whose scheduler is at `address`."""
    try:
        distributed: Any = importlib.import_module("dask.distributed")
    except ImportError:
        raise ImportError("scan(scheduler=...) needs Dask's distributed scheduler: "
                          "pip install 'wavesift[dask]'") from None
    with distributed.Client(address) as client:
        run_on_executor(client.get_executor(), tasks, deliver)
