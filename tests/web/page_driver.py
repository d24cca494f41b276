"""Headless Chromium on the built page, and the native program's screen for the same keys.

Keys are written as steps: "text:1000" types each character on its own;
"Enter", "Left", "Ctrl+C", "Ctrl+Left", ... are single keys. The browser gets
them as real keyboard events; the native tool gets the key codes the
terminal layer gives for the same keystrokes.
"""
import contextlib
import functools
import http.server
import os
import shutil
import socketserver
import subprocess
import tempfile
import threading
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.keys import Keys

WEB_DIR = os.environ.get("PIPEVAL_WEB_DIR", "")
SCREEN_ROWS = os.environ.get("PIPEVAL_SCREEN_ROWS", "")

# SpecialKey's values (console/key.h) and the page's packing (web/key_code.h).
SPECIAL = {"Up": 1, "Down": 2, "Left": 3, "Right": 4, "Home": 5, "End": 6, "PageUp": 7, "PageDown": 8,
           "Insert": 9, "Delete": 10, "F1": 11, "F10": 20}
SHIFT_TAB = 23
CHARACTER = {"Enter": 13, "Backspace": 8, "Tab": 9, "Escape": 27}
SELENIUM = {"Up": Keys.ARROW_UP, "Down": Keys.ARROW_DOWN, "Left": Keys.ARROW_LEFT, "Right": Keys.ARROW_RIGHT,
            "Home": Keys.HOME, "End": Keys.END, "PageUp": Keys.PAGE_UP, "PageDown": Keys.PAGE_DOWN,
            "Insert": Keys.INSERT, "Delete": Keys.DELETE, "F1": Keys.F1, "F10": Keys.F10,
            "Enter": Keys.ENTER, "Backspace": Keys.BACKSPACE, "Tab": Keys.TAB, "Escape": Keys.ESCAPE}


def pack(code, special=0, shift=False, ctrl=False, alt=False):
    return code | special << 8 | (1 << 16 if shift else 0) | (1 << 17 if ctrl else 0) | (1 << 18 if alt else 0)


def keystrokes(steps):
    """Each step as (selenium keys, modifiers held, packed key code) per keystroke."""
    for step in steps:
        if step.startswith("text:"):
            for ch in step[5:]:
                yield ch, (), pack(ord(ch))
            continue
        *held, name = step.split("+")
        ctrl, alt, shift = "Ctrl" in held, "Alt" in held, "Shift" in held
        modifiers = tuple(m for m, on in ((Keys.CONTROL, ctrl), (Keys.ALT, alt), (Keys.SHIFT, shift)) if on)
        if len(name) == 1 and ctrl:
            yield name.lower(), modifiers, pack(ord(name.upper()) - 64)
        elif len(name) == 1 and alt:
            yield name.lower(), modifiers, pack(ord(name.lower()), alt=True)
        elif name == "Tab" and shift:
            yield SELENIUM[name], modifiers, pack(0, SHIFT_TAB, ctrl=ctrl, alt=alt)
        elif name in SPECIAL:
            yield SELENIUM[name], modifiers, pack(0, SPECIAL[name], shift=shift, ctrl=ctrl, alt=alt)
        else:
            yield SELENIUM[name], modifiers, pack(CHARACTER[name], alt=alt)


def lines(*typed):
    """Steps typing each line and Enter."""
    steps = []
    for line in typed:
        if line:
            steps.append("text:" + line)
        steps.append("Enter")
    return steps


WORKED_EXAMPLE = lines("1000", "24", ".375", "52000", ".72", ".1", "6")


def native_screen(steps):
    """The terminal build's screen after the keys: (rows, attribute rows, cursor)."""
    codes = [str(k) for _, _, k in keystrokes(steps)]
    out = subprocess.run([SCREEN_ROWS] + codes, check=True, capture_output=True, text=True, timeout=60).stdout
    rows = out.split("\n")
    return rows[:25], rows[25:50], tuple(int(x) for x in rows[50].split())


def chromium_options():
    options = webdriver.ChromeOptions()
    options.binary_location = os.environ.get("PIPEVAL_CHROMIUM", "/usr/bin/chromium")
    for arg in ("--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", "--window-size=1100,700"):
        options.add_argument(arg)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    return options


class StaticServer:
    """The web directory on 127.0.0.1, on a free port, as any static server would serve it."""

    def __init__(self, directory):
        handler = functools.partial(QuietHandler, directory=directory)
        self.server = socketserver.TCPServer(("127.0.0.1", 0), handler)
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()
        self.url = "http://127.0.0.1:%d/index.html" % self.server.server_address[1]

    def close(self):
        self.server.shutdown()
        self.server.server_close()


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


class Page:
    """One browser on the page, opened from disk or from a local server."""

    def __init__(self, served=False, downloads=None):
        self.profile = tempfile.mkdtemp(prefix="pipeval-chromium-")
        options = chromium_options()
        options.add_argument("--user-data-dir=" + self.profile)
        if downloads:
            options.add_experimental_option("prefs", {"download.default_directory": downloads})
        service = Service(os.environ.get("PIPEVAL_CHROMEDRIVER", "/usr/bin/chromedriver"))
        self.driver = webdriver.Chrome(service=service, options=options)
        self.server = StaticServer(WEB_DIR) if served else None
        url = self.server.url if served else "file://" + os.path.join(WEB_DIR, "index.html")
        self.driver.get(url)
        self.wait_for_key(0)

    def close(self):
        self.driver.quit()
        if self.server:
            self.server.close()
        shutil.rmtree(self.profile, ignore_errors=True)

    def state(self):
        return self.driver.execute_script("return window.pipevalPage && window.pipevalPage.state()")

    def wait_for_key(self, taken, timeout=30):
        """Until the program has read `taken` keys and waits for the next."""
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            s = self.state()
            if s and s["taken"] >= taken and s["waiting"] and s["queued"] == 0:
                return s
            time.sleep(0.005)
        raise AssertionError("the page did not come to a key wait: %r" % self.state())

    def press(self, steps):
        """Types the steps one keystroke at a time, each after the program has taken the one before."""
        screen = self.driver.find_element("id", "screen")
        for keys, modifiers, _ in keystrokes(steps):
            taken = self.state()["taken"]
            # No pointer animation: by default each move to the screen takes 250 ms.
            chain = ActionChains(self.driver, duration=0).click(screen)
            for m in modifiers:
                chain.key_down(m)
            chain.send_keys(keys)
            for m in reversed(modifiers):
                chain.key_up(m)
            chain.perform()
            self.wait_for_key(taken + 1)

    def screen(self):
        """The drawn cells: (rows of glyphs, rows of attributes as hex, cursor)."""
        return tuple(self.driver.execute_script("""
            const cells = Array.from(document.querySelectorAll('#screen .row span'));
            const rows = [], attributes = [];
            for (let r = 0; r < 25; ++r) {
                let text = '', attr = '';
                for (let c = 0; c < 80; ++c) {
                    const cell = cells[r * 80 + c];
                    text += cell.textContent;
                    const f = /f(\\d+)/.exec(cell.className)[1], b = /b(\\d+)/.exec(cell.className)[1];
                    const value = Number(f) + 16 * Number(b) + (cell.classList.contains('k') ? 128 : 0);
                    attr += value.toString(16).padStart(2, '0');
                }
                rows.push(text);
                attributes.push(attr);
            }
            const cursor = document.getElementById('cursor');
            const col = Number(/\\* (\\d+)/.exec(cursor.style.left)[1]) + 1;
            const row = Number(/\\* (\\d+)/.exec(cursor.style.top)[1]) + 1;
            return [rows, attributes, [row, col, cursor.classList.contains('on') ? 1 : 0,
                                       cursor.classList.contains('half') ? 1 : 0]];
        """))


@contextlib.contextmanager
def opened(**kwargs):
    page = Page(**kwargs)
    try:
        yield page
    finally:
        page.close()
