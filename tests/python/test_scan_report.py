"""The triage page of a scan, rendered by a real (headless) Chromium: table, triage order,
sorting by a header click, the first-match pictures, no errors, nothing fetched."""

import re
import struct
from pathlib import Path

import pytest
from browser import CHROMIUM, Browser
from scan_helpers import HANDSHAKE, STATE_3, handshake_vcd, write_regression

import wavesift
from wavesift.scanning import html_report, write_html_report

pytestmark = pytest.mark.skipif(CHROMIUM is None, reason="needs chromium (make test installs it)")

ROWS = "Array.from(document.querySelectorAll('#results tbody tr'))"


@pytest.fixture(scope="module")
def scanned(tmp_path_factory):
    directory = tmp_path_factory.mktemp("regression")
    paths = write_regression(directory, 6)
    no_state = directory / "no_state.vcd"
    no_state.write_text(handshake_vcd(3).replace("$var wire 4 $ state [3:0] $end\n", ""))
    paths[2:2] = [str(directory / "missing.vcd"), str(no_state)]
    results = wavesift.scan(paths, count=HANDSHAKE, find=STATE_3, pictures=True, workers=2)
    report = directory / "triage <&> report.html"  # a name that needs escaping in a URL
    write_html_report(results, report)
    return results, report


@pytest.fixture(scope="module")
def page(scanned):
    _, report = scanned
    with Browser() as browser:
        yield browser.open(report.as_uri())


def test_table_in_triage_order(scanned, page):
    results, _ = scanned
    statuses = page.evaluate(f"{ROWS}.map(row => row.cells[1].textContent)")
    assert statuses == ["error", "error"] + ["ok"] * 6
    # The rows name the traces within their shared folder, which the summary gives.
    names = page.evaluate(f"{ROWS}.map(row => row.cells[0].textContent)")
    assert names == [Path(row.path).name for row in results.errors()] \
        + [Path(row.path).name for row in results if row.status == "ok"]
    assert page.evaluate("document.querySelector('p.summary').textContent").startswith(
        f"6 ok, 0 failed, 2 with errors (traces in {Path(results[0].path).parent}/).")
    headers = page.evaluate("Array.from(document.querySelectorAll('#results th'))"
                            ".map(th => th.textContent)")
    assert headers == ["trace", "status", f"count {HANDSHAKE}", f"find {STATE_3}", "load s",
                       "answer s", "error"]
    assert page.evaluate(f"{ROWS}[0].cells[6].textContent").startswith("load: FileNotFound")


def test_first_matches_are_drawn(scanned, page):
    results, _ = scanned
    matched = [row for row in results if row.pictures]
    assert len(matched) == sum(1 for row in results
                               if row.status == "ok" and row.answers[f"find {STATE_3}"].count)
    pictures = page.evaluate(
        "Array.from(document.querySelectorAll('figure')).map(f => ({"
        "caption: f.querySelector('figcaption').textContent,"
        "width: f.querySelector('svg').getBoundingClientRect().width,"
        "waves: f.querySelectorAll('svg g.signal polygon.bus').length}))")
    assert len(pictures) == len(matched)
    for picture, row in zip(pictures, matched):
        first = row.answers[f"find {STATE_3}"].matches[0]
        assert picture["caption"] == f"{row.path}: find {STATE_3}, first at index " \
                                     f"{first.index}, time {first.time}"
        assert picture["width"] > 300 and picture["waves"] > 0
    # Each cell with a match links to its picture.
    links = page.evaluate("Array.from(document.querySelectorAll('#results a'))"
                          ".map(a => document.getElementById(a.hash.slice(1)) !== null)")
    assert links == [True] * len(matched)


def test_header_click_sorts_numbers_with_empty_cells_last(scanned, page):
    results, _ = scanned
    counts = sorted(row.answers[f"count {HANDSHAKE}"].count for row in results
                    if f"count {HANDSHAKE}" in row.answers)
    column = f"{ROWS}.map(row => row.cells[2].textContent)"
    page.evaluate("document.querySelectorAll('#results th')[2].click()")
    assert page.evaluate(column) == [str(c) for c in counts] + [""]
    page.evaluate("document.querySelectorAll('#results th')[2].click()")
    assert page.evaluate(column) == [str(c) for c in reversed(counts)] + [""]
    page.evaluate("document.querySelectorAll('#results th')[0].click()")
    assert page.evaluate(f"{ROWS}.map(row => row.cells[0].textContent)") \
        == sorted(Path(row.path).name for row in results)


def test_no_errors_and_nothing_fetched(scanned, page, tmp_path):
    _, report = scanned
    assert page.problems() == []
    assert page.requests() == [report.as_uri()]
    shot = tmp_path / "triage.png"
    page.screenshot(shot)
    png = shot.read_bytes()
    width, height = struct.unpack(">II", png[16:24])
    assert png.startswith(b"\x89PNG") and width > 1000 and height >= 900  # the viewport's


def test_text_is_escaped(tmp_path):
    trace = tmp_path / "<b>&.vcd"
    trace.write_text(handshake_vcd(1))
    page = html_report(wavesift.scan([str(trace)], count={"<i>x</i>": HANDSHAKE},
                                     workers=1))
    assert "<b>&" not in page and "<i>x</i>" not in page
    assert "&lt;b&gt;&amp;.vcd" in page and "&lt;i&gt;x&lt;/i&gt;" in page
    assert not re.search(r"https?://(?!www\.w3\.org/2000/svg)", page)
