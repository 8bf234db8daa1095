"""Shared pieces of the engine scripts' tests: where the scripts and the
fixture kit are, the loopback server with the generated media, and the engine
server run as the application runs it."""

import json
import os
import select
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.abspath(os.path.join(HERE, "..", "..", "..", ".."))
ENGINE_SCRIPTS = os.path.join(SOURCE, "App", "Resources", "engine")
FIXTURES = os.environ.get("ORVANE_FIXTURES_DIR") or os.path.join(SOURCE, "Tests", "Fixtures")
PYTHON = "/usr/bin/python3"
# The built bundle's engine folder: orvane-jsc and the installed key files.
BUNDLE_ENGINE = os.path.join(os.environ.get("ORVANE_BUNDLE_DIR")
                             or os.path.join(SOURCE, "build", "Orvane"), "Resources", "engine")

sys.path.insert(0, FIXTURES)

from fixture_server import FixtureServer  # noqa: E402,F401
import make_media  # noqa: E402


def media_folder():
    return make_media.ensure_media()


def engine_environment(overlay, home, temporary):
    """The server's environment, exactly as the application builds it."""
    return {
        "HOME": home,
        "PATH": "/usr/bin:/bin",
        "TMPDIR": temporary,
        "PYTHONDONTWRITEBYTECODE": "1",
        "ORVANE_JS_RUNTIME": os.path.join(ENGINE_SCRIPTS, "orvane-jsc"),
        "ORVANE_ENGINE_OVERLAY": overlay,
    }


class EngineServer:
    """resolverd.py as a child process, spoken to line by line."""

    def __init__(self, environment, script=None):
        # A file, not a pipe: nobody reads standard error while the test runs.
        self.errors = tempfile.TemporaryFile()
        self.process = subprocess.Popen(
            [PYTHON, "-I", "-B", script or os.path.join(ENGINE_SCRIPTS, "resolverd.py")],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=self.errors,
            env=environment)
        self.buffer = b""
        self.replies = {}
        self.next_id = 1
        self.ready = self.read_message(timeout=60)

    def read_message(self, timeout=120):
        deadline = time.monotonic() + timeout
        fd = self.process.stdout.fileno()
        while b"\n" not in self.buffer:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([fd], [], [], left)[0]:
                raise TimeoutError("the engine sent no line in time")
            chunk = os.read(fd, 1 << 16)
            if not chunk:
                raise EOFError("the engine closed its output")
            self.buffer += chunk
        line, self.buffer = self.buffer.split(b"\n", 1)
        return json.loads(line)

    def send(self, op, **keys):
        request_id = self.next_id
        self.next_id += 1
        self.process.stdin.write((json.dumps(dict(keys, op=op, id=request_id)) + "\n").encode())
        self.process.stdin.flush()
        return request_id

    def reply(self, request_id, timeout=120):
        while request_id not in self.replies:
            message = self.read_message(timeout)
            self.replies[message["id"]] = message
        return self.replies.pop(request_id)

    def ask(self, op, **keys):
        return self.reply(self.send(op, **keys))

    def close(self):
        if self.process.poll() is None:
            self.process.stdin.close()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.process.stdout.close()
        self.errors.close()
        return self.process.returncode

    def standard_error(self):
        self.errors.seek(0)
        return self.errors.read().decode("utf-8", "replace")

    def wait_for_standard_error(self, text, timeout=120):
        """Standard error once it holds text; the server writes it from a
        thread of its own, so there is no line on standard output to wait for."""
        deadline = time.monotonic() + timeout
        while text not in (written := self.standard_error()):
            if time.monotonic() > deadline or self.process.poll() is not None:
                raise TimeoutError(f"the engine wrote no {text!r} on standard error: {written!r}")
            time.sleep(0.05)
        return written
