"""Headless Chromium driven by Debian's chromedriver through Selenium, for the
tests and benchmarks of pages: a fresh profile each time, nothing of the
browser's own traffic, and the performance log (network events) kept."""
import os
import shutil
import sys
import tempfile

try:
    import selenium  # noqa: F401
except ImportError:  # Debian's python3-selenium, seen from another Python
    sys.path.append("/usr/lib/python3/dist-packages")
try:
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
except ImportError:
    webdriver = None

CHROMIUM = shutil.which("chromium")
CHROMEDRIVER = shutil.which("chromedriver")


def missing():
    """What is not installed, or None."""
    if webdriver is None:
        return "python3-selenium"
    if not CHROMIUM or not CHROMEDRIVER:
        return "chromium, chromium-driver"
    return None


class Browser:
    def __init__(self, width=1400, height=900):
        self.profile = tempfile.mkdtemp(prefix="tarvelo-chromium-")
        options = webdriver.ChromeOptions()
        options.binary_location = CHROMIUM
        for flag in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update", "--disable-sync",
                     "--disable-dev-shm-usage", "--hide-scrollbars", "--force-device-scale-factor=1",
                     "--user-data-dir=" + self.profile, "--window-size=%d,%d" % (width, height)):
            options.add_argument(flag)
        options.set_capability("goog:loggingPrefs", {"performance": "ALL", "browser": "ALL"})
        self.driver = webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)
        self.driver.set_window_size(width, height)

    def open(self, path, timeout=30):
        self.driver.set_page_load_timeout(timeout)
        self.driver.get("file://" + os.path.abspath(path))

    def requests(self):
        """URLs of every request the browser sent since the last call."""
        import json
        urls = []
        for entry in self.driver.get_log("performance"):
            message = json.loads(entry["message"])["message"]
            if message.get("method") == "Network.requestWillBeSent":
                urls.append(message["params"]["request"]["url"])
        return urls

    def console(self):
        return self.driver.get_log("browser")

    def close(self):
        try:
            self.driver.quit()
        finally:
            shutil.rmtree(self.profile, True)
