"""`wavesift scan`: the same questions asked of many traces, from a shell or a CI job.

Exit codes: 0 when every trace loaded and answered, 1 when any trace failed (it could not
be loaded or could not answer a question: its row says why), 2 for usage errors (bad
options or expressions, a pattern that matches nothing, an unwritable report, a
scheduler that cannot be reached, a question kind this version lacks).
"""

from __future__ import annotations

import argparse
import importlib
from typing import Any, TextIO

from wavesift.cli import UsageError, _non_negative, _positive, _table

EXIT_OK = 0
EXIT_TRACE_FAILED = 1

Result = tuple[dict[str, Any], str, int]


def add_scan_command(subcommands: Any) -> None:
    """Adds `scan` to the `wavesift` parser's subcommands."""
    description = ("ask every trace of a regression the same questions, one task per trace "
                   "on all local cores or a Dask cluster")
    command = subcommands.add_parser("scan", help=description, description=description,
                                     epilog="Exit codes: 0 every trace answered, 1 some "
                                            "trace failed to load or answer, 2 usage error.")
    command.add_argument("paths", nargs="+", metavar="PATH",
                         help="trace files, or quoted glob patterns ('runs/**/*.fst')")
    command.add_argument("--count", action="append", default=[], metavar="EXPR",
                         help="count the indices where EXPR holds (repeatable)")
    command.add_argument("--find", action="append", default=[], metavar="EXPR",
                         help="the first matches of EXPR and their number (repeatable)")
    command.add_argument("--limit", type=_non_negative, default=10, metavar="K",
                         help="matches kept per --find (default 10)")
    command.add_argument("--scope", default="", metavar="S",
                         help="resolve short names from scope S")
    command.add_argument("--check", action="append", metavar="PROP",
                         help="a property to check at every --clock edge (exit 1 when it fails)")
    command.add_argument("--clock", metavar="CLK", help="the clock of --check")
    where = command.add_mutually_exclusive_group()
    where.add_argument("--scheduler", metavar="ADDR",
                       help="run on the Dask cluster at ADDR (tcp://host:8786)")
    where.add_argument("--workers", type=_positive, metavar="N",
                       help="local worker processes (default: one per core)")
    command.add_argument("--html", metavar="FILE",
                         help="also write a triage page (one self-contained HTML file)")
    command.add_argument("--json", action="store_true", default=argparse.SUPPRESS,
                         help="print one JSON document (schema in docs/cli.md)")
    command.set_defaults(handler=cmd_scan)


def cmd_scan(args: argparse.Namespace, stderr: TextIO) -> Result:
    """Runs the scan; its document, its table and the exit code."""
    from wavesift.scanning import write_html_report
    from wavesift.scanning.scan import expand_paths

    try:
        paths = [path for pattern in args.paths for path in expand_paths(pattern)]
    except FileNotFoundError as error:
        raise UsageError(str(error)) from None
    if args.html:
        _check_writable(args.html)  # before a scan that may take hours, not after
    results = _run(args, paths, _progress(len(paths), stderr, args.json))
    if args.html:
        write_html_report(results, args.html)
    errors = len(results.errors())
    doc = {"traces": len(results), "ok": len(results) - errors, "errors": errors,
           "html": args.html, "questions": [q.to_json() for q in results.questions],
           "results": [row.to_json() for row in results]}
    rows = [[row.path, row.status]
            + [row.answers[label].summary() if label in row.answers else "-"
               for label in results.labels]
            + [row.error or ""] for row in results]
    text = _table(["trace", "status"] + results.labels + ["error"], rows)
    text += f"\n{len(results)} traces: {len(results) - errors} ok, {errors} with errors"
    if args.html:
        text += f"\nwrote {args.html}"
    # A failed answer (a violated check) fails the trace as an error does.
    failed = errors or any(row.failed() for row in results)
    return doc, text, EXIT_TRACE_FAILED if failed else EXIT_OK


def _run(args: argparse.Namespace, paths: list[str], progress: Any) -> Any:
    from wavesift.expression import ExpressionError
    from wavesift.scanning import scan

    try:
        return scan(paths, count=args.count or None, find=args.find or None,
                    check=args.check, clock=args.clock, scope=args.scope, limit=args.limit,
                    pictures=bool(args.html), scheduler=args.scheduler, workers=args.workers,
                    on_result=None if progress is None else lambda row: progress.update())
    except ExpressionError as error:
        raise UsageError(f"bad expression: {str(error).splitlines()[0]}") from None
    except (NotImplementedError, ValueError, ImportError) as error:
        raise UsageError(str(error)) from None
    except OSError as error:  # a scheduler that cannot be reached
        raise UsageError(f"--scheduler {args.scheduler}: {error}") from None
    finally:
        if progress is not None:
            progress.close()


def _progress(total: int, stderr: TextIO, quiet: bool) -> Any:
    """A progress bar on a terminal; none when stderr is redirected or with --json."""
    if quiet or not stderr.isatty():
        return None
    tqdm = importlib.import_module("tqdm")
    return tqdm.tqdm(total=total, file=stderr, unit="trace", dynamic_ncols=True)


def _check_writable(path: str) -> None:
    try:
        with open(path, "w", encoding="utf-8"):
            pass
    except OSError as error:
        raise UsageError(f"--html: cannot write {path}: {error.strerror or error}") from None
