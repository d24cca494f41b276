#!/usr/bin/env python3
"""Checks the report, the SVG charts, the dig sheets and the spreadsheet of
`pipeval assess` through the programs that read them: headless Chromium,
rsvg-convert, LibreOffice, and pdftotext for what they print.
Usage: check_outputs.py html|svg|xlsx|dig|files PIPEVAL FIXTURE WORKDIR [TOOL [PDFTOTEXT]]
FIXTURE is a CSV file, or "list2000" for the list of 2 000 records made here.
With an empty TOOL, html, svg and xlsx check the same files as written: the
page parsed from its file, the SVG not rendered, the workbook's sheets read
from its archive (what a build without the browser or LibreOffice can check)."""
import csv
import decimal
import html.parser
import json
import math
import os
import random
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
PIPE_OPTIONS = ["--length-unit", "mm", "--maop", "1000", "--diameter", "610", "--smys", "52000", "--factor", ".72"]
# The options each fixture is assessed with (the small fixture gives every value in its columns).
FIXTURE_OPTIONS = {"fixture.csv": [], "tally.csv": PIPE_OPTIONS, "list2000": PIPE_OPTIONS}
DECISIVE = ["rank", "ID", "log distance", "upstream weld", "from weld", "clock", "P_safe", "ERF", "action"]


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


def make_list2000(path):
    """2 000 records on four walls at MAOP 1 000 psi (D 610 mm): joints of about
    12 m with the wall on their girth weld, the thinner two walls below the
    design pressure, so that many lengths fail after the verdict; pits deeper
    than 80 %, unsized and mistyped anomalies, fittings, and clusters."""
    rng = random.Random(2000)
    walls = ["6.4", "7.1", "9.5", "12.7"]
    rows, at, weld, n = [], 0.0, 0, 0
    header = ["Feature ID", "Log distance [m]", "Girth weld Nr", "Feature type", "WT [mm]", "Depth [%t]",
              "Length [mm]", "Width [mm]", "Clock position", "Surface location", "Latitude", "Longitude"]
    while len(rows) < 2000:
        weld += 10
        rows.append([f"GW-{weld}", f"{at:.3f}", str(weld), "Girth weld", walls[(weld // 10) % 4], "", "", "", "", "",
                     f"{52.52 + at / 111000:.7f}", f"{13.40 + at / 68000:.7f}"])
        length = rng.uniform(11.5, 12.5)
        if rng.random() < 0.05:
            rows.append([f"V-{weld}", f"{at + 0.5:.3f}", "", "Valve", "", "", "", "", "", "", "", ""])
        for x in sorted(rng.uniform(0.2, length - 0.2) for _ in range(rng.randint(6, 10))):
            n += 1
            depth = f"{rng.choice([rng.uniform(5, 40), rng.uniform(30, 70), rng.uniform(81, 90)] if rng.random() < 0.9 else [rng.uniform(5, 90)]):.0f}"
            if rng.random() < 0.02:
                depth = "n/a"
            clock = f"{rng.randint(1, 12)}:{rng.choice(['00', '15', '30', '45'])}"
            rows.append([f"ML-{n:04d}", f"{at + x:.3f}", str(weld), "Metal loss", "", depth,
                         f"{rng.choice([rng.uniform(8, 60), rng.uniform(60, 400), rng.uniform(400, 1500)]):.1f}",
                         f"{rng.uniform(8, 120):.1f}", clock, rng.choice(["EXT", "EXT", "INT"]),
                         f"{52.52 + (at + x) / 111000:.7f}", f"{13.40 + (at + x) / 68000:.7f}"])
        at += length
    with open(path, "w", newline="", encoding="utf-8") as f:
        w = csv.writer(f, lineterminator="\n")
        w.writerow(header)
        w.writerows(rows[:2000])
    return path


def fixture_of(fixture, work):
    if fixture == "list2000":
        return make_list2000(os.path.join(work, "list2000.csv")), FIXTURE_OPTIONS["list2000"]
    return fixture, FIXTURE_OPTIONS.get(os.path.basename(fixture), [])


def run_pipeval(pipeval, fixture, work, *args, out_name="out.csv"):
    out = os.path.join(work, out_name)
    fixture, options = fixture_of(fixture, work)
    cmd = [pipeval, "assess", fixture, "-o", out, "-q", *options, *args]
    result = subprocess.run(cmd, capture_output=True, text=True)
    if result.returncode not in (0, 1):  # 1: the fixture has invalid records
        fail(f"{' '.join(cmd)} ended with {result.returncode}: {result.stderr}")
    return out


def read_output(path):
    with open(path, newline="", encoding="utf-8") as f:
        rows = list(csv.reader(f))
    return rows[0], rows[1:]


def records(header, rows):
    """The output rows as dicts, each with the input line it stands for (a group's
    record: its last member's) and its order among equal keys."""
    out, line, last = [], 1, 1
    for r in rows:
        d = dict(zip(header, r))
        group = d.get("record_kind") == "group"
        if not group:
            line += 1 + sum(f.count("\n") for f in r)
            last = line
        d["_line"], d["_order"] = last, 2 * last + (1 if group else 0)
        out.append(d)
    return out


def erf_of(d):
    safe = float(d["P_safe"])
    return float(d["MAOP"]) / safe if safe > 0 else math.inf


def ident(d, id_column):
    if d.get("record_kind") == "group":
        return "group " + d["group_id"]
    return d.get(id_column) or f"line {d['_line']}"


def expected_dig(header, rows):
    """The dig list: actions repair and reduce, and run-time errors after the
    verdict, by ERF highest first (equal: input order); then the run-time errors
    before a verdict; then the invalid anomalies, each in input order."""
    recs = records(header, rows)
    id_column = header[0]
    ranked = [d for d in recs if d["status"] in ("ok", "runtime-error") and d["verdict"] and
              (d["action"] in ("repair", "reduce") or d["status"] == "runtime-error")]
    ranked.sort(key=lambda d: (-erf_of(d), d["_order"]))
    before = [d for d in recs if d["status"] == "runtime-error" and not d["verdict"]]
    invalid = [d for d in recs if d["status"] == "invalid"]
    return [ident(d, id_column) for d in ranked + before + invalid], ranked


def expected_groups(header, rows):
    """Records with a verdict per pipe, as the chart titles count them."""
    groups = {}
    for d in records(header, rows):
        if d["status"] in ("ok", "runtime-error") and d["verdict"]:
            key = tuple(float(d[n]) for n in ("MAOP", "D", "t", "SMYS", "F"))
            groups[key] = groups.get(key, 0) + 1
    return sorted(groups.values(), reverse=True)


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


def title_count(title):
    m = re.search(r"\((\d+) anomal\w+(?:, (\d+) group box)?", title)
    return int(m.group(1)) + int(m.group(2) or 0) if m else None


def check_marks(charts, header, rows):
    if not charts:
        fail("no chart")
    for title, marks in charts:
        if title_count(title) != marks:
            fail(f"chart '{title}' has {marks} marks")
    counts = sorted((title_count(t) for t, _ in charts), reverse=True)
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
        return subprocess.run(cmd, capture_output=True, text=True, timeout=180)
    finally:
        shutil.rmtree(profile, ignore_errors=True)


def print_to_pdf(tool, page, pdf):
    result = chromium(tool, "file://" + page, ["--no-pdf-header-footer", "--print-to-pdf=" + pdf])
    if not os.path.exists(pdf):
        fail(f"chromium printed no PDF: {result.stderr[-2000:]}")


def pdf_pages(pdftotext, pdf):
    """The text of each printed page."""
    text = subprocess.run([pdftotext, "-enc", "UTF-8", pdf, "-"], capture_output=True, text=True, check=True).stdout
    pages = text.split("\f")
    return pages[:-1] if pages and not pages[-1].strip() else pages


def pdf_words(pdftotext, pdf, page):
    """The words of one page with their boxes: (text, xMin, yMin)."""
    out = subprocess.run([pdftotext, "-bbox", "-f", str(page), "-l", str(page), pdf, "-"], capture_output=True,
                         text=True, check=True).stdout
    words = []
    for m in re.finditer(r'<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="[\d.]+" yMax="[\d.]+">(.*?)</word>', out):
        words.append((html.unescape(m.group(3)), float(m.group(1)), float(m.group(2))))
    return words


class DomReader(html.parser.HTMLParser):
    """The dig list's header and rows, the summary's and the options' tables, and
    the page's scripts and remote resources, from the DOM Chromium dumps."""

    def __init__(self):
        super().__init__()
        self.dig_rows, self.dig_header, self.row, self.cell, self.table = [], [], None, None, None
        self.tables = {}
        self.scripts = 0
        self.remote = []

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == "script":
            self.scripts += 1
        for name in ("src", "href"):
            if name in a and re.match(r"^(https?:)?//", a[name] or ""):
                self.remote.append(a[name])
        if tag == "table":
            self.table = (a.get("class") or "").split()[0] if a.get("class") else ""
            self.tables.setdefault(self.table, [])
        if tag == "tr" and self.table is not None:
            self.row = []
            self.row_class = a.get("class") or ""
        if self.row is not None and tag in ("td", "th"):
            self.cell = ""

    def handle_data(self, data):
        if self.cell is not None:
            self.cell += data

    def handle_endtag(self, tag):
        if tag in ("td", "th") and self.row is not None and self.cell is not None:
            self.row.append(self.cell)
            self.cell = None
        if tag == "tr" and self.row is not None:
            if self.table == "dig" and "dig" in self.row_class.split():
                self.dig_rows.append(self.row)
            elif self.table == "dig" and not self.dig_header and "part" not in self.row_class:
                self.dig_header = self.row
            else:
                self.tables[self.table].append(self.row)
            self.row = None
        if tag == "table":
            self.table = None


def dump_dom(tool, page, extra=()):
    result = chromium(tool, "file://" + page, ["--dump-dom", *extra])
    if result.returncode != 0:
        fail(f"chromium ended with {result.returncode}: {result.stderr[-2000:]}")
    console = [l for l in result.stderr.splitlines() if "CONSOLE" in l or "Uncaught" in l]
    if console:
        fail("console messages: " + "\n".join(console))
    return result.stdout


def exact_difference(later, earlier):
    a, b = decimal.Decimal(later), decimal.Decimal(earlier)
    places = max(-a.as_tuple().exponent, -b.as_tuple().exponent, 0)
    return f"{a - b:.{places}f}"


def upstream_welds(header, rows):
    """For each anomaly's line, the last girth weld row at or before its log distance."""
    recs = records(header, rows)
    dist = next((h for h in header if h.lower().startswith("log distance")), None)
    kind = next((h for h in header if h.lower() in ("feature type", "event")), None)
    if not dist or not kind:
        return {}, None
    welds = sorted((float(d[dist]), d["_line"], d) for d in recs
                   if d[kind].lower() == "girth weld" and d[dist] and d.get("record_kind") != "group")
    found = {}
    for d in recs:
        if d.get("record_kind") == "group" or not d[dist]:
            continue
        up = [w for w in welds if w[0] <= float(d[dist])]
        if up:
            found[d["_line"]] = (up[-1][2], d[dist])
    return found, dist


# A copy of the page with a script that measures the dig list's header cells
# and writes their right edges into the DOM (the report itself has no script).
MEASURE = """<script>
addEventListener('load', () => {
  const cells = [...document.querySelectorAll('table.dig thead th')].map(th => [th.textContent, th.getBoundingClientRect().right]);
  const out = document.createElement('pre'); out.id = 'measured';
  out.textContent = JSON.stringify({cells, width: document.documentElement.scrollWidth, viewport: innerWidth});
  document.body.appendChild(out);
});
</script>"""


def check_layout(tool, page, work):
    measured = os.path.join(work, "measured.html")
    with open(page, encoding="utf-8") as f:
        text = f.read()
    with open(measured, "w", encoding="utf-8") as f:
        f.write(text.replace("</body>", MEASURE + "</body>"))
    dom = dump_dom(tool, measured, ["--window-size=1280,900"])
    m = re.search(r'<pre id="measured">(.*?)</pre>', dom, re.S)
    if not m:
        fail("the layout was not measured")
    data = json.loads(html.unescape(m.group(1)))
    edges = {name: right for name, right in data["cells"]}
    for name in DECISIVE:
        cell = next((k for k in edges if k.startswith(name)), None)
        if cell is None or edges[cell] > data["viewport"]:
            fail(f"dig list column {name!r} ends at {edges.get(cell)} px, past the {data['viewport']} px window")
    if data["width"] > data["viewport"]:
        fail(f"the page is {data['width']} px wide in a {data['viewport']} px window")


def check_print(tool, pdftotext, page, work, header_cells, first_id, paper=""):
    """Printed: the dig list's heading on the page of its first rows, and no
    header cell broken inside a word."""
    if paper:
        with open(page, encoding="utf-8") as f:
            text = f.read()
        page = os.path.join(work, f"report-{paper}.html")
        with open(page, "w", encoding="utf-8") as f:
            f.write(text.replace("</head>", f"<style>@page{{size:{paper}}}@page dig{{size:{paper} landscape}}</style></head>"))
    pdf = os.path.join(work, f"report{paper}.pdf")
    print_to_pdf(tool, page, pdf)
    pages = pdf_pages(pdftotext, pdf)
    heading = [i for i, p in enumerate(pages) if re.search(r"^Dig list\s*$", p, re.M)]
    if len(heading) != 1:
        fail(f"the dig list's heading is on pages {heading}")
    n = heading[0]
    if first_id is not None and first_id not in pages[n].split():
        fail(f"the dig list's heading is on page {n + 1}, its first row ({first_id}) is not")
    words = pdf_words(pdftotext, pdf, n + 1)
    rank = next((w for w in words if w[0] == "rank"), None)
    if rank is None:
        fail(f"no table header on the heading's page {n + 1}")
    # The header's words: from the top of "rank" to the first row's rank "1".
    first = min((w for w in words if w[0] == "1" and w[2] > rank[2] + 1 and abs(w[1] - rank[1]) < 30),
                key=lambda w: w[2], default=None)
    bottom = first[2] - 1 if first else rank[2] + 40
    printed = sorted(w[0] for w in words if rank[2] - 1 <= w[2] < bottom)
    wanted = sorted(word for cell in header_cells for word in cell.split())
    if printed != wanted:
        fail(f"the printed header's words {printed} are not the header's {wanted}")
    return len(pages)


def summary_counts(dom):
    summary = {r[0].strip(): r[1] for r in dom.tables.get("summary", []) if len(r) == 2}
    actions = {r[0]: r[1:] for r in dom.tables.get("actions", [])[1:]}
    return summary, actions


def check_counts(dom, header, rows):
    summary, actions = summary_counts(dom)
    recs = records(header, rows)
    inputs = [d for d in recs if d.get("record_kind") != "group"]
    groups = [d for d in recs if d.get("record_kind") == "group"]
    assessed = [d for d in inputs if d["status"] in ("ok", "runtime-error")]
    want = {"input records read": len(inputs), "anomalies assessed": len(assessed),
            "invalid (not assessed)": sum(d["status"] == "invalid" for d in inputs),
            "skipped (not metal loss)": sum(d["status"] == "skipped" for d in inputs)}
    for name, n in want.items():
        if summary.get(name) != str(n):
            fail(f"summary {name}: {summary.get(name)}, expected {n}")
    formed = next((v for k, v in summary.items() if k.startswith("group records formed")), "0")
    if formed != str(len(groups)):
        fail(f"group records formed: {formed}, expected {len(groups)}")
    for action, label in (("repair", "repair"), ("reduce", "reduce"), ("safe", "safe"), ("", "none")):
        row = next((v for k, v in actions.items() if k.startswith(label)), None)
        n = sum(d["action"] == action for d in assessed)
        if row is None or row[0] != str(n):
            fail(f"summary action {label}: {row}, expected {n}")
        if groups and row[1] != str(sum(d["action"] == action for d in groups)):
            fail(f"summary action {label} of the groups: {row}")


def check_options(dom, pipeval):
    """Every option of `pipeval assess --help` is in the options table."""
    help_text = subprocess.run([pipeval, "assess", "--help"], capture_output=True, text=True).stdout
    names = set(re.findall(r"^\s+(?:-\w, )?(--[\w-]+)", help_text, re.M)) - {"--help"}
    listed = {n for r in dom.tables.get("options", [])[1:] for n in r[0].split(",")}
    # The probabilities' options are traced in a run that uses them, and left
    # out of one without --tool-tolerance, whose report stays as it was.
    if "--tool-tolerance" not in listed:
        names -= {"--tool-tolerance", "--tool-bias", "--length-tolerance-spec", "--growth-rate", "--growth-sigma",
                  "--horizon", "--poe-method", "--samples", "--seed", "--segments", "--segment", "--poe-threshold"}
    missing = names - listed
    if missing or not names:
        fail(f"options not in the table of what the figures rest on: {sorted(missing)}")


def check_weld_distances(dig_rows, dig_header, header, rows):
    """Each listed distance from the upstream weld is the exact difference of the log distances."""
    welds, dist = upstream_welds(header, rows)
    if not dist:
        return 0
    ids = {ident(d, header[0]): d for d in records(header, rows)}
    col, weld_col = dig_header.index(next(h for h in dig_header if h.startswith("from weld"))), 3
    checked = 0
    for r in dig_rows:
        d = ids.get(r[1])
        if d is None or d.get("record_kind") == "group" or d["_line"] not in welds:
            continue
        weld, at = welds[d["_line"]]
        if r[col] != exact_difference(at, weld[dist]):
            fail(f"{r[1]}: {r[col]} from the weld, expected {exact_difference(at, weld[dist])}")
        checked += 1
    return checked


def check_html(pipeval, fixture, work, tool, pdftotext=None, *extra):
    page = os.path.join(work, "report.html")
    out = run_pipeval(pipeval, fixture, work, "--report", page, *extra)
    header, rows = read_output(out)
    dom = DomReader()
    if tool:
        dom.feed(dump_dom(tool, page))
    else:
        with open(page, encoding="utf-8") as f:
            dom.feed(f.read())
    if dom.scripts or dom.remote:
        fail(f"{dom.scripts} scripts, remote resources {dom.remote}")
    want, _ = expected_dig(header, rows)
    got = [r[1] for r in dom.dig_rows]
    if got != want:
        fail(f"dig list {got}, expected {want}")
    svgs = re.findall(r"<svg.*?</svg>", open(page, encoding="utf-8").read(), re.S)
    charts = []
    for s in svgs:
        charts += marks_in(ET.fromstring(s))
    check_marks(charts, header, rows)
    check_counts(dom, header, rows)
    check_options(dom, pipeval)
    welds = check_weld_distances(dom.dig_rows, dom.dig_header, header, rows)
    if not tool:
        print(f"ok: the page as written: {len(got)} dig rows in order, {len(charts)} charts with one mark per "
              f"record with a verdict, {welds} weld distances exact")
        return
    check_layout(tool, page, work)
    printed = ""
    for paper in ("", "A4") if pdftotext and len(rows) <= 100 else ("",) if pdftotext else ():
        pages = check_print(tool, pdftotext, page, work, dom.dig_header, want[0] if want else None, paper)
        printed += f", printed on {pages} {paper or 'Letter'} pages with the dig list's heading on its first rows' page"
    print(f"ok: {len(got)} dig rows in order, {len(charts)} charts with one mark per record with a verdict, "
          f"{welds} weld distances exact, the decisive columns inside 1280 px{printed}")


def check_html_interaction(pipeval, fixture, work, tool, pdftotext=None):
    check_html(pipeval, fixture, work, tool, pdftotext, "--interaction", "3t")


def check_dig_interaction(pipeval, fixture, work, tool, pdftotext=None):
    check_dig(pipeval, fixture, work, tool, pdftotext, "--interaction", "3t")


def sketch_of(sheet):
    m = re.search(r'(<svg class="sketch".*?</svg>)', sheet, re.S)
    return ET.fromstring(m.group(1)) if m else None


def check_dig(pipeval, fixture, work, tool, pdftotext=None, *extra):
    """The dig sheets: one printed page each, the sketch's box where the list
    puts the anomaly; the GeoJSON: one Feature per dig."""
    sheets, geojson = os.path.join(work, "sheets.html"), os.path.join(work, "digs.geojson")
    out = run_pipeval(pipeval, fixture, work, "--dig-sheets", sheets, "--geojson", geojson, *extra)
    header, rows = read_output(out)
    _, ranked = expected_dig(header, rows)
    ranked = ranked[:1000]
    text = open(sheets, encoding="utf-8").read()
    parts = re.findall(r'<section class="sheet" id="dig-(\d+)">(.*?)</section>', text, re.S)
    if [int(n) for n, _ in parts] != list(range(1, len(ranked) + 1)):
        fail(f"{len(parts)} dig sheets, expected {len(ranked)}")
    welds, dist = upstream_welds(header, rows)
    clock_col = next((h for h in header if h.lower().startswith("clock")), None)
    boxes = 0
    for (n, sheet), d in zip(parts, ranked):
        if ident(d, header[0]) not in sheet[:400]:
            fail(f"dig sheet {n} is not {ident(d, header[0])}")
        svg = sketch_of(sheet)
        rect = next((r for r in svg.iter(SVG + "rect") if "selected" in (r.get("class") or "")), None)
        if rect is None or d.get("record_kind") == "group" or d["_line"] not in welds or "wrap" in rect.get("class"):
            continue
        weld = welds[d["_line"]][0]
        left, top = float(svg.get("data-left")), float(svg.get("data-top"))
        per_unit, per_hour = float(svg.get("data-px-per-unit")), float(svg.get("data-px-per-hour"))
        if abs(float(svg.get("data-from")) - float(weld[dist])) > 1e-9:
            fail(f"sheet {n}: the sketch starts at {svg.get('data-from')}, its weld is at {weld[dist]}")
        x = left + (float(d[dist]) - float(weld[dist])) * per_unit
        hh, mm = d[clock_col].split(":")
        y = top + (int(hh) % 12 + int(mm) / 60) * per_hour
        ry = float(rect.get("y")) + float(rect.get("height")) / 2
        if abs(float(rect.get("x")) - x) > 0.01 or abs(ry - y) > 0.01:
            fail(f"sheet {n}: box at ({rect.get('x')}, {ry}), expected ({x:.2f}, {y:.2f})")
        boxes += 1
    with open(geojson, encoding="utf-8") as f:
        collection = json.load(f)
    features = collection["features"]
    if collection["type"] != "FeatureCollection" or len(features) != len(expected_dig(header, rows)[1]):
        fail(f"{len(features)} GeoJSON features, expected {len(expected_dig(header, rows)[1])}")
    lat = next((h for h in header if h.lower() == "latitude"), None)
    for f, d in zip(features, expected_dig(header, rows)[1]):
        p = f["properties"]
        if p["id"] != ident(d, header[0]) or p["action"] != d["action"] or (p["ERF"] or "") != (float(d["ERF"]) if d["ERF"] else ""):
            fail(f"GeoJSON feature {p} is not {ident(d, header[0])}")
        if d.get("record_kind") == "group":  # at its first member's place
            if f["geometry"] is None:
                fail(f"GeoJSON {p['id']} has no place")
        elif d[lat] and f["geometry"]["coordinates"] != [float(d["Longitude"]), float(d[lat])]:
            fail(f"GeoJSON {p['id']} at {f['geometry']['coordinates']}")
    printed = ""
    # Printed on Letter (Chromium's default paper) and A4. Of a long list the
    # first and last 40 sheets are printed, behind the whole index.
    printed_text, printed_parts = text, parts
    if len(parts) > 80:
        printed_parts = parts[:40] + parts[-40:]
        cut_from = text.index(f'<section class="sheet" id="dig-41">')
        cut_to = text.index(f'<section class="sheet" id="dig-{len(parts) - 39}">')
        printed_text = text[:cut_from] + text[cut_to:]
    for paper in ("Letter", "A4") if pdftotext else ():
        page = os.path.join(work, f"sheets-{paper}.html")
        with open(page, "w", encoding="utf-8") as f:
            f.write(printed_text.replace("</head>", f"<style>@page{{size:{paper}}}</style></head>"))
        pdf = os.path.join(work, f"sheets-{paper}.pdf")
        print_to_pdf(tool, page, pdf)
        pages = pdf_pages(pdftotext, pdf)
        for n, _ in printed_parts:
            on = [i for i, p in enumerate(pages) if re.search(rf"^Dig sheet {n} of ", p, re.M)]
            if len(on) != 1 or "name, signature" not in pages[on[0]] or "Location" not in pages[on[0]]:
                fail(f"dig sheet {n} is not whole on one {paper} page (pages {on})")
        index_pages = len(pages) - len(printed_parts)
        if index_pages < 1 or any(re.search(r"^Dig sheet \d+ of ", p, re.M) for p in pages[:index_pages]):
            fail(f"{len(pages)} pages for {len(printed_parts)} sheets")
        printed += f", {len(printed_parts)} printed each on one {paper} page"
    print(f"ok: {len(parts)} dig sheets{printed}, {boxes} sketch boxes where the list puts them, "
          f"{len(features)} GeoJSON features")


def check_svg(pipeval, fixture, work, tool, *_):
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
    print("ok: the SVG" + (" renders and" if tool else "") + " has one mark per record with a verdict")


def soffice_convert(tool, book, target, outdir):
    profile = tempfile.mkdtemp()
    try:
        return subprocess.run([tool, "-env:UserInstallation=file://" + profile, "--headless", "--convert-to", target,
                               "--outdir", outdir, book], capture_output=True, text=True, timeout=240)
    finally:
        shutil.rmtree(profile, ignore_errors=True)


def check_xlsx(pipeval, fixture, work, tool, pdftotext=None):
    book = os.path.join(work, "out.xlsx")
    out = run_pipeval(pipeval, fixture, work)
    run_pipeval(pipeval, fixture, work, "--format", "xlsx", out_name="out.xlsx")
    header, rows = read_output(out)
    converted = os.path.join(work, "converted")
    if tool:
        read_back_through_libreoffice(tool, book, converted, header, rows)
    with zipfile.ZipFile(book) as z:
        sheet1 = z.read("xl/worksheets/sheet1.xml").decode()
        sheet2 = z.read("xl/worksheets/sheet2.xml").decode()
        workbook = z.read("xl/workbook.xml").decode()
    for name, sheet in (("first", sheet1), ("dig list", sheet2)):
        if 'state="frozen"' not in sheet or "<autoFilter" not in sheet or "<cols>" not in sheet:
            fail(f"no frozen header, autofilter or column widths on the {name} sheet")
    if 'name="dig list"' not in workbook:
        fail("no dig-list sheet")
    dig_rows = len(re.findall(r"<row ", sheet2)) - 1
    if dig_rows != len(expected_dig(header, rows)[0]):
        fail(f"dig sheet has {dig_rows} rows, expected {len(expected_dig(header, rows)[0])}")
    if len(re.findall(r'<c r="[A-Z]+\d+" s="\d+"><v>', sheet1)) == 0:
        fail("no number cell")
    shown = ""
    if tool and pdftotext:
        # Printed as LibreOffice lays it out: a cell too narrow for its number shows ###.
        result = soffice_convert(tool, book, "pdf", converted)
        pdf = os.path.join(converted, "out.pdf")
        if not os.path.exists(pdf):
            fail(f"LibreOffice did not print the workbook: {result.stderr}")
        pages = pdf_pages(pdftotext, pdf)
        hidden = [i + 1 for i, p in enumerate(pages) if "###" in p]
        if hidden:
            fail(f"### shown on printed pages {hidden}")
        shown = f", no ### on its {len(pages)} printed pages"
    print("ok: the spreadsheet" + (" reads back as the CSV" if tool else "") + f" ({len(rows)} rows), "
          f"{dig_rows} dig rows{shown}")


def read_back_through_libreoffice(tool, book, converted, header, rows):
    # Field 9 of the filter options: the cells as shown, through their number formats.
    result = soffice_convert(tool, book, "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true", converted)
    back = os.path.join(converted, "out.csv")
    if not os.path.exists(back):
        fail(f"LibreOffice did not convert the workbook: {result.stdout} {result.stderr}")
    header2, rows2 = read_output(back)
    if [header] + rows != [header2] + rows2:
        for a, b in zip([header] + rows, [header2] + rows2):
            if a != b:
                fail(f"spreadsheet row {b} differs from the CSV row {a}")
        fail("the spreadsheet has another number of rows than the CSV")


def check_files(pipeval, fixture, work, *_):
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
    tools = sys.argv[5:] or [""]  # none: the files as written
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    checks = {"html": check_html, "html-interaction": check_html_interaction, "svg": check_svg, "xlsx": check_xlsx,
              "dig": check_dig, "dig-interaction": check_dig_interaction, "files": check_files}
    checks[what](pipeval, fixture, work, *tools)


if __name__ == "__main__":
    main()
