"""The command line's cycles: `find` and `count` at a clock's edges and inside time windows,
`check` (a property from every cycle; exit 1 when an attempt fails, for CI gates) and
`measure` (latencies from start events to end events). docs/cli.md gives the JSON schemas.
"""

from __future__ import annotations

import argparse
import os
from collections.abc import Callable
from typing import Any

from wavesift._core import PyExpr
from wavesift.cli import (
    EXIT_OK,
    PLOT_DEFAULT_LIMIT,
    Result,
    UsageError,
    _draw,
    _non_negative,
    _table,
    _time,
    check_scope,
    compile_condition,
)
from wavesift.cycles import EDGES, Cycles
from wavesift.expression import ExpressionError
from wavesift.latency import Latencies, measure
from wavesift.narrowing import narrow
from wavesift.plot import names_in_expression
from wavesift.properties import CheckResult, check, parse_property
from wavesift.properties.syntax import DisableIff, leaves
from wavesift.timing import format_time
from wavesift.trace import Trace

__all__ = ["EXIT_FAILED", "add_cycle_commands", "add_search_options", "narrowed",
           "step_cells", "step_fields", "step_header", "trace_index"]

EXIT_FAILED = 1  # `check`: some attempt failed
HISTOGRAM_ROWS = 20
HISTOGRAM_BAR = 40

Adder = Callable[[str, Callable[[Trace, argparse.Namespace], Result], str],
                 argparse.ArgumentParser]

# ---------------------------------------------------------------------------------------------
# find and count


def add_search_options(command: argparse.ArgumentParser) -> None:
    """--clock, --edge, --start, --end and --disable of `find` and `count`."""
    _add_clock(command, required=False)
    command.add_argument("--start", type=_time, metavar="T",
                         help="only matches at or after time T (raw, or with a unit: 45ns)")
    command.add_argument("--end", type=_time, metavar="T",
                         help="only matches at or before time T")
    command.add_argument("--disable", metavar="EXPR",
                         help="leave out the steps (cycles) where EXPR holds")


def narrowed(trace: Trace, args: argparse.Namespace, scope: str) -> tuple[Trace, PyExpr]:
    """The trace that `find` and `count` search (the clock's `Cycles` with --clock) and the
    condition narrowed to the window, without the disabled steps."""
    condition = compile_condition(trace, args.expr, scope)
    disable = None if args.disable is None else compile_condition(trace, args.disable, scope)
    try:
        where, condition = narrow(trace, condition, scope=scope, clock=args.clock,
                                  edge=args.edge, start=args.start, end=args.end,
                                  disable=disable)
    except ValueError as error:
        raise UsageError(str(error)) from None
    assert isinstance(where, Trace)
    return where, condition


def step_header(where: Trace) -> list[str]:
    return ["cycle", "time"] if isinstance(where, Cycles) else ["index", "time"]


def step_cells(where: Trace, index: int) -> list[Any]:
    return [index, format_time(where, index)]


def step_fields(where: Trace, index: int) -> dict[str, int]:
    """A match in JSON: its index in the trace (for a cycle, its edge's), time, and cycle."""
    if isinstance(where, Cycles):
        return {"index": where.edge_index(index), "cycle": index,
                "time": where.timestamp(index)}
    return {"index": index, "time": where.timestamp(index)}


def trace_index(where: Trace, index: int) -> int:
    """The index in the loaded trace: a cycle's edge, or the index itself."""
    return where.edge_index(index) if isinstance(where, Cycles) else index


# ---------------------------------------------------------------------------------------------
# check and measure


def add_cycle_commands(add: Adder) -> None:
    command = add("check", cmd_check, "check a property from every cycle of a clock; exit 1 "
                  "when an attempt fails")
    command.add_argument("prop", metavar="PROP",
                         help="a property, e.g. 'req |-> ##[1:4] ack' (docs/guide.md)")
    _add_clock(command, required=True)
    command.add_argument("--disable", metavar="EXPR",
                         help="attempts during whose cycles EXPR holds neither fail nor hold")
    command.add_argument("--scope", default="", metavar="S",
                         help="resolve short names from scope S")
    command.add_argument("--limit", type=_non_negative, metavar="K",
                         help="list at most K failures (the count is still the total)")
    command.add_argument("--plot", metavar="DIR",
                         help="write one timing diagram per listed failure into DIR (at most "
                         f"{PLOT_DEFAULT_LIMIT} without --limit)")
    command.add_argument("--plot-format", choices=["svg", "png"], default="svg",
                         help="picture format for --plot (png needs cairosvg)")
    command.add_argument("--window", type=_non_negative, default=10, metavar="N",
                         help="indices drawn on each side of a failing edge (default 10; "
                         "widened to show the attempt's first edge)")

    command = add("measure", cmd_measure, "cycles and time from each start event to the "
                  "next end event")
    command.add_argument("--start", required=True, metavar="EXPR", dest="start_expr",
                         help="the start event, e.g. '$rose(req)'")
    command.add_argument("--end", required=True, metavar="EXPR", dest="end_expr",
                         help="the end event, e.g. '$rose(ack)'; each start pairs with the "
                         "first end at its cycle or later")
    _add_clock(command, required=True)
    command.add_argument("--disable", metavar="EXPR",
                         help="drop a start when EXPR holds at a cycle from it to its end")
    command.add_argument("--scope", default="", metavar="S",
                         help="resolve short names from scope S")
    command.add_argument("--limit", type=_non_negative, metavar="K",
                         help="list at most K pairs (the figures cover them all)")


def _add_clock(command: argparse.ArgumentParser, required: bool) -> None:
    command.add_argument("--clock", required=required, metavar="CLK",
                         help="sample at the edges of CLK: matches are cycles, values those "
                         "just before each edge")
    command.add_argument("--edge", choices=EDGES, default="posedge",
                         help="which edges of --clock (default posedge)")


def _cycles(trace: Trace, args: argparse.Namespace, scope: str) -> Cycles:
    try:
        return Cycles(trace, args.clock, args.edge, scope)
    except ValueError as error:
        raise UsageError(str(error)) from None


def _edge(view: Cycles, cycle: int, prefix: str) -> dict[str, int]:
    return {f"{prefix}_cycle": cycle, f"{prefix}_index": view.edge_index(cycle),
            f"{prefix}_time": view.timestamp(cycle)}


def cmd_check(trace: Trace, args: argparse.Namespace) -> Result:
    scope = check_scope(trace, args.scope)
    view = _cycles(trace, args, scope)
    try:
        result = check(view, args.prop, disable=args.disable, scope=scope, limit=args.limit)
    except ExpressionError as error:
        raise UsageError(f"bad property: {str(error).splitlines()[0]}") from None
    except ValueError as error:
        raise UsageError(str(error)) from None
    failures = [{**_edge(view, a.start, "start"), **_edge(view, a.end, "end")}
                for a in result.failures]
    pending = [_edge(view, a.start, "start") for a in result.pending]
    doc: dict[str, Any] = {
        "property": args.prop, "clock": view.clock, "edge": view.edge,
        "disable": args.disable, "scope": scope, "cycles": result.cycles,
        "passed": result.passed, "failure_count": result.failure_count,
        "success_count": result.success_count, "disabled_count": result.disabled_count,
        "pending_count": len(result.pending), "limit": args.limit,
        "truncated": len(result.failures) < result.failure_count,
        "failures": failures, "pending": pending}
    if args.plot is not None:
        doc["plots"] = _plot_failures(view, args, result, scope)
    rows = [[a.start, format_time(view, a.start), a.end, format_time(view, a.end)]
            for a in result.failures]
    text = _table(["started", "time", "failed", "time"], rows) + "\n" if rows else ""
    text += (f"{result.cycles} attempts: {result.failure_count} failed, "
             f"{result.success_count} held, {result.disabled_count} disabled, "
             f"{len(result.pending)} pending at the end")
    if doc["truncated"]:
        text += f" ({len(result.failures)} failures shown)"
    for path in doc.get("plots", []):
        text += f"\nwrote {path}"
    return doc, text, EXIT_OK if result.passed else EXIT_FAILED


def _plot_failures(view: Cycles, args: argparse.Namespace, result: CheckResult,
                   scope: str) -> list[str]:
    try:
        os.makedirs(args.plot, exist_ok=True)
    except OSError as error:
        raise UsageError(f"--plot: cannot create {args.plot}: {error.strerror}") from None
    tree = parse_property(args.prop)
    texts = [leaf.text for leaf in leaves(tree)]
    if isinstance(tree, DisableIff):
        texts.append(tree.condition.text)
    if args.disable is not None:
        texts.append(args.disable)
    names = [view.clock] + [name for text in texts
                            for name in names_in_expression(view, text, scope)]
    names = list(dict.fromkeys(names))
    shown = result.failures if args.limit is not None else result.failures[:PLOT_DEFAULT_LIMIT]
    suffix = ".png" if args.plot_format == "png" else ".svg"
    paths = []
    for attempt in shown:
        first, failed = view.edge_index(attempt.start), view.edge_index(attempt.end)
        path = os.path.join(args.plot, f"failure-{attempt.start:08d}{suffix}")
        title = (f"{args.prop}: started at cycle {attempt.start}, failed at cycle "
                 f"{attempt.end}")
        _draw(view.base, names, failed, max(args.window, failed - first + 1), path, title)
        paths.append(path)
    return paths


def cmd_measure(trace: Trace, args: argparse.Namespace) -> Result:
    scope = check_scope(trace, args.scope)
    view = _cycles(trace, args, scope)
    try:
        found = measure(view, args.start_expr, args.end_expr, disable=args.disable,
                        scope=scope)
    except ExpressionError as error:
        raise UsageError(f"bad expression: {str(error).splitlines()[0]}") from None
    shown = found.pairs if args.limit is None else found.pairs[:args.limit]
    histogram = _histogram([p.cycles for p in found.pairs])
    doc: dict[str, Any] = {
        "start_expression": args.start_expr, "end_expression": args.end_expr,
        "disable": args.disable,
        "clock": view.clock, "edge": view.edge, "scope": scope, "count": len(found.pairs),
        "latency_cycles": {"min": found.min_cycles, "max": found.max_cycles,
                           "mean": found.mean_cycles},
        "latency_time": {"min": found.min_time, "max": found.max_time,
                         "mean": found.mean_time},
        "limit": args.limit, "truncated": len(shown) < len(found.pairs),
        "pairs": [{**_edge(view, p.start, "start"), **_edge(view, p.end, "end"),
                   "cycles": p.cycles, "time": p.time} for p in shown],
        "unmatched_count": len(found.unmatched),
        "unmatched": [_edge(view, cycle, "start") for cycle, _ in found.unmatched],
        "disabled_count": len(found.disabled),
        "disabled": [_edge(view, cycle, "start") for cycle, _ in found.disabled],
        "histogram": [{"low": low, "high": high, "count": n} for low, high, n in histogram]}
    return doc, _measure_text(view, found, shown, histogram), EXIT_OK


def _measure_text(view: Cycles, found: Latencies, shown: list[Any],
                  histogram: list[tuple[int, int, int]]) -> str:
    rows = [[p.start, format_time(view, p.start), p.end, format_time(view, p.end), p.cycles]
            for p in shown]
    parts = [_table(["start", "time", "end", "time", "cycles"], rows)] if rows else []
    if found.pairs:
        assert found.mean_cycles is not None and found.mean_time is not None
        parts.append(_table(["latency", "min", "max", "mean"], [
            ["cycles", found.min_cycles, found.max_cycles, f"{found.mean_cycles:.2f}"],
            ["time", _duration(view, found.min_time), _duration(view, found.max_time),
             _duration(view, found.mean_time)]]))
        widest = max(n for _, _, n in histogram)
        bars = [[str(low) if low == high else f"{low}-{high}", n,
                 "#" * max(1, round(HISTOGRAM_BAR * n / widest))] for low, high, n in histogram]
        parts.append(_table(["cycles", "count", ""], bars))
    summary = f"{len(found.pairs)} latencies"
    if len(shown) < len(found.pairs):
        summary += f" ({len(shown)} shown)"
    summary += (f", {len(found.unmatched)} starts without an end, {len(found.disabled)} "
                "disabled")
    return "\n\n".join(parts + [summary])


def _duration(view: Cycles, raw: float | None) -> str:
    """A length of time in the trace's unit, multiplied out as `format_time` does."""
    assert raw is not None
    scale = view.timescale
    amount = raw if scale is None else raw * scale[0]
    shown = f"{amount:.2f}" if isinstance(amount, float) else str(amount)
    return shown if scale is None else f"{shown} {scale[1]}"


def _histogram(values: list[int]) -> list[tuple[int, int, int]]:
    """(low, high, count) rows of equal width covering the values, at most HISTOGRAM_ROWS."""
    if not values:
        return []
    low, high = min(values), max(values)
    width = max(1, -(-(high - low + 1) // HISTOGRAM_ROWS))
    counts: dict[int, int] = {}
    for v in values:
        counts[(v - low) // width] = counts.get((v - low) // width, 0) + 1
    rows = (high - low) // width + 1
    return [(low + r * width, min(high, low + (r + 1) * width - 1), counts.get(r, 0))
            for r in range(rows)]

