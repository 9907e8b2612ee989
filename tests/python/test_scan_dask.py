"""wavesift.scan on a real Dask cluster (a LocalCluster of two one-thread worker processes):
the same rows as a plain loop, and no trace lost when a worker dies."""

import faulthandler
import logging
import os

import dask
import pytest
from distributed import Client, LocalCluster
from scan_helpers import (
    HANDSHAKE,
    STATE_3,
    KillWorker,
    answers_of,
    expected_rows,
    write_regression,
)

import wavesift

# A hang must not stall the test run: each test is stopped (with tracebacks) after this.
TEST_SECONDS = 60


@pytest.fixture(autouse=True)
def bounded():
    faulthandler.dump_traceback_later(TEST_SECONDS, exit=True)
    yield
    faulthandler.cancel_dump_traceback_later()


@pytest.fixture(scope="module")
def client():
    # One retry after a worker dies, then Dask gives the task up (KilledWorker), and with
    # it any task that was waiting on the same worker both times: the scan must tell the
    # culprit from those, without waiting for Dask's default three restarts.
    with dask.config.set({"distributed.scheduler.allowed-failures": 1}):
        faulthandler.dump_traceback_later(TEST_SECONDS, exit=True)
        with LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                          dashboard_address=None, silence_logs=logging.CRITICAL) as cluster, \
                Client(cluster) as client:
            faulthandler.cancel_dump_traceback_later()
            yield client


@pytest.fixture
def workers(client):
    """The pids of the cluster's worker processes, once both are up (after a death too)."""
    client.wait_for_workers(2, timeout=30)
    return set(client.run(os.getpid).values())


def _pid(row):
    return int(row.worker.rsplit(":", 1)[1])


def test_cluster_answers_as_a_plain_loop_in_path_order(tmp_path, client, workers):
    paths = write_regression(tmp_path, 12)
    expected = expected_rows(paths)
    on_executor = wavesift.scan(paths, count=HANDSHAKE, find=STATE_3,
                                executor=client.get_executor())
    by_address = wavesift.scan(str(tmp_path / "*.vcd"), count=HANDSHAKE, find=STATE_3,
                               scheduler=client.scheduler.address)
    for results in (on_executor, by_address):
        assert [row.path for row in results] == paths
        assert answers_of(results) == expected
        assert {_pid(row) for row in results} <= workers  # run by the cluster, not here


def test_a_worker_killed_mid_scan_is_retried(tmp_path, client, workers):
    paths = write_regression(tmp_path, 8, poisoned={5})
    results = wavesift.scan(paths, count=HANDSHAKE, find=STATE_3,
                            questions=[KillWorker(str(tmp_path / "killed-once"))],
                            executor=client.get_executor())
    assert (tmp_path / "killed-once").exists()
    assert [row.path for row in results] == paths
    assert answers_of(results) == expected_rows(paths)


def test_a_trace_that_always_kills_its_worker_is_an_error_row(tmp_path, client, workers):
    paths = write_regression(tmp_path, 6, poisoned={1})
    results = wavesift.scan(paths, count=HANDSHAKE, find=STATE_3, questions=[KillWorker()],
                            executor=client.get_executor())
    assert [row.path for row in results] == paths
    assert [row.status for row in results] == ["ok", "error", "ok", "ok", "ok", "ok"], \
        [row.error for row in results]
    assert results[1].error.startswith("the task failed twice, the second time alone: "
                                       "KilledWorker")
    healthy = paths[:1] + paths[2:]
    assert answers_of(results[:1] + results[2:]) == expected_rows(healthy)
