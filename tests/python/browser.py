"""A headless Chromium driven over the DevTools protocol, for tests of the HTML pages.

The protocol runs over a pipe (--remote-debugging-pipe: commands on the browser's fd 3,
replies on its fd 4, JSON messages ended by a NUL byte), so no port, websocket library or
driver is needed. Every wait is bounded.
"""

import base64
import json
import os
import select
import shutil
import subprocess
import tempfile
import time

CHROMIUM = shutil.which("chromium") or shutil.which("chromium-browser")


class Page:
    """One page loaded from `url`, with what it logged and requested."""

    def __init__(self, browser, session):
        self._browser = browser
        self._session = session

    def evaluate(self, expression):
        """The JSON value of a JavaScript expression evaluated in the page."""
        reply = self._send("Runtime.evaluate", {"expression": expression,
                                                "returnByValue": True})
        if "exceptionDetails" in reply:
            raise RuntimeError(f"{expression}: {reply['exceptionDetails']}")
        return reply["result"].get("value")

    def screenshot(self, path):
        """Writes a PNG of the whole page to `path`."""
        data = self._send("Page.captureScreenshot", {"format": "png",
                                                     "captureBeyondViewport": True})["data"]
        with open(path, "wb") as file:
            file.write(base64.b64decode(data))

    def problems(self):
        """Everything the page reported as an error or a warning: uncaught exceptions,
        console.error/warn/assert calls, and the browser's own log entries."""
        found = []
        for event in self._browser.events:
            method, params = event.get("method"), event.get("params", {})
            if method == "Runtime.exceptionThrown":
                found.append(params["exceptionDetails"].get("text", "exception"))
            elif method == "Runtime.consoleAPICalled" \
                    and params["type"] in ("error", "warning", "assert"):
                found.append(f"console.{params['type']}: {params['args']}")
            elif method == "Log.entryAdded" and params["entry"]["level"] in ("error", "warning"):
                found.append(f"log: {params['entry']['text']}")
        return found

    def requests(self):
        """The URLs the page asked for, itself included."""
        return [event["params"]["request"]["url"] for event in self._browser.events
                if event.get("method") == "Network.requestWillBeSent"]

    def _send(self, method, params=None):
        return self._browser.send(method, params, self._session)


class Browser:
    """`with Browser() as browser: page = browser.open(url)`."""

    def __init__(self, timeout=30):
        self.timeout = timeout
        self.events = []
        self._next_id = 0
        self._buffer = b""
        self._profile = tempfile.mkdtemp(prefix="wavesift-chromium-")
        to_browser, self._commands = os.pipe()
        self._replies, from_browser = os.pipe()
        # bash puts the pipe ends at fds 3 and 4 (sh refuses fd numbers above 9).
        command = (f"exec '{CHROMIUM}' --headless=new --no-sandbox --disable-gpu "
                   "--remote-debugging-pipe --no-first-run --no-default-browser-check "
                   f"--user-data-dir='{self._profile}' about:blank "
                   f"3<&{to_browser} 4>&{from_browser}")
        self._process = subprocess.Popen(["bash", "-c", command],
                                         pass_fds=(to_browser, from_browser),
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(to_browser)
        os.close(from_browser)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        try:
            self.send("Browser.close")
        except (OSError, EOFError, TimeoutError, RuntimeError):
            pass
        try:
            self._process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self._process.kill()
            self._process.wait()
        os.close(self._commands)
        os.close(self._replies)
        shutil.rmtree(self._profile, ignore_errors=True)

    def open(self, url, width=1280, height=900):
        """A new page at `url`, once its load event has fired."""
        target = self.send("Target.createTarget", {"url": "about:blank"})["targetId"]
        session = self.send("Target.attachToTarget",
                            {"targetId": target, "flatten": True})["sessionId"]
        for domain in ("Page", "Runtime", "Log", "Network"):
            self.send(f"{domain}.enable", None, session)
        self.send("Emulation.setDeviceMetricsOverride",
                  {"width": width, "height": height, "deviceScaleFactor": 1,
                   "mobile": False}, session)
        self.send("Page.navigate", {"url": url}, session)
        self._wait_for_event("Page.loadEventFired", session)
        return Page(self, session)

    def send(self, method, params=None, session=None):
        self._next_id += 1
        message = {"id": self._next_id, "method": method, "params": params or {}}
        if session is not None:
            message["sessionId"] = session
        os.write(self._commands, json.dumps(message).encode() + b"\0")
        while True:
            reply = self._receive()
            if reply.get("id") == message["id"]:
                if "error" in reply:
                    raise RuntimeError(f"{method}: {reply['error']}")
                return reply.get("result", {})
            self.events.append(reply)

    def _wait_for_event(self, method, session):
        while not any(e.get("method") == method and e.get("sessionId") == session
                      for e in self.events):
            self.events.append(self._receive())

    def _receive(self):
        deadline = time.monotonic() + self.timeout
        while b"\0" not in self._buffer:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self._replies], [], [], left)[0]:
                raise TimeoutError(f"no answer from Chromium in {self.timeout} s")
            chunk = os.read(self._replies, 1 << 16)
            if not chunk:
                raise EOFError("Chromium closed the DevTools pipe")
            self._buffer += chunk
        message, _, self._buffer = self._buffer.partition(b"\0")
        return json.loads(message)
