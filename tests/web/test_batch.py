"""The batch in the browser against the native `pipeval assess`, byte for byte."""
import base64
import os
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "batch"))
import page_driver as pd  # noqa: E402
from random_list import random_list  # noqa: E402

NATIVE = os.environ.get("PIPEVAL_BINARY", "")
EXAMPLES = os.environ.get("PIPEVAL_EXAMPLES", "")
RANDOM_RECORDS = int(os.environ.get("PIPEVAL_WEB_RANDOM_RECORDS", "2000"))


def native_assess(path, options, by_name=False):
    """The native command's output file, exit status and messages; `by_name`
    runs it from the list's directory on the list's own name, as a user would."""
    with tempfile.TemporaryDirectory() as scratch:
        out = os.path.join(scratch, "out")
        where = os.path.dirname(path) if by_name else None
        listed = ["--", os.path.basename(path)] if by_name else [path]
        run = subprocess.run([NATIVE, "assess", "-o", out, "-q"] + options + listed,
                             capture_output=True, text=True, timeout=600, cwd=where)
        data = None
        if os.path.exists(out):
            with open(out, "rb") as f:
                data = f.read()
        return data, run.returncode, run.stderr


def browser_assess(page, path, form=None, report=False, profile=None):
    """Chooses the file (and a profile file), fills the form, runs; the worker's result with the output's bytes."""
    d = page.driver
    d.execute_script("document.getElementById('tab-batch').click(); window.pipevalBatch.lastResult = null;"
                     "document.getElementById('batch-form').reset();")
    d.execute_script("document.querySelector('[name=report]').checked = arguments[0];", report)
    for name, value in (form or {}).items():
        d.execute_script("""
            const f = document.querySelector('[name="' + arguments[0] + '"]');
            if (f.type === 'checkbox') f.checked = arguments[1]; else f.value = arguments[1];""", name, value)
    if profile:
        d.find_element("id", "profile").send_keys(profile)
    d.find_element("id", "file").send_keys(path)
    d.find_element("id", "run").click()
    end = time.monotonic() + 600
    while time.monotonic() < end:
        result = d.execute_script("""
            const r = window.pipevalBatch.lastResult;
            if (!r) return null;
            const text = (b) => { if (!b) return null; let s = ''; for (const x of b) s += String.fromCharCode(x);
                                  return btoa(s); };
            return {status: r.status, messages: r.messages, seconds: r.seconds,
                    output: text(r.output), report: text(r.report),
                    links: Array.from(document.querySelectorAll('#downloads a')).map(a => a.download)};""")
        if result:
            for key in ("output", "report"):
                if result[key] is not None:
                    result[key] = base64.b64decode(result[key])
            return result
        time.sleep(0.05)
    raise AssertionError("the batch did not finish")


class BatchTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.page = pd.Page()
        cls.scratch = tempfile.TemporaryDirectory()

    @classmethod
    def tearDownClass(cls):
        cls.page.close()
        cls.scratch.cleanup()

    def write(self, name, text):
        path = os.path.join(self.scratch.name, name)
        with open(path, "w") as f:
            f.write(text)
        return path

    def assertSameAsNative(self, path, options=(), form=None, report=False, profile=None):
        result = browser_assess(self.page, path, form, report, profile)
        expected, status, _ = native_assess(path, list(options))
        self.assertEqual(result["status"], status, result["messages"])
        self.assertIsNotNone(expected, "the native command wrote nothing")
        self.assertEqual(result["output"], expected)
        return result

    def test_example_list_gives_the_native_csv_and_a_report(self):
        form = {"--maop": "1000", "--diameter": "24", "--smys": "52000", "--factor": ".72"}
        options = ["--maop", "1000", "--diameter", "24", "--smys", "52000", "--factor", ".72"]
        result = self.assertSameAsNative(os.path.join(EXAMPLES, "anomalies.csv"), options, form, report=True)
        self.assertEqual(result["links"], ["results.csv", "report.html"])
        self.assertIn(b"<html", result["report"])

    def test_random_records_give_the_native_csv(self):
        path = self.write("random.csv", random_list(RANDOM_RECORDS, 18))
        result = self.assertSameAsNative(path)
        print("\n%d random records: %.0f records/s in the browser" %
              (RANDOM_RECORDS, RANDOM_RECORDS / max(result["seconds"], 1e-9)), file=sys.stderr)

    def test_options_of_the_form_are_the_command_options(self):
        path = self.write("metric.csv", "ID,d,L\nA,2.5,150\nB,4.1,30\nC,,12\n")
        form = {"--length-unit": "mm", "--pressure-unit": "bar", "--maop": "70", "--diameter": "610",
                "--wall": "9.5", "--smys": "359", "--factor": ".72", "--format": "jsonl"}
        options = ["--length-unit", "mm", "--pressure-unit", "bar", "--maop", "70", "--diameter", "610",
                   "--wall", "9.5", "--smys", "359", "--factor", ".72", "--format", "jsonl"]
        self.assertSameAsNative(path, options, form)

    def test_grouped_anomalies_with_tolerances(self):
        options = ["--length-unit", "mm", "--maop", "1000", "--diameter", "610", "--wall", "9.525",
                   "--smys", "52000", "--factor", ".72", "--interaction", "3t", "--depth-tolerance", "10",
                   "--length-tolerance", "5"]
        form = dict(zip(options[::2], options[1::2]))
        self.assertSameAsNative(os.path.join(EXAMPLES, "interacting.csv"), options, form)

    def test_the_methods_and_a_profile_as_the_native_command(self):
        path = self.write("methods.csv", "Feature ID,MAOP,D,t,SMYS,F,d,L,Grade\n"
                          "A,1000,30,.375,52000,.72,.2,4,X52\nB,1000,30,.375,52000,.72,.31,8,\n"
                          "C,1000,24,.25,52000,.72,.1,30,X99\n")
        profile = self.write("profile.csv", "ID,x,depth\nA,0,0\nA,1,.2\nA,3,.2\nA,4,0\n")
        form = {"--methods": "all", "--governing": "least", "--smts": "66700", "--dnv-model-factor": ".85"}
        options = ["--methods", "all", "--governing", "least", "--smts", "66700", "--dnv-model-factor", ".85"]
        result = self.assertSameAsNative(path, options + ["--profile", profile], form, profile=profile)
        self.assertIn(b",yes,1312.2527901706949,", result["output"])  # A by its profile
    def test_probabilities_of_exceedance_as_the_command(self):
        options = ["--maop", "1000", "--diameter", "24", "--smys", "52000", "--factor", ".72",
                   "--tool-tolerance", "10%@80%", "--length-tolerance-spec", "0.5in@80%", "--growth-rate", "1%/y",
                   "--growth-sigma", "0.5%/y", "--horizon", "5", "--poe-method", "montecarlo", "--samples", "300"]
        form = dict(zip(options[::2], options[1::2]))
        form["segments"] = True
        result = self.assertSameAsNative(os.path.join(EXAMPLES, "tally.csv"), options, form)
        self.assertIn(b"POE_MAOP_T_SE", result["output"])
        self.assertEqual(result["links"], ["results.csv", "segments.csv"])

    # The messages name the list as the user chose it, not the page's own copy of it.
    def test_a_list_that_cannot_be_used_says_why(self):
        pipe = "MAOP,D,t,SMYS,F,d,L\n1000,24,.375,52000,.72,"
        cases = {
            "header.csv": "Name,Colour\nx,red\n",
            "unclosed.csv": pipe + ".1,6\n" + pipe + '"0.1,6\n' + "x" * (1 << 20) + "\n",
            "wrong.csv": pipe + ".1,6\n" + pipe + "1.2.3,6\n",
            "-tally (2) of März.csv": pipe + ".1,6\n" + pipe + "1.2.3,6\n",
        }
        for name, text in cases.items():
            with self.subTest(name):
                path = self.write(name, text)
                result = browser_assess(self.page, path)
                output, status, stderr = native_assess(path, [], by_name=True)
                self.assertEqual(result["status"], status)
                self.assertEqual(result["output"], output)
                self.assertEqual(result["messages"], stderr)
                self.assertIn(name + ":", result["messages"])
                self.assertNotIn("/lists", result["messages"])

    # What the user sees, not the attribute: the form in place of the screen, at
    # the top of the page, and the screen again from the other tab.
    def test_the_anomaly_list_tab_shows_the_form_in_place_of_the_screen(self):
        d = self.page.driver
        screen, form = d.find_element("id", "screen-panel"), d.find_element("id", "batch-form")
        d.find_element("id", "tab-screen").click()
        self.assertTrue(screen.is_displayed())
        self.assertFalse(form.is_displayed())
        d.find_element("id", "tab-batch").click()
        self.assertFalse(screen.is_displayed())
        self.assertTrue(form.is_displayed())
        top, height = d.execute_script(
            "return [document.getElementById('batch-form').getBoundingClientRect().top, window.innerHeight];")
        self.assertLess(top, height / 4, "the form is not at the top of the page")
        d.find_element("id", "tab-screen").click()
        self.assertTrue(screen.is_displayed())
        self.assertFalse(form.is_displayed())


class ServedBatchTest(unittest.TestCase):
    def test_served_from_a_static_server(self):
        path = os.path.join(EXAMPLES, "anomalies.csv")
        options = ["--maop", "1000", "--diameter", "24", "--smys", "52000", "--factor", ".72"]
        with pd.opened(served=True) as page:
            result = browser_assess(page, path, dict(zip(options[::2], options[1::2])))
        self.assertEqual(result["output"], native_assess(path, options)[0])


if __name__ == "__main__":
    unittest.main(verbosity=2)
