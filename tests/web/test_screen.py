"""The interactive screen in the browser against the terminal build's cell model, cell for cell."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import page_driver as pd  # noqa: E402


class ScreenTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.page = pd.Page()

    @classmethod
    def tearDownClass(cls):
        cls.page.close()

    def setUp(self):
        self.page.driver.refresh()
        self.page.wait_for_key(0)

    def assertSameScreen(self, steps):
        self.page.press(steps)
        rows, attributes, cursor = self.page.screen()
        native_rows, native_attributes, native_cursor = pd.native_screen(steps)
        for i in range(25):
            self.assertEqual(rows[i], native_rows[i], "row %d" % (i + 1))
            self.assertEqual(attributes[i], native_attributes[i], "colours of row %d" % (i + 1))
        self.assertEqual(tuple(cursor), native_cursor, "cursor: row, column, shown, half block")
        return rows

    def test_worked_example_gives_the_result_screen(self):
        rows = self.assertSameScreen(pd.WORKED_EXAMPLE)
        # The picture of the page after the worked example, made in every test run.
        self.page.driver.find_element("id", "screen").screenshot(os.path.join(pd.WEB_DIR, "worked-example.png"))
        self.assertEqual(rows[12].rstrip(), "  DESIGN PRESS.(P)= 1170 PSI SAFE PRESS.(P') = 1159 PSI")
        self.assertEqual(rows[15].rstrip(), "WITH CORR.LNGTH. 6 In., MAXIMUM DEPTH IS 0.2020 In.   A =  1.786")

    def test_editor_keys(self):
        cases = {
            "insert, delete, home, end, backspace": ["text:1234", "Left", "Left", "Insert", "text:9", "Home",
                                                      "Delete", "End", "Backspace"],
            "word moves and erase to the end": ["text:10 200 3000", "Ctrl+Left", "Ctrl+Left", "Ctrl+End",
                                                "Ctrl+Right", "text:5"],
            "escape erases the line, then a value": ["text:999", "Escape", "text:1000", "Enter", "text:2"],
            "keys that only beep or do nothing": ["text:12", "Up", "PageDown", "Ctrl+L", "F1", "Tab", "text:3"],
            "insert mode's cursor": ["text:12", "Home", "Insert"],
            "Alt, Shift and Ctrl with other keys": ["text:12", "Alt+x", "Alt+1", "Shift+Tab", "Shift+Left",
                                                    "Ctrl+Home", "Ctrl+Right", "text:3"],
            "Ctrl+] moves left, Ctrl+\\ right": ["text:1234", "Ctrl+]", "Ctrl+]", "Ctrl+]", "Ctrl+\\",
                                                  "text:9"],
        }
        for name, steps in cases.items():
            with self.subTest(name):
                self.setUp()
                self.assertSameScreen(steps)

    def test_ctrl_c_breaks_and_a_key_starts_a_new_run(self):
        rows = self.assertSameScreen(pd.lines("1000", "24") + ["text:.3", "Ctrl+C"])
        self.assertTrue(any(r.startswith("Hit any key to return to system") for r in rows))
        self.assertTrue(any("*Break*" in r for r in rows))
        runs = self.page.state()["runs"]
        self.page.press(["text:x"])
        self.assertEqual(self.page.state()["runs"], runs + 1)
        self.assertTrue(self.page.screen()[0][0].startswith("MAXIMUM ALLOWABLE PRESSURE (MAOP)"))

    def test_run_time_error_report(self):
        rows = self.assertSameScreen(pd.lines("1000", "0", ".375", "52000", ".72", ".1", "6"))
        self.assertTrue(any(r.startswith("Division by zero in module PIPEVAL  at address ") for r in rows))

    def test_paste_goes_in_as_typed_keys(self):
        taken = self.page.state()["taken"]
        self.page.driver.execute_script("""
            const data = new DataTransfer();
            data.setData('text/plain', '1000\\r\\n24\\n.375');
            document.getElementById('screen').dispatchEvent(new ClipboardEvent('paste', {clipboardData: data}));
        """)
        self.page.wait_for_key(taken + 12)
        rows, attributes, cursor = self.page.screen()
        native_rows, native_attributes, native_cursor = pd.native_screen(pd.lines("1000", "24") + ["text:.375"])
        self.assertEqual(rows, native_rows)
        self.assertEqual(attributes, native_attributes)

    def test_the_bell_flashes_the_screen(self):
        bells = self.page.state()["bells"]
        self.page.press(["Up"])
        self.assertEqual(self.page.state()["bells"], bells + 1)


class ServedPageTest(unittest.TestCase):
    def test_served_from_a_static_server(self):
        with pd.opened(served=True) as page:
            page.press(pd.WORKED_EXAMPLE)
            self.assertEqual(page.screen()[0], pd.native_screen(pd.WORKED_EXAMPLE)[0])


if __name__ == "__main__":
    unittest.main(verbosity=2)
