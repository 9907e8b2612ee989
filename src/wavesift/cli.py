"""The `wavesift` command line: ask a trace a question from a shell, a CI job or an agent.

Every subcommand takes the trace file first and prints a human-readable table, or with
`--json` exactly one JSON document (the schema is in docs/cli.md). Tables show times with
the trace's unit ("45 ns"); JSON keeps the raw numbers and `info` names the unit. Exit
codes: 0 success, 1 when `find --fail-if-none` matched nothing or a `check` attempt failed,
2 for usage and load errors (one line on stderr). The clocked commands live in `cli_cycles`.
"""

from __future__ import annotations

import argparse
import json
import math
import os
import sys
import time
from collections.abc import Callable, Sequence
from typing import Any, NoReturn, TextIO

from wavesift._core import PyExpr
from wavesift.expression import ExpressionError
from wavesift.expression.names import SignalNames, UnresolvedName
from wavesift.loading import detect_format, load
from wavesift.search import expr as compile_expr
from wavesift.statistics import stats
from wavesift.timing import format_time, index_at
from wavesift.trace import Trace, Value
from wavesift.values import State, is_four_state, state

SCHEMA_VERSION = 1

PLOT_DEFAULT_LIMIT = 10  # pictures `find --plot` writes when no --limit is given

EXIT_OK = 0
EXIT_NONE_FOUND = 1
EXIT_USAGE = 2


class UsageError(Exception):
    """A bad argument or an unreadable trace: reported on one line, exit code 2."""


class _Parser(argparse.ArgumentParser):
    # argparse prints the whole usage block; scripts and agents want one line they can show.
    def error(self, message: str) -> NoReturn:
        raise UsageError(f"{message} (see '{self.prog} --help')")


# ---------------------------------------------------------------------------------------------
# Values


def json_value(value: Any) -> Any:
    """A trace value as JSON can hold it: non-finite reals become the strings JSON lacks."""
    if isinstance(value, float) and not math.isfinite(value):
        return "nan" if math.isnan(value) else ("inf" if value > 0 else "-inf")
    return value


def text_value(value: Value, width: int) -> str:
    """A value for a human: decimal, with hexadecimal for numbers past 9; the digits of a
    value with X or Z bits (one letter when all are the same); "-" for no value."""
    if value is None:
        return "-"
    if isinstance(value, int):
        return f"{value} (0x{value:x})" if value > 9 else str(value)
    if isinstance(value, float):
        return repr(value)
    if is_four_state(value, width):
        return value[0] if len(set(value)) == 1 else value
    return json.dumps(value)


# ---------------------------------------------------------------------------------------------
# Trace access helpers


def load_trace(path: str, stderr: TextIO) -> Trace:
    """Loads `path`, telling a person at a terminal how long it took."""
    interactive = stderr.isatty()
    start = time.monotonic()
    if interactive:
        stderr.write(f"loading {path} ...")
        stderr.flush()
    try:
        trace = load(path)
    except FileNotFoundError:
        raise UsageError(f"cannot load {path}: no such file") from None
    except IsADirectoryError:
        raise UsageError(f"cannot load {path}: it is a directory") from None
    except PermissionError:
        raise UsageError(f"cannot load {path}: permission denied") from None
    except (ValueError, OSError) as error:
        raise UsageError(f"cannot load {path}: {_one_line(str(error))}") from None
    except MemoryError:
        raise UsageError(f"cannot load {path}: out of memory") from None
    finally:
        if interactive:
            stderr.write(f"\rloaded {path} in {time.monotonic() - start:.2f} s\n")
            stderr.flush()
    return trace


def _one_line(text: str) -> str:
    lines = [line for line in text.splitlines() if line.strip()]
    return lines[0] if lines else text


def resolve_signal(trace: Trace, name: str, scope: str = "") -> str:
    """The full name `name` designates (full, short, or without its bit range)."""
    try:
        return SignalNames(trace.engine, scope).resolve(name)
    except UnresolvedName as error:
        hint = f"; {error.hint}" if error.hint else ""
        raise UsageError(f"{error.reason}{hint}") from None


def check_scope(trace: Trace, scope: str) -> str:
    scope = scope.strip(".")
    if scope and not trace.engine._has_scope(scope):
        raise UsageError(f"unknown scope '{scope}'")
    return scope


def check_index(trace: Trace, index: int) -> int:
    steps = trace.engine._index_count()
    if index < 0 or index >= steps:
        where = f"0..{steps - 1}" if steps else "it has no time steps"
        raise UsageError(f"index {index} is outside the trace ({where})")
    return index


def index_at_time(trace: Trace, when: int | str) -> int:
    """The last index whose time is at or before `when` (the value in force then)."""
    try:
        return index_at(trace, when)
    except ValueError as error:
        raise UsageError(str(error)) from None


def compile_condition(trace: Trace, text: str, scope: str) -> PyExpr:
    try:
        return compile_expr(trace.engine, text, scope=scope)
    except ExpressionError as error:
        raise UsageError(f"bad expression: {_one_line(str(error))}") from None


def _time_range(trace: Trace) -> dict[str, int]:
    return {"start": trace.timestamp(0), "end": trace.timestamp(trace.max_index())}


def _timescale(trace: Trace) -> dict[str, Any] | None:
    scale = trace.timescale
    return None if scale is None else {"multiplier": scale[0], "unit": scale[1]}


def _text(trace: Trace, name: str, value: Value) -> str:
    return text_value(value, trace.signal_width(name))


def _state(trace: Trace, name: str, value: Value) -> State:
    return state(value, trace.signal_width(name))


# ---------------------------------------------------------------------------------------------
# Subcommands: each returns (JSON document, human text, exit code)

Result = tuple[dict[str, Any], str, int]


def cmd_info(trace: Trace, args: argparse.Namespace) -> Result:
    # A trace without time steps (an empty or header-only VCD) has no last index and no time
    # range, although the engine gives 0 for both.
    steps = trace.engine._index_count()
    last = trace.max_index() if steps else None
    doc = {"file": args.file, "format": detect_format(args.file),
           "signals": trace.engine._signal_count(), "scopes": trace.engine._scope_count(),
           "indices": steps, "max_index": last,
           "time": _time_range(trace) if steps else None, "timescale": _timescale(trace)}
    scale = trace.timescale
    text = _table(["field", "value"], [
        ["file", doc["file"]], ["format", doc["format"]], ["signals", doc["signals"]],
        ["scopes", doc["scopes"]],
        ["indices", f"{steps} (0..{last})" if steps else "0 (no time steps)"],
        ["time", f"{format_time(trace, 0)} .. {format_time(trace, trace.max_index())}"
         if steps else "-"],
        ["timescale", "-" if scale is None else f"{scale[0]} {scale[1]}"]])
    return doc, text, EXIT_OK


def cmd_signals(trace: Trace, args: argparse.Namespace) -> Result:
    if args.glob is not None:
        names = trace.find_signals_glob(args.glob)
    elif args.contains is not None:
        names = trace.find_signals_containing(args.contains)
    else:
        names = trace.signal_names()
    rows = [{"name": n, "width": trace.signal_width(n)} for n in names]
    doc = {"count": len(rows), "signals": rows}
    text = _table(["name", "width"], [[r["name"], r["width"]] for r in rows])
    return doc, text, EXIT_OK


def cmd_scopes(trace: Trace, args: argparse.Namespace) -> Result:
    if args.scope is None:
        every = trace.scopes()
        doc: dict[str, Any] = {"scope": None, "scopes": every, "signals": []}
        return doc, _table(["scope"], [[s] for s in every]), EXIT_OK
    scope = check_scope(trace, args.scope)
    scopes, signals = trace.local_scopes(scope), trace.local_signals(scope)
    doc = {"scope": scope, "scopes": scopes, "signals": signals}
    rows = [[s, "scope"] for s in scopes] + [[s, "signal"] for s in signals]
    return doc, _table(["name", "kind"], rows), EXIT_OK


def cmd_value(trace: Trace, args: argparse.Namespace) -> Result:
    name = resolve_signal(trace, args.name)
    if args.index is not None:
        index = check_index(trace, args.index)
    else:
        index = index_at_time(trace, args.time)
    value = trace.value(name, index)
    doc = {"signal": name, "width": trace.signal_width(name), "index": index,
           "time": trace.timestamp(index), "value": json_value(value),
           "state": _state(trace, name, value)}
    text = _table(["signal", "index", "time", "value"],
                  [[name, index, format_time(trace, index), _text(trace, name, value)]])
    return doc, text, EXIT_OK


def cmd_find(trace: Trace, args: argparse.Namespace) -> Result:
    from wavesift.cli_cycles import narrowed, step_cells, step_fields, step_header, trace_index

    scope = check_scope(trace, args.scope)
    where, condition = narrowed(trace, args, scope)
    value_names = [resolve_signal(trace, n, scope) for n in _split_names(args.values)]
    indices = where.parallel_find(condition)
    shown = len(indices) if args.limit is None else min(args.limit, len(indices))
    # Values are read for the listed matches only: a search may match millions of steps.
    listed = [(index, [where.value(n, index) for n in value_names])
              for index in indices[:shown]]
    matches = [{**step_fields(where, index),
                "values": {n: json_value(v) for n, v in zip(value_names, values)}}
               for index, values in listed]
    doc: dict[str, Any] = {"expression": args.expr, "scope": scope, "count": len(indices),
                           "limit": args.limit, "truncated": shown < len(indices),
                           "matches": matches}
    if args.plot is not None:
        # Without --limit, a loose condition could otherwise write thousands of files.
        pictures = shown if args.limit is not None else min(shown, PLOT_DEFAULT_LIMIT)
        doc["plots"] = _plot_matches(trace, args, value_names,
                                     [trace_index(where, i) for i in indices[:pictures]], scope)
    rows = [step_cells(where, index) + [_text(trace, n, v) for n, v in zip(value_names, values)]
            for index, values in listed]
    text = _table(step_header(where) + value_names, rows)
    text += f"\n{len(indices)} match{'es' if len(indices) != 1 else ''}"
    if doc["truncated"]:
        text += f" ({shown} shown)"
    for path in doc.get("plots", []):
        text += f"\nwrote {path}"
    code = EXIT_NONE_FOUND if args.fail_if_none and not indices else EXIT_OK
    return doc, text, code


def _plot_matches(trace: Trace, args: argparse.Namespace, value_names: list[str],
                  indices: list[int], scope: str) -> list[str]:
    from wavesift.plot import names_in_expression

    try:
        os.makedirs(args.plot, exist_ok=True)
    except OSError as error:
        raise UsageError(f"--plot: cannot create {args.plot}: {error.strerror}") from None
    names = list(dict.fromkeys(names_in_expression(trace, args.expr, scope) + value_names))
    if not names:
        raise UsageError("--plot: the expression names no signal to draw")
    suffix = ".png" if args.plot_format == "png" else ".svg"
    paths = []
    for index in indices:
        path = os.path.join(args.plot, f"match-{index:08d}{suffix}")
        _draw(trace, names, index, args.window, path, f"{args.expr} @ index {index}")
        paths.append(path)
    return paths


def cmd_count(trace: Trace, args: argparse.Namespace) -> Result:
    from wavesift.cli_cycles import narrowed

    scope = check_scope(trace, args.scope)
    where, condition = narrowed(trace, args, scope)
    total = where.parallel_count(condition)
    doc = {"expression": args.expr, "scope": scope, "count": total}
    return doc, str(total), EXIT_OK


def cmd_changes(trace: Trace, args: argparse.Namespace) -> Result:
    index = check_index(trace, args.index)
    scope = check_scope(trace, args.scope)
    changed = trace.changed_at_scope(index, scope) if scope else trace.changed_at(index)
    rows = []
    text_rows = []
    for name, old, new in changed:
        rows.append({"signal": name, "old": json_value(old), "new": json_value(new)})
        text_rows.append([name, _text(trace, name, old), _text(trace, name, new)])
    doc = {"index": index, "time": trace.timestamp(index), "scope": scope,
           "count": len(rows), "changes": rows}
    return doc, _table(["signal", "old", "new"], text_rows), EXIT_OK


def cmd_transitions(trace: Trace, args: argparse.Namespace) -> Result:
    name = resolve_signal(trace, args.name)
    found = trace.transitions(name)
    shown = found if args.limit is None else found[:args.limit]
    rows = [{"index": i, "time": trace.timestamp(i), "old": json_value(old),
             "new": json_value(new)} for i, old, new in shown]
    doc = {"signal": name, "count": len(found), "limit": args.limit,
           "truncated": len(shown) < len(found), "transitions": rows}
    text_rows = [[i, format_time(trace, i), _text(trace, name, old), _text(trace, name, new)]
                 for i, old, new in shown]
    text = _table(["index", "time", "old", "new"], text_rows)
    text += f"\n{len(found)} transition{'s' if len(found) != 1 else ''}"
    if doc["truncated"]:
        text += f" ({len(shown)} shown)"
    return doc, text, EXIT_OK


def cmd_stats(trace: Trace, args: argparse.Namespace) -> Result:
    name = resolve_signal(trace, args.name)
    figures = stats(trace, name)
    doc = {"signal": name, "width": trace.signal_width(name), "indices": figures.indices,
           "count": figures.count, "min": figures.min, "max": figures.max,
           "sum": figures.sum, "mean": figures.mean, "transitions": figures.transitions,
           "x": figures.x, "z": figures.z}
    text = _table(["field", "value"], [[k, "-" if v is None else v] for k, v in doc.items()])
    return doc, text, EXIT_OK


def cmd_snapshot(trace: Trace, args: argparse.Namespace) -> Result:
    index = check_index(trace, args.index)
    scope = check_scope(trace, args.scope)
    values = trace.snapshot_scope(index, scope) if scope else trace.snapshot(index)
    doc = {"index": index, "time": trace.timestamp(index), "scope": scope,
           "count": len(values), "values": {k: json_value(v) for k, v in values.items()}}
    prefix = f"{scope}." if scope else ""
    text_rows = [[k, _text(trace, prefix + k, v)] for k, v in values.items()]
    return doc, _table(["signal", "value"], text_rows), EXIT_OK


def _draw(trace: Trace, names: list[str], index: int, window: int, output: str,
          title: str | None = None) -> None:
    from wavesift.plot import plot

    try:
        plot(trace, names, index, window=window, output=output, title=title)
    except (ImportError, ValueError) as error:
        raise UsageError(str(error)) from None
    except OSError as error:
        raise UsageError(f"cannot write {output}: {error.strerror or error}") from None


def cmd_plot(trace: Trace, args: argparse.Namespace) -> Result:
    index = check_index(trace, args.index)
    names = [resolve_signal(trace, n, args.scope) for n in args.names]
    _draw(trace, names, index, args.window, args.output)
    doc = {"output": args.output, "index": index, "signals": names,
           "window": args.window}
    return doc, f"wrote {args.output}", EXIT_OK


def _split_names(text: str | None) -> list[str]:
    if not text:
        return []
    return [part.strip() for part in text.split(",") if part.strip()]


def _table(header: list[str], rows: list[list[Any]]) -> str:
    cells = [[str(c) for c in header]] + [[str(c) for c in row] for row in rows]
    widths = [max(len(row[i]) for row in cells) for i in range(len(header))]
    lines = ["  ".join(c.ljust(w) for c, w in zip(row, widths)).rstrip() for row in cells]
    lines.insert(1, "  ".join("-" * w for w in widths))
    return "\n".join(lines)


# ---------------------------------------------------------------------------------------------
# Argument parsing


def _non_negative(text: str) -> int:
    try:
        # Decimal first, so that "010" is ten rather than refused as an octal-looking literal.
        number = int(text, 10) if text.strip().lstrip("+-").isdigit() else int(text, 0)
    except ValueError:
        raise argparse.ArgumentTypeError(f"not an integer: {text!r}") from None
    if number < 0:
        raise argparse.ArgumentTypeError(f"must not be negative: {text}")
    return number


def _time(text: str) -> int | str:
    """A raw time as a number (decimal or 0x), or a time with a unit, checked on use."""
    if any(c.isalpha() for c in text) and not text.strip().lower().startswith("0x"):
        return text
    return _non_negative(text)


def _positive(text: str) -> int:
    number = _non_negative(text)
    if number == 0:
        raise argparse.ArgumentTypeError("must be at least 1")
    return number


def build_parser() -> argparse.ArgumentParser:
    from wavesift.cli_cycles import add_cycle_commands, add_search_options

    parser = _Parser(prog="wavesift",
                     description="Query waveform traces (VCD, FST, ...) from the shell.",
                     epilog="Exit codes: 0 success, 1 find --fail-if-none matched nothing "
                            "or a check failed, 2 usage or load error. JSON schema: "
                            "docs/cli.md.")
    common = _Parser(add_help=False)
    common.add_argument("file", metavar="FILE",
                        help="the trace file (VCD, VCD.gz, FST, or the best-effort formats)")
    # Accepted before or after the subcommand; SUPPRESS keeps the subcommand's default from
    # overwriting a --json given before it.
    common.add_argument("--json", action="store_true", default=argparse.SUPPRESS,
                        help="print one JSON document (schema in docs/cli.md)")
    parser.add_argument("--json", action="store_true",
                        help="print one JSON document (schema in docs/cli.md)")
    sub = parser.add_subparsers(dest="command", metavar="COMMAND", parser_class=_Parser)
    sub.required = True

    def add(name: str, handler: Callable[[Trace, argparse.Namespace], Result],
            help_text: str) -> argparse.ArgumentParser:
        command = sub.add_parser(name, parents=[common], help=help_text,
                                 description=help_text)
        command.set_defaults(handler=handler)
        return command

    add("info", cmd_info, "format, signal and scope counts, time range, index count")

    command = add("signals", cmd_signals, "list signals and their widths")
    which = command.add_mutually_exclusive_group()
    which.add_argument("--glob", metavar="P", help="only names matching the glob P (* and ?)")
    which.add_argument("--contains", metavar="S", help="only names containing S (any case)")

    command = add("scopes", cmd_scopes,
                  "list every scope, or the child scopes and signals of SCOPE")
    command.add_argument("scope", nargs="?", metavar="SCOPE")

    command = add("value", cmd_value, "the value of a signal at an index or a time")
    command.add_argument("name", metavar="NAME")
    when = command.add_mutually_exclusive_group(required=True)
    when.add_argument("--index", type=_non_negative, metavar="I")
    when.add_argument("--time", type=_time, metavar="T",
                      help="the value in force at time T: raw (the file's unit) or with a "
                      "unit, e.g. 45ns")

    command = add("find", cmd_find, "every index where an expression holds")
    command.add_argument("expr", metavar="EXPR",
                         help="a condition, e.g. '$rose(clk) && valid && ready'")
    command.add_argument("--values", metavar="N,...",
                         help="comma-separated signals whose values to show at each match")
    command.add_argument("--limit", type=_non_negative, metavar="K",
                         help="show at most K matches (the count is still the total)")
    command.add_argument("--scope", default="", metavar="S",
                         help="resolve short names from scope S")
    command.add_argument("--fail-if-none", action="store_true",
                         help="exit with status 1 when nothing matches")
    command.add_argument("--plot", metavar="DIR",
                         help="write one timing diagram per shown match into DIR (at most "
                         f"{PLOT_DEFAULT_LIMIT} without --limit)")
    command.add_argument("--plot-format", choices=["svg", "png"], default="svg",
                         help="picture format for --plot (png needs cairosvg)")
    command.add_argument("--window", type=_non_negative, default=10, metavar="N",
                         help="indices drawn on each side of a match (default 10)")
    add_search_options(command)

    command = add("count", cmd_count, "how many indices satisfy an expression")
    command.add_argument("expr", metavar="EXPR")
    command.add_argument("--scope", default="", metavar="S",
                         help="resolve short names from scope S")
    add_search_options(command)

    command = add("changes", cmd_changes, "the signals that changed at an index")
    command.add_argument("index", type=_non_negative, metavar="INDEX")
    command.add_argument("--scope", default="", metavar="S", help="only signals inside S")

    command = add("transitions", cmd_transitions, "every change of one signal")
    command.add_argument("name", metavar="NAME")
    command.add_argument("--limit", type=_non_negative, metavar="K",
                         help="show at most K transitions (the count is still the total)")

    command = add("stats", cmd_stats, "min, max, mean, transitions and X/Z counts of a signal")
    command.add_argument("name", metavar="NAME")

    command = add("snapshot", cmd_snapshot, "every signal's value at an index")
    command.add_argument("index", type=_non_negative, metavar="INDEX")
    command.add_argument("--scope", default="", metavar="S",
                         help="only signals inside S, named relative to it")

    command = add("plot", cmd_plot, "draw signals around an index as a timing diagram")
    command.add_argument("names", nargs="+", metavar="NAME")
    command.add_argument("--index", type=_non_negative, required=True, metavar="I")
    command.add_argument("--window", type=_non_negative, default=10, metavar="N",
                         help="indices drawn on each side of I (default 10)")
    command.add_argument("-o", "--output", required=True, metavar="OUT",
                         help="the picture to write: .svg, or .png (needs cairosvg)")
    command.add_argument("--scope", default="", metavar="S",
                         help="resolve short names from scope S")
    add_cycle_commands(add)

    from wavesift.scan_cli import add_scan_command  # many traces: its own module

    add_scan_command(sub)
    return parser


def main(argv: Sequence[str] | None = None, stdout: TextIO | None = None,
         stderr: TextIO | None = None) -> int:
    """Runs the command line on `argv` (default: sys.argv[1:]) and returns the exit code."""
    stdout = sys.stdout if stdout is None else stdout
    stderr = sys.stderr if stderr is None else stderr
    parser = build_parser()
    try:
        try:
            args = parser.parse_args(argv)
        except SystemExit as exit_:  # --help, and argparse's own exits
            return int(exit_.code or 0) if isinstance(exit_.code, int) else EXIT_USAGE
        # Refused before a possibly long load.
        if args.command == "plot":
            _check_picture_path(args.output)
        if args.command in ("find", "check") and args.plot is not None \
                and args.plot_format == "png":
            _check_picture_path("match.png")
        if "file" not in args:  # scan: its workers load the traces
            doc, text, code = args.handler(args, stderr)
        else:
            trace = load_trace(args.file, stderr)
            doc, text, code = args.handler(trace, args)
        assert isinstance(code, int)
    except UsageError as error:
        stderr.write(f"wavesift: error: {_one_line(str(error))}\n")
        return EXIT_USAGE
    except MemoryError:  # a query too big for this machine: a failure like any other
        stderr.write("wavesift: error: out of memory\n")
        return EXIT_USAGE
    except KeyboardInterrupt:
        stderr.write("wavesift: interrupted\n")
        return 130
    try:
        if args.json:
            body = {"schema": SCHEMA_VERSION, "command": args.command, **doc}
            stdout.write(json.dumps(body, allow_nan=False) + "\n")
        else:
            stdout.write(text + "\n")
        stdout.flush()
    except BrokenPipeError:
        # A reader such as `head` went away: not an error of ours.
        _silence_stdout()
    return code


def _check_picture_path(path: str) -> None:
    from wavesift.plot import picture_format, png_converter

    try:
        if picture_format(path) == "png":
            png_converter()
    except (ValueError, ImportError) as error:
        raise UsageError(str(error)) from None


def _silence_stdout() -> None:
    try:
        devnull = os.open(os.devnull, os.O_WRONLY)
        os.dup2(devnull, sys.stdout.fileno())
    except (OSError, ValueError):
        pass


if __name__ == "__main__":
    sys.exit(main())
