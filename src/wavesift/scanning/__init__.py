"""Scanning a regression: the same questions asked of thousands of traces in parallel.

`scan` runs one task per trace on local processes, any `concurrent.futures.Executor` or a
Dask cluster, and returns one `TraceResult` per trace; `write_html_report` turns the
results into a self-contained triage page. `wavesift scan` is the command line for it.
"""

from wavesift.scanning.questions import (
    Answer,
    Count,
    CountAnswer,
    Find,
    FindAnswer,
    Match,
    Question,
)
from wavesift.scanning.report import html_report, write_html_report
from wavesift.scanning.results import ScanResults, TraceResult
from wavesift.scanning.scan import scan

__all__ = ["Answer", "Count", "CountAnswer", "Find", "FindAnswer", "Match", "Question",
           "ScanResults", "TraceResult", "html_report", "scan", "write_html_report"]
