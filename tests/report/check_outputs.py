#!/usr/bin/env python3
"""Checks the report, the SVG charts and the spreadsheet of `pipeval assess`
through the programs that read them: headless Chromium, rsvg-convert and
LibreOffice. Usage: check_outputs.py html|svg|xlsx|files PIPEVAL FIXTURE WORKDIR [TOOL]
Without the TOOL, the same files are checked as written: the page parsed from
its file, the SVG not rendered, the workbook's sheets read from its archive."""
import csv
import html.parser
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ET
import zipfile

SVG = "{http://www.w3.org/2000/svg}"


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def wait_for(condition, seconds=30):
    """True once condition() holds, polling; False after `seconds`."""
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.002)
    return True


def run_pipeval(pipeval, fixture, work, *args):
    out = os.path.join(work, "out.csv")
    cmd = [pipeval, "assess", fixture, "-o", out, "-q", *args]
    result = subprocess.run(cmd, capture_output=True, text=True)
    if result.returncode not in (0, 1):  # 1: the fixture has an invalid record
        fail(f"{' '.join(cmd)} ended with {result.returncode}: {result.stderr}")
    return out


def read_output(path):
    with open(path, newline="", encoding="utf-8") as f:
        rows = list(csv.reader(f))
    return rows[0], rows[1:]


def expected_groups(header, rows):
    """Assessed records per pipe, as the chart titles count them."""
    col = {name: header.index(name) for name in ("MAOP", "D", "t", "SMYS", "F", "status")}
    groups = {}
    for r in rows:
        if r[col["status"]] == "ok":
            key = tuple(float(r[col[n]]) for n in ("MAOP", "D", "t", "SMYS", "F"))
            groups[key] = groups.get(key, 0) + 1
    return sorted(groups.values(), reverse=True)


def expected_dig_ids(header, rows):
    """Reduce or deeper than 80 %, highest MAOP / P_safe first (ties: input
    order), then the records that ended in a run-time error."""
    h = {name: i for i, name in enumerate(header)}
    dig = []
    for n, r in enumerate(rows):
        if r[h["status"]] == "ok" and (r[h["verdict"]] == "reduce" or r[h["depth_over_80"]] == "true"):
            safe = float(r[h["P_safe"]])
            erf = float(r[h["MAOP"]]) / safe if safe > 0 else float("inf")
            dig.append((-erf, n, r[0]))
    errors = [r[0] for r in rows if r[h["status"]] == "runtime-error"]
    return [i for _, _, i in sorted(dig)] + errors


def marks_in(svg_root):
    """Marks per chart: every subpath of the marks' paths is one mark."""
    charts = []
    for chart in svg_root.iter(SVG + "g"):
        if chart.get("class") != "chart":
            continue
        title = next(t for t in chart.iter(SVG + "text") if t.get("class") == "title").text
        marks = 0
        for g in chart.iter(SVG + "g"):
            if g.get("class") == "marks":
                marks += sum(p.get("d").count("M") for p in g.iter(SVG + "path"))
        charts.append((title, marks))
    return charts


def check_marks(charts, header, rows):
    if not charts:
        fail("no chart")
    for title, marks in charts:
        m = re.search(r"\((\d+) anomal", title)
        if not m or int(m.group(1)) != marks:
            fail(f"chart '{title}' has {marks} marks")
    counts = sorted((int(re.search(r"\((\d+) anomal", t).group(1)) for t, _ in charts), reverse=True)
    if counts != expected_groups(header, rows):
        fail(f"charted groups {counts}, expected {expected_groups(header, rows)}")


def chromium(tool, url, extra):
    profile = tempfile.mkdtemp()
    cmd = [tool, "--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
           "--disable-component-update", "--disable-sync", "--user-data-dir=" + profile,
           "--enable-logging=stderr", "--v=0", *extra, url]
    if os.geteuid() == 0:
        cmd.insert(1, "--no-sandbox")
    try:
        return subprocess.run(cmd, capture_output=True, text=True, timeout=120)
    finally:
        shutil.rmtree(profile, ignore_errors=True)


class DomReader(html.parser.HTMLParser):
    """The dig list's rows and the page's SVG elements, from the DOM Chromium dumps."""

    def __init__(self):
        super().__init__()
        self.dig_ids, self.row, self.cell, self.in_dig = [], None, None, False
        self.scripts = 0
        self.remote = []

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == "script":
            self.scripts += 1
        for name in ("src", "href"):
            if name in a and re.match(r"^(https?:)?//", a[name] or ""):
                self.remote.append(a[name])
        if tag == "table" and "dig" in (a.get("class") or ""):
            self.in_dig = True
        if self.in_dig and tag == "tr" and "dig" in (a.get("class") or ""):
            self.row = []
        if self.row is not None and tag == "td":
            self.cell = ""

    def handle_data(self, data):
        if self.cell is not None:
            self.cell += data

    def handle_endtag(self, tag):
        if tag == "td" and self.row is not None and self.cell is not None:
            self.row.append(self.cell)
            self.cell = None
        if tag == "tr" and self.row is not None:
            self.dig_ids.append(self.row[1])
            self.row = None
        if tag == "table":
            self.in_dig = False


def check_html(pipeval, fixture, work, tool):
    page = os.path.join(work, "report.html")
    out = run_pipeval(pipeval, fixture, work, "--report", page)
    header, rows = read_output(out)
    if tool:
        result = chromium(tool, "file://" + page, ["--dump-dom"])
        if result.returncode != 0:
            fail(f"chromium ended with {result.returncode}: {result.stderr[-2000:]}")
        console = [l for l in result.stderr.splitlines() if "CONSOLE" in l or "Uncaught" in l]
        if console:
            fail("console messages: " + "\n".join(console))
        text = result.stdout
    else:
        with open(page, encoding="utf-8") as f:
            text = f.read()
    dom = DomReader()
    dom.feed(text)
    if dom.scripts or dom.remote:
        fail(f"{dom.scripts} scripts, remote resources {dom.remote}")
    want = expected_dig_ids(header, rows)
    if dom.dig_ids != want:
        fail(f"dig list {dom.dig_ids}, expected {want}")
    # The charts as the browser parsed them: each inline <svg> of the DOM.
    svgs = re.findall(r"<svg.*?</svg>", text, re.S)
    charts = []
    for s in svgs:
        charts += marks_in(ET.fromstring(s.replace("<svg ", '<svg xmlns="http://www.w3.org/2000/svg" ', 1)
                                         if "xmlns=" not in s[:200] else s))
    check_marks(charts, header, rows)
    print(f"ok: {len(dom.dig_ids)} dig rows in order, {len(charts)} charts with one mark per anomaly")


def check_svg(pipeval, fixture, work, tool):
    svg = os.path.join(work, "charts.svg")
    out = run_pipeval(pipeval, fixture, work, "--svg", svg)
    header, rows = read_output(out)
    if tool:
        png = os.path.join(work, "charts.png")
        result = subprocess.run([tool, svg, "-o", png], capture_output=True, text=True)
        if result.returncode != 0 or result.stderr.strip():
            fail(f"rsvg-convert: {result.returncode} {result.stderr}")
        with open(png, "rb") as f:
            if f.read(8) != b"\x89PNG\r\n\x1a\n":
                fail("rsvg-convert made no PNG")
    check_marks(marks_in(ET.parse(svg).getroot()), header, rows)
    print("ok: the SVG" + (" renders and" if tool else "") + " has one mark per anomaly")


def check_xlsx(pipeval, fixture, work, tool):
    book = os.path.join(work, "out.xlsx")
    out = run_pipeval(pipeval, fixture, work)
    result = subprocess.run([pipeval, "assess", fixture, "-q", "--format", "xlsx", "-o", book],
                            capture_output=True, text=True)
    if result.returncode not in (0, 1):
        fail(f"--format xlsx ended with {result.returncode}: {result.stderr}")
    header, rows = read_output(out)
    if tool:
        read_back_through_libreoffice(tool, book, work, header, rows)
    with zipfile.ZipFile(book) as z:
        sheet1 = z.read("xl/worksheets/sheet1.xml").decode()
        sheet2 = z.read("xl/worksheets/sheet2.xml").decode()
        workbook = z.read("xl/workbook.xml").decode()
    if 'state="frozen"' not in sheet1 or "<autoFilter" not in sheet1:
        fail("no frozen header or autofilter on the first sheet")
    if 'name="dig list"' not in workbook:
        fail("no dig-list sheet")
    dig_rows = len(re.findall(r"<row ", sheet2)) - 1
    if dig_rows != len(expected_dig_ids(header, rows)):
        fail(f"dig sheet has {dig_rows} rows, expected {len(expected_dig_ids(header, rows))}")
    numbers = len(re.findall(r'<c r="[A-Z]+\d+" s="\d+"><v>', sheet1))
    if numbers == 0:
        fail("no number cell")
    print("ok: the spreadsheet" + (" reads back as the CSV" if tool else "") + f" ({len(rows)} rows), {dig_rows} dig rows")


def read_back_through_libreoffice(tool, book, work, header, rows):
    profile = tempfile.mkdtemp()
    converted = os.path.join(work, "converted")
    try:
        # Field 9 of the filter options: the cells as shown, through their number formats.
        result = subprocess.run([tool, "-env:UserInstallation=file://" + profile, "--headless", "--convert-to",
                                 "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true",
                                 "--outdir", converted, book], capture_output=True, text=True, timeout=180)
    finally:
        shutil.rmtree(profile, ignore_errors=True)
    back = os.path.join(converted, "out.csv")
    if not os.path.exists(back):
        fail(f"LibreOffice did not convert the workbook: {result.stdout} {result.stderr}")
    header2, rows2 = read_output(back)
    if [header] + rows != [header2] + rows2:
        for a, b in zip([header] + rows, [header2] + rows2):
            if a != b:
                fail(f"spreadsheet row {b} differs from the CSV row {a}")
        fail("the spreadsheet has another number of rows than the CSV")


def check_files(pipeval, fixture, work, _tool):
    """A report that cannot be written leaves nothing behind, and says so."""
    target = os.path.join(work, "kept.html")
    with open(target, "w") as f:
        f.write("earlier report")
    os.chmod(work, 0o500)
    try:
        if os.geteuid() == 0:
            bad = os.path.join(work, "no-such-dir", "r.html")
        else:
            bad = target
        result = subprocess.run([pipeval, "assess", fixture, "-q", "-o", os.devnull, "--report", bad],
                                capture_output=True, text=True)
    finally:
        os.chmod(work, 0o700)
    if result.returncode != 2 or "pipeval:" not in result.stderr:
        fail(f"unwritable report: status {result.returncode}, {result.stderr}")
    with open(target) as f:
        if f.read() != "earlier report":
            fail("the earlier report was changed")
    leftovers = [n for n in os.listdir(work) if n.startswith(".")]
    if leftovers:
        fail(f"temporary files left: {leftovers}")
    # Ctrl+C during a run: no report, no spreadsheet, no temporary file. The
    # signal comes once the run is under way, its temporary output open, and
    # while it waits for the rest of its input.
    page, book = os.path.join(work, "stopped.html"), os.path.join(work, "stopped.xlsx")
    for args in (["--report", page, "-o", os.path.join(work, "stopped.csv")], ["--format", "xlsx", "-o", book]):
        p = subprocess.Popen([pipeval, "assess", "-q", *args], stdin=subprocess.PIPE, stderr=subprocess.PIPE)
        with open(fixture, "rb") as f:
            p.stdin.write(f.read())
        p.stdin.flush()
        if not wait_for(lambda: any(n.startswith(".stopped.") for n in os.listdir(work)) or p.poll() is not None):
            fail("a run never opened its temporary output")
        if p.poll() is not None:
            fail(f"a run waiting for input ended with {p.returncode}")
        p.send_signal(signal.SIGINT)
        p.wait(timeout=30)
        if p.returncode != 130:
            fail(f"stopped run ended with {p.returncode}")
    left = [n for n in os.listdir(work) if n.startswith(".") or n.startswith("stopped.")]
    if left:
        fail(f"a stopped run left {left}")
    result = subprocess.run([pipeval, "assess", fixture, "--format", "xlsx"], capture_output=True, text=True)
    if result.returncode != 2 or "-o FILE.xlsx" not in result.stderr:
        fail(f"--format xlsx without -o: status {result.returncode}, {result.stderr}")
    print("ok: an unwritable report fails with status 2 and leaves no file, a stopped run writes none")


def main():
    what, pipeval, fixture, work = sys.argv[1:5]
    tool = sys.argv[5] if len(sys.argv) > 5 else None
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    {"html": check_html, "svg": check_svg, "xlsx": check_xlsx, "files": check_files}[what](
        pipeval, fixture, work, tool)


if __name__ == "__main__":
    main()
