#!/usr/bin/python3
"""The Atom feed of the newest issues as a feed reader reads it: parsed by
feedparser (Debian's python3-feedparser) without its fault flag (bozo), one
entry for each of the newest 20 issue codes in database order, each
entry's link followed to that issue's page, and each issue's id kept when
a newer issue comes.  And the OpenSearch description as a browser reads
it: its template, filled, runs the search.

    feed_test.py --binary ZEPHSEARCH --database DIR [unittest arguments]
"""
import os
import sys
import unittest
import urllib.parse
import urllib.request
import xml.etree.ElementTree as ElementTree

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import web_browser  # noqa: E402
from browser_test import RECORD, database_codes, serve_scratch_copy  # noqa: E402

try:
    import feedparser
except ImportError:
    print("feedparser is missing: tools/setup.sh installs python3-feedparser", file=sys.stderr)
    sys.exit(1 if os.path.exists("/etc/debian_version") else 77)

ARGS = None
FEED_ISSUES = 20
OPENSEARCH = "{http://a9.com/-/spec/opensearch/1.1/}"


def fetch(url):
    with urllib.request.urlopen(url, timeout=10) as answer:
        return answer.status, answer.headers.get("Content-Type"), answer.read().decode("utf-8")


class FeedTest(unittest.TestCase):
    def setUp(self):
        self.dir, self.serve = serve_scratch_copy(self, ARGS)

    def read_feed(self):
        status, kind, _ = fetch(self.serve.url + "feed.atom")
        self.assertEqual((status, kind), (200, "application/atom+xml; charset=utf-8"))
        feed = feedparser.parse(self.serve.url + "feed.atom")
        self.assertFalse(feed.bozo, feed.get("bozo_exception"))
        self.assertEqual(feed.version, "atom10")
        return feed

    def test_feed_holds_the_newest_issues_each_linked_to_its_page(self):
        codes = list(dict.fromkeys(code for code in database_codes(self.dir) if code))
        feed = self.read_feed()
        newest = list(reversed(codes[-FEED_ISSUES:]))
        self.assertEqual([e.title for e in feed.entries], ["Issue " + c for c in newest])
        self.assertEqual(len({e.id for e in feed.entries}), len(feed.entries))
        for entry, code in zip(feed.entries, newest):
            self.assertTrue(entry.link.startswith(self.serve.url), entry.link)
            status, _, page = fetch(entry.link)
            self.assertEqual(status, 200)
            self.assertIn("<h1>%s</h1>" % code, page)
            # The issue's month: "86Jan" came out in January 1986.
            year = 1900 + int(code[:2])
            self.assertEqual(entry.updated_parsed[:3], (year, entry.updated_parsed[1], 1))
            self.assertEqual(len(entry.content), 1)

        # A newer issue added: it comes first, and every other issue keeps its id.
        with open(os.path.join(self.dir, "ZKRDB.DAT"), "ab") as f:
            fields = ((b"99DecZK", 10), (b"Latest", 30), (b"Someone", 30), (b"", 80), (b"", 40))
            record = b"".join(text.ljust(width) for text, width in fields)
            self.assertEqual(len(record), RECORD)
            f.write(record)
        later = self.read_feed()
        self.assertEqual(later.entries[0].title, "Issue 99DecZK")
        ids = {e.title: e.id for e in feed.entries}
        for entry in later.entries[1:]:
            self.assertEqual(entry.id, ids[entry.title])

    def test_search_description_runs_the_search(self):
        status, kind, text = fetch(self.serve.url + "opensearch.xml")
        self.assertEqual((status, kind), (200, "application/opensearchdescription+xml; charset=utf-8"))
        root = ElementTree.fromstring(text)
        template = root.find(OPENSEARCH + "Url").get("template")
        url = urllib.parse.urljoin(self.serve.url + "opensearch.xml", template)
        status, _, page = fetch(url.replace("{searchTerms}", urllib.parse.quote("colo")))
        self.assertEqual(status, 200)
        found = web_browser.cli_search(ARGS.binary, self.dir, "colo")
        self.assertIn('<p id="count">%d entries found</p>' % len(found), page)
        status, kind, robots = fetch(self.serve.url + "robots.txt")
        self.assertEqual((status, kind, robots), (200, "text/plain; charset=utf-8",
                                                  "User-agent: *\nDisallow:\n"))


if __name__ == "__main__":
    ARGS, argv = web_browser.test_arguments("binary", "database")
    unittest.main(argv=argv, verbosity=2)
