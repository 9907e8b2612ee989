"""The triage page of a scan: one self-contained HTML file (inline CSS, JS and SVG).

A table of traces by questions, errors and failures first, sortable by clicking a column
header; below it, for each answer that points at an index (a find's first match), the
timing diagram the scan drew there. Nothing is fetched from the network, so the page can
be archived with the regression or mailed as it is.
"""

from __future__ import annotations

import os
from html import escape

from wavesift.scanning.results import ScanResults, TraceResult

_STYLE = """
body { font-family: system-ui, sans-serif; margin: 1.5em; color: #222; }
h1 { font-size: 1.4em; margin-bottom: 0.2em; }
p.summary { color: #555; margin-top: 0; }
table { border-collapse: collapse; font-size: 0.9em; }
th, td { border: 1px solid #ccc; padding: 0.3em 0.6em; text-align: left; vertical-align: top; }
th { background: #f0f0f0; cursor: pointer; user-select: none; white-space: nowrap; }
th[aria-sort="ascending"]::after { content: " \\25b2"; }
th[aria-sort="descending"]::after { content: " \\25bc"; }
td.number { text-align: right; font-variant-numeric: tabular-nums; white-space: nowrap; }
tr.error td { background: #ffebee; }
tr.failed td { background: #fff3e0; }
td.status { font-weight: bold; }
td.message { font-family: monospace; white-space: pre-wrap; max-width: 40em; }
figure { margin: 1.5em 0; }
figcaption { font-weight: bold; margin-bottom: 0.3em; }
figure svg { max-width: 100%; height: auto; border: 1px solid #ddd; }
"""

# Sorts the rows by the clicked column (numbers as numbers, empty cells last either
# way), the page's triage order breaking ties; a second click reverses.
_SCRIPT = """
(function () {
  const table = document.getElementById("results");
  const headers = Array.from(table.tHead.rows[0].cells);
  function compare(a, b, column, numeric, direction) {
    const x = a.cells[column].dataset.sort, y = b.cells[column].dataset.sort;
    if (x === "" || y === "") return (x === "") - (y === "");
    const order = numeric ? Number(x) - Number(y) : x.localeCompare(y);
    return order * direction;
  }
  headers.forEach(function (header, column) {
    header.addEventListener("click", function () {
      const direction = header.getAttribute("aria-sort") === "ascending" ? -1 : 1;
      headers.forEach(function (other) { other.removeAttribute("aria-sort"); });
      header.setAttribute("aria-sort", direction === 1 ? "ascending" : "descending");
      const numeric = header.dataset.type === "number";
      const body = table.tBodies[0];
      const rows = Array.from(body.rows);
      rows.sort(function (a, b) {
        return compare(a, b, column, numeric, direction)
          || Number(a.dataset.order) - Number(b.dataset.order);
      });
      rows.forEach(function (row) { body.appendChild(row); });
    });
  });
})();
"""


def write_html_report(results: ScanResults, path: str | os.PathLike[str],
                      title: str | None = None) -> None:
    """Writes `html_report(results, title)` to `path`."""
    with open(path, "w", encoding="utf-8") as file:
        file.write(html_report(results, title))


def html_report(results: ScanResults, title: str | None = None) -> str:
    """The triage page of `results` as one HTML document.

    Pictures appear for scans run with `pictures=True`.
    """
    rows = sorted(enumerate(results), key=lambda item: (_rank(item[1]), item[0]))
    errors = len(results.errors())
    failed = sum(1 for row in results if row.status == "ok" and row.failed())
    title = title or f"wavesift scan of {len(results)} trace{'s' if len(results) != 1 else ''}"
    header = "".join(
        f'<th data-type="{kind}">{escape(name)}</th>'
        for name, kind in [("trace", "text"), ("status", "number")]
        + [(label, "number") for label in results.labels]
        + [("load s", "number"), ("answer s", "number"), ("error", "text")])
    # Traces of one regression share a long directory: said once, above the table.
    folder = _common_folder([row.path for row in results])
    body = "\n".join(_row(order, position, row, results.labels, len(folder))
                     for order, (position, row) in enumerate(rows))
    figures = "\n".join(_figure(position, row, column, label)
                        for position, row in rows
                        for column, label in enumerate(results.labels)
                        if label in row.pictures)
    section = f'<section id="pictures"><h2>First matches</h2>\n{figures}\n</section>' \
        if figures else ""
    return f"""<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>{escape(title)}</title>
<style>{_STYLE}</style>
</head>
<body>
<h1>{escape(title)}</h1>
<p class="summary">{len(results) - errors - failed} ok, {failed} failed, {errors} with errors{
    f" (traces in {escape(folder)})" if folder else ""}.
Click a column header to sort by it.</p>
<table id="results">
<thead><tr>{header}</tr></thead>
<tbody>
{body}
</tbody>
</table>
{section}
<script>{_SCRIPT}</script>
</body>
</html>
"""


def _rank(row: TraceResult) -> int:
    """Triage order: errors, then failures, then the rest."""
    if row.status == "error":
        return 0
    return 1 if row.failed() else 2


def _common_folder(paths: list[str]) -> str:
    """The directory all `paths` are in, with its separator; "" when none or one path."""
    if len(paths) < 2:
        return ""
    try:
        folder = os.path.commonpath([os.path.dirname(path) for path in paths])
    except ValueError:  # absolute and relative paths mixed
        return ""
    return os.path.join(folder, "") if folder else ""


def _row(order: int, position: int, row: TraceResult, labels: list[str], shared: int) -> str:
    rank = _rank(row)
    kind = ("error", "failed", "ok")[rank]
    cells = [_cell(row.path[shared:], row.path, "path"), _cell(kind, str(rank), "status")]
    for column, label in enumerate(labels):
        answer = row.answers.get(label)
        if answer is None:
            cells.append(_cell("", "", "number"))
            continue
        text = escape(answer.summary())
        if label in row.pictures:
            text = f'<a href="#{_figure_id(position, column)}">{text}</a>'
        cells.append(f'<td class="number" data-sort="{answer.sort_key()!r}">{text}</td>')
    for seconds in (row.load_seconds, row.answer_seconds):
        cells.append(_cell("" if seconds is None else f"{seconds:.3f}",
                           "" if seconds is None else repr(seconds), "number"))
    cells.append(_cell(row.error or "", row.error or "", "message"))
    return f'<tr class="{kind}" data-order="{order}">{"".join(cells)}</tr>'


def _cell(text: str, sort: str, css: str = "") -> str:
    attribute = f' class="{css}"' if css else ""
    return f'<td{attribute} data-sort="{escape(sort)}">{escape(text)}</td>'


def _figure_id(position: int, column: int) -> str:
    return f"picture-{position}-{column}"


def _figure(position: int, row: TraceResult, column: int, label: str) -> str:
    first = row.answers[label].first_match()
    assert first is not None  # a picture is drawn only where an answer points
    caption = f"{row.path}: {label}, first at index {first.index}, time {first.time}"
    return (f'<figure id="{_figure_id(position, column)}">'
            f"<figcaption>{escape(caption)}</figcaption>\n{row.pictures[label]}</figure>")
