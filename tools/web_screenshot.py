#!/usr/bin/python3
"""The README's pictures of the web pages: `zephsearch serve` on a copy of
the sample data in headless Chromium at 1000x800, each written as a PNG:
a search for "colo" (OUT.png), and with --issue and --issues an issue's
page (86JanZK) and every issue with its chart.

    web_screenshot.py ZEPHSEARCH SAMPLE_DIR OUT.png [--issue PNG] [--issues PNG]
"""
import os
import shutil
import sys
import tempfile

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import web_browser  # noqa: E402

WIDTH, HEIGHT = 1000, 800
ISSUE = "86JanZK"


def main():
    import argparse

    parser = argparse.ArgumentParser(description="The pictures of the web pages.")
    parser.add_argument("binary")
    parser.add_argument("sample")
    parser.add_argument("out")
    parser.add_argument("--issue", help="the picture of an issue's page")
    parser.add_argument("--issues", help="the picture of every issue")
    args = parser.parse_args()
    binary, sample = args.binary, args.sample
    web_browser.require_browser()
    from selenium.webdriver.common.by import By
    from selenium.webdriver.support import expected_conditions
    from selenium.webdriver.support.ui import WebDriverWait

    work = tempfile.mkdtemp(prefix="zeph-web-shot-")
    try:
        for name in ("ZKRDB.DAT", "Infotxt.DAT"):
            shutil.copyfile(os.path.join(sample, name), os.path.join(work, name))
        with web_browser.Serve(binary, work) as serve:
            with web_browser.chromium(width=WIDTH, height=HEIGHT) as driver:
                # The page itself WIDTH x HEIGHT: the window is made larger by
                # what the browser keeps of it for itself.
                inner = driver.execute_script("return [innerWidth, innerHeight];")
                driver.set_window_size(2 * WIDTH - inner[0], 2 * HEIGHT - inner[1])
                shots = [(serve.page(q="colo"), args.out)]
                if args.issue:
                    shots.append((serve.url + "issue/" + ISSUE, args.issue))
                if args.issues:
                    shots.append((serve.url + "issues", args.issues))
                for url, out in shots:
                    driver.get(url)
                    WebDriverWait(driver, 10).until(
                        expected_conditions.presence_of_element_located((By.ID, "count"))
                    )
                    errors = web_browser.console_errors(driver)
                    if errors:
                        sys.exit("errors in the console: %r" % errors)
                    if not driver.save_screenshot(out):
                        sys.exit("the screenshot could not be written to " + out)
                    print(out)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
