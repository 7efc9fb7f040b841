#!/usr/bin/python3
"""The search page in a real browser: headless Chromium driven by Selenium
against `zephsearch serve`, each test with a server of its own on a free
port in a scratch copy of the data directory that make_database.py made.
What the page shows is compared with what `zephsearch search --csv` finds
in the same directory.  Every test ends by checking that the browser's
console holds no error and that the server ends with status 0 on SIGTERM.

    browser_test.py --binary ZEPHSEARCH --database DIR [unittest arguments]
"""
import os
import re
import shutil
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import web_browser  # noqa: E402
from markup_entries import IMAGE_LINE, SCRIPT_TITLE  # noqa: E402

web_browser.require_browser()

from selenium.common.exceptions import NoAlertPresentException  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402

ARGS = None
PAGE_SIZE = 100


def serve_scratch_copy(test, args):
    """`zephsearch serve` in a scratch copy of the database of `args`, both
    ended with `test`, which checks that serve ends with status 0 on
    SIGTERM: the directory and the server."""
    directory = tempfile.mkdtemp(prefix="zeph-web-")
    test.addCleanup(shutil.rmtree, directory, True)
    for name in os.listdir(args.database):
        shutil.copyfile(os.path.join(args.database, name), os.path.join(directory, name))
    serve = web_browser.Serve(args.binary, directory)
    test.addCleanup(lambda: test.assertEqual(serve.stop(), 0, "the exit status of serve"))
    return directory, serve


class ServedTest(unittest.TestCase):
    """A server of its own on a scratch copy of the database, and a browser,
    with JavaScript on unless `javascript` is False."""

    javascript = True

    def setUp(self):
        self.dir, self.serve = serve_scratch_copy(self, ARGS)
        browser = web_browser.chromium(javascript=self.javascript)
        self.driver = browser.__enter__()
        self.addCleanup(browser.__exit__, None, None, None)
        self.addCleanup(self.check_console)
        if not self.javascript:
            # The setting took: a page's own script does not run.
            self.driver.get(
                "data:text/html,<p id=s>off</p>"
                "<script>document.getElementById('s').textContent='on'</script>"
            )
            self.assertEqual(self.driver.find_element(By.ID, "s").text, "off")

    def check_console(self):
        self.assertEqual(web_browser.console_errors(self.driver), [], "errors in the console")

    def expected(self, *strings):
        return web_browser.cli_search(ARGS.binary, self.dir, *strings)

    def search(self, string1, string2=None):
        web_browser.type_search(self.driver, self.serve.url, string1, string2)

    def wait_for_results(self):
        web_browser.wait_for_results(self.driver)

    def rows(self):
        return web_browser.result_rows(self.driver)

    def count_shown(self):
        return self.driver.find_element(By.ID, "count").text

    def assert_count(self, number):
        self.assertRegex(self.count_shown(), r"(^|\D)%d(\D|$)" % number)

    def links(self, rel):
        return self.driver.find_elements(By.CSS_SELECTOR, 'a[rel="%s"]' % rel)

    def field_value(self, name):
        return self.driver.find_element(By.NAME, name).get_attribute("value")

    def assert_console_holds_only_the_status(self, status):
        """The browser's own note of an answer's status is all the console holds."""
        errors = web_browser.console_errors(self.driver)
        self.assertEqual(
            [e for e in errors if not re.search(r"status of %d" % status, e.get("message", ""))], []
        )

    def assert_nothing_ran(self):
        """No alert is open and the markup made no element of its own."""
        with self.assertRaises(NoAlertPresentException):
            self.driver.switch_to.alert.text
        for tag in ("script", "img", "b", "i", "style"):
            made = self.driver.find_elements(By.CSS_SELECTOR, "#results " + tag)
            self.assertEqual(made, [], "a <%s> element made from an entry's text" % tag)
        # The only links in the table are the page's own: an issue's, an author's.
        for link in self.driver.find_elements(By.CSS_SELECTOR, "#results a"):
            self.assertRegex(link.get_attribute("href"), r"/(issue/|author\?name=)")
        # The page is drawn in the program's colours, not in the red of the
        # entry's style.
        colour = self.driver.find_element(By.ID, "count").value_of_css_property("color")
        self.assertNotEqual(colour, "rgba(255, 0, 0, 1)")


class PageTest(ServedTest):
    """The search page."""

    def test_typed_string_shows_count_and_rows(self):
        expected = self.expected("colo")
        self.assertGreater(len(expected), PAGE_SIZE)
        self.search("colo")
        self.assert_count(len(expected))
        self.assertEqual(self.rows(), expected[:PAGE_SIZE])
        self.assertEqual(self.field_value("q"), "colo")
        self.assertEqual(self.links("prev"), [])

    def test_next_links_page_through_every_entry_and_prev_goes_back(self):
        expected = self.expected("colo")
        self.search("colo")
        pages = [self.rows()]
        while self.links("next"):
            self.links("next")[0].click()
            self.wait_for_results()
            self.assert_count(len(expected))
            self.assertEqual(self.field_value("q"), "colo")
            pages.append(self.rows())
        self.assertEqual(len(pages), (len(expected) + PAGE_SIZE - 1) // PAGE_SIZE)
        self.assertEqual([row for page in pages for row in page], expected)
        self.assertEqual(self.links("next"), [])
        self.links("prev")[0].click()
        self.wait_for_results()
        self.assertEqual(self.rows(), pages[-2])
        self.driver.get(self.serve.page(q="colo", page=2))
        self.wait_for_results()
        self.assertEqual(self.rows(), expected[PAGE_SIZE : 2 * PAGE_SIZE])

    def test_two_strings_find_the_entries_that_hold_both(self):
        expected = self.expected("colo", "layout")
        self.assertLess(0, len(expected))
        self.assertLess(len(expected), len(self.expected("colo")))
        self.search("colo", "layout")
        self.assert_count(len(expected))
        self.assertEqual(self.rows(), expected)
        self.assertEqual((self.field_value("q"), self.field_value("q2")), ("colo", "layout"))
        self.assertEqual(self.links("next"), [])

    def test_words_with_a_blank_between_are_one_string(self):
        # The form sends the blank as '+'; it is searched as the blank it is.
        expected = self.expected("colorado hills")
        self.assertLess(0, len(expected))
        self.assertLess(len(expected), len(self.expected("colorado")))
        self.search("colorado hills")
        self.assert_count(len(expected))
        self.assertEqual(self.rows(), expected)
        self.assertEqual(self.field_value("q"), "colorado hills")

    def test_a_string_found_nowhere_shows_no_rows(self):
        self.search("QXZQXZ")
        self.assert_count(0)
        self.assertEqual(self.rows(), [])

    def test_markup_in_entries_is_shown_as_text_and_runs_nothing(self):
        expected = self.expected("<")
        self.assertEqual(len(expected), 2)
        self.assertEqual(expected[0][1], SCRIPT_TITLE)
        self.assertEqual(expected[0][3], IMAGE_LINE)
        self.search("<")
        self.assert_count(2)
        self.assertEqual(self.rows(), expected)
        self.assertEqual(self.field_value("q"), "<")
        self.assert_nothing_ran()
        # The string searched for comes back in the field as text too.
        self.search(SCRIPT_TITLE)
        self.assert_count(1)
        self.assertEqual(self.field_value("q"), SCRIPT_TITLE)
        self.assert_nothing_ran()

    def test_no_page_puts_an_error_in_the_console(self):
        pages = [
            {},
            {"q": "colo"},
            {"q": "colo", "page": 2},
            {"q": "colo", "q2": "layout"},
            {"q": "QXZQXZ"},
            {"q": "<"},
        ]
        for query in pages:
            self.driver.get(self.serve.page(**query))
            self.assertEqual(web_browser.console_errors(self.driver), [], "on %r" % query)
        # A refused search: only the browser's own note of the status.
        self.driver.get(self.serve.page(q="\u20ac"))
        self.assert_console_holds_only_the_status(400)


class PageWithoutJavaScriptTest(PageTest):
    """The same page with JavaScript switched off in the browser: a plain
    form that the server answers."""

    javascript = False


MONTHS = ("jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec")
RECORD = 190


def database_codes(directory):
    """The issue code of every entry of the database, read by hand from its
    records: the first field, without its trailing blanks."""
    with open(os.path.join(directory, "ZKRDB.DAT"), "rb") as f:
        data = f.read()
    return [
        data[at : at + 10].rstrip(b" \0").decode("cp437")
        for at in range(0, len(data) - RECORD + 1, RECORD)
    ]


def year_of(code):
    """The year of an issue code, its two digits read as 19YY; None for a
    code that gives no issue number."""
    if len(code) >= 5 and code[:2].isdigit() and code[2:5].lower() in MONTHS:
        return 1900 + int(code[:2])
    return None


class ReaderPagesTest(ServedTest):
    """The pages a reader goes on to from a result: an issue's, an author's,
    every issue with its chart."""

    def heading(self):
        return self.driver.find_element(By.TAG_NAME, "h1").text

    def click(self, selector):
        self.driver.find_element(By.CSS_SELECTOR, selector).click()
        web_browser.wait_for_results(self.driver)

    def test_clicking_an_issue_code_shows_that_issues_entries(self):
        self.search("colo")
        code = self.driver.find_element(By.CSS_SELECTOR, "#results td.issue_code a").text
        self.click("#results td.issue_code a")
        self.assertEqual(self.heading(), code)
        expected = [row for row in self.expected(code) if row[0] == code]
        self.assertGreater(len(expected), 1)
        self.assert_count(len(expected))
        self.assertEqual(self.rows(), expected)
        # Its neighbours in database order, and back.
        codes = list(dict.fromkeys(database_codes(self.dir)))
        after = codes[codes.index(code) + 1]
        self.click('a[rel="next"]')
        self.assertEqual(self.heading(), after)
        self.assertEqual(self.rows(), [row for row in self.expected(after) if row[0] == after])
        self.click('a[rel="prev"]')
        self.assertEqual(self.heading(), code)

    def test_clicking_the_author_shows_their_entries(self):
        self.search("colo")
        name = self.driver.find_element(By.CSS_SELECTOR, "#results td.author a").text
        self.click("#results td.author a")
        expected = [row for row in self.expected(name) if row[2].upper() == name.upper()]
        self.assertEqual(self.heading(), expected[0][2])
        self.assert_count(len(expected))
        self.assertEqual(self.rows(), expected[:PAGE_SIZE])
        # Its issue code leads on to that issue.
        code = self.rows()[0][0]
        self.click("#results td.issue_code a")
        self.assertEqual(self.heading(), code)

    def test_the_chart_shows_a_bar_per_year(self):
        self.driver.get(self.serve.url)
        self.driver.find_element(By.LINK_TEXT, "Every issue").click()
        self.assertEqual(self.heading(), "Every issue")
        per_year = {}
        for code in database_codes(self.dir):
            year = year_of(code)
            if year is not None:
                per_year[year] = per_year.get(year, 0) + 1
        bars = self.driver.find_elements(By.CSS_SELECTOR, "svg.chart rect")
        titles = [
            self.driver.execute_script("return arguments[0].querySelector('title').textContent", bar)
            for bar in bars
        ]
        self.assertEqual(titles, ["%d: %d entries" % item for item in sorted(per_year.items())])
        labels = [t.text for t in self.driver.find_elements(By.CSS_SELECTOR, "svg.chart text")]
        for year in per_year:
            self.assertIn(str(year), labels)
        background = self.driver.find_element(By.TAG_NAME, "body").value_of_css_property(
            "background-color"
        )
        for bar in bars:
            self.assertGreater(bar.size["height"], 0)
            self.assertNotEqual(bar.value_of_css_property("fill"), background)
        # Each issue's link leads to its page.
        first = self.driver.find_element(By.CSS_SELECTOR, "ul.issues a")
        code = first.text
        first.click()
        self.assertEqual(self.heading(), code)

    def test_marks_hold_the_string_searched_for(self):
        self.search("colo")
        marks = [m.text for m in self.driver.find_elements(By.CSS_SELECTOR, "#results mark")]
        self.assertGreater(len(marks), PAGE_SIZE)
        for mark in marks:
            self.assertRegex(mark.lower(), r"^(colo)+$")

    def test_no_reader_page_puts_an_error_in_the_console(self):
        code = database_codes(self.dir)[0]
        for path in ("issues", "authors", "issue/" + code, "author?name=Irving+Ridley"):
            self.driver.get(self.serve.url + path)
            self.assertEqual(web_browser.console_errors(self.driver), [], "on %r" % path)
        self.driver.get(self.serve.url + "issue/NoSuchIssue")
        self.assertIn("No such issue", self.heading())
        self.assert_console_holds_only_the_status(404)


class ReaderPagesWithoutJavaScriptTest(ReaderPagesTest):
    javascript = False


if __name__ == "__main__":
    ARGS, argv = web_browser.test_arguments("binary", "database")
    unittest.main(argv=argv, verbosity=2)
