"""The fake engine's catalogue forms the self-test kit relies on (answers per
op on one link, links by their start), an answer held until a file is
there, and its release: the overlay's, as the
real server runs it, with the overlay's test channel planted for the update
script."""

import json
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
FAKE = os.path.join(os.path.dirname(HERE), "fake_engine.py")


class FakeEngineCase(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.engine = os.path.join(self.folder.name, "engine")
        self.overlay = os.path.join(self.folder.name, "overlay")
        os.makedirs(self.engine)
        os.symlink(FAKE, os.path.join(self.engine, "resolverd.py"))

    def tearDown(self):
        self.folder.cleanup()

    def write(self, name, value):
        with open(os.path.join(self.engine, name), "w", encoding="utf-8") as handle:
            json.dump(value, handle)

    def converse(self, *requests):
        """The ready line and the replies by id, in one server run."""
        process = subprocess.Popen([sys.executable, os.path.join(self.engine, "resolverd.py")],
                                   stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                   env={"ORVANE_ENGINE_OVERLAY": self.overlay, "PATH": "/usr/bin"})
        try:
            for number, request in enumerate(requests, 1):
                process.stdin.write((json.dumps(dict(request, id=number)) + "\n").encode())
            process.stdin.flush()
            ready, replies = None, {}
            while ready is None or len(replies) < len(requests):
                message = json.loads(process.stdout.readline())
                if message.get("ready"):
                    ready = message
                else:
                    replies[message["id"]] = message
        finally:
            process.stdin.close()
            process.wait(timeout=30)
            process.stdout.close()
        return ready, replies

    def install(self, version):
        os.makedirs(os.path.join(self.overlay, "versions", version, "yt_dlp"))
        open(os.path.join(self.overlay, "versions", version, "yt_dlp", "__init__.py"), "w").close()
        with open(os.path.join(self.overlay, "state.json"), "w", encoding="utf-8") as handle:
            json.dump({"current": version}, handle)


class CatalogueTests(FakeEngineCase):
    def test_ops_on_one_link_and_links_by_their_start(self):
        self.write("catalogue.json", {
            "links": {"https://v/watch?v=a": {"result": {"id": "a"},
                                              "byOp": {"comments": {"result": {"comments": []}}}}},
            "linkPrefixes": {"https://v/results?q=news": {"result": {"entries": ["live"]}},
                             "https://v/results": {"result": {"entries": ["any"]}}}})
        _, replies = self.converse(
            {"op": "resolve", "url": "https://v/watch?v=a"},
            {"op": "comments", "url": "https://v/watch?v=a"},
            {"op": "list", "url": "https://v/results?q=news&sp=x"},
            {"op": "list", "url": "https://v/results?q=other"},
            {"op": "list", "url": "https://v/elsewhere"})
        self.assertEqual(replies[1]["result"], {"id": "a"})
        self.assertEqual(replies[2]["result"], {"comments": []})
        self.assertEqual(replies[3]["result"], {"entries": ["live"]})
        self.assertEqual(replies[4]["result"], {"entries": ["any"]})
        self.assertFalse(replies[5]["ok"])


class HeldAnswerTests(FakeEngineCase):
    def test_an_answer_waits_for_its_file_while_others_go_ahead(self):
        gate = os.path.join(self.folder.name, "gate")
        self.write("catalogue.json", {"ops": {"resolve": {"until": gate, "error": "late"},
                                              "list": {"result": {"entries": []}}}})
        process = subprocess.Popen([sys.executable, os.path.join(self.engine, "resolverd.py")],
                                   stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                   env={"ORVANE_ENGINE_OVERLAY": self.overlay, "PATH": "/usr/bin"})
        try:
            for number, op in enumerate(("resolve", "list"), 1):
                process.stdin.write((json.dumps({"op": op, "id": number}) + "\n").encode())
            process.stdin.flush()
            self.assertTrue(json.loads(process.stdout.readline())["ready"])
            self.assertEqual(json.loads(process.stdout.readline())["id"], 2)
            open(gate, "w").close()
            held = json.loads(process.stdout.readline())
            self.assertEqual((held["id"], held["error"]), (1, "late"))
        finally:
            process.stdin.close()
            process.wait(timeout=30)
            process.stdout.close()


class ReleaseTests(FakeEngineCase):
    def test_it_reports_the_overlays_release_once_one_is_installed(self):
        self.write("fake_engine.json", {"version": "2024.01.01", "reportsVersion": True})
        ready, replies = self.converse({"op": "version"})
        self.assertEqual((ready["version"], replies[1]["result"]["version"]),
                         ("2024.01.01", "2024.01.01"))
        self.install("2024.01.02")
        ready, replies = self.converse({"op": "version"})
        self.assertEqual((ready["version"], replies[1]["result"]["version"]),
                         ("2024.01.02", "2024.01.02"))

    def test_a_state_naming_a_missing_release_leaves_its_own(self):
        self.write("fake_engine.json", {"version": "2024.01.01", "reportsVersion": True})
        os.makedirs(self.overlay)
        with open(os.path.join(self.overlay, "state.json"), "w", encoding="utf-8") as handle:
            json.dump({"current": "2024.09.09"}, handle)
        _, replies = self.converse({"op": "version"})
        self.assertEqual(replies[1]["result"]["version"], "2024.01.01")

    def test_the_test_channel_is_planted_once_and_never_over_a_file(self):
        settings = {"testChannel": {"baseURL": "http://127.0.0.1:1", "keyring": "/k.asc"}}
        self.write("fake_engine.json", {"overlaySettings": settings})
        self.converse()
        path = os.path.join(self.overlay, "update-settings.json")
        with open(path, encoding="utf-8") as handle:
            self.assertEqual(json.load(handle), settings)
        self.assertEqual(os.stat(path).st_mode & 0o777, 0o600)
        with open(path, "w", encoding="utf-8") as handle:
            handle.write("{}")
        self.converse()
        with open(path, encoding="utf-8") as handle:
            self.assertEqual(handle.read(), "{}")


if __name__ == "__main__":
    unittest.main()
