"""The loopback server: byte ranges in both forms, routes, faults, the log and
the control API, in-process and as the child program the C++ tests start."""

import http.client
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.error
import urllib.request

FIXTURES = os.environ.get("ORVANE_FIXTURES_DIR") or os.path.dirname(
    os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, FIXTURES)

from fixture_server import ControlError, FixtureServer, LiveWindow  # noqa: E402

CONTENT = bytes(range(256)) * 4  # 1024 bytes, every offset distinguishable


class ServerCase(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp()
        with open(os.path.join(self.root, "media.bin"), "wb") as handle:
            handle.write(CONTENT)
        os.makedirs(os.path.join(self.root, "sub dir"))
        with open(os.path.join(self.root, "sub dir", "a b.vtt"), "w") as handle:
            handle.write("WEBVTT\n")
        with open(os.path.join(os.path.dirname(self.root), "outside-%d.txt" % os.getpid()), "w") as handle:
            handle.write("secret")
        self.server = FixtureServer(root=self.root).start()

    def tearDown(self):
        self.server.stop()
        shutil.rmtree(self.root)
        os.unlink(os.path.join(os.path.dirname(self.root), "outside-%d.txt" % os.getpid()))

    def get(self, target, headers=None, method="GET", body=None):
        """(status, headers, body) of one request on a fresh connection."""
        connection = http.client.HTTPConnection("127.0.0.1", self.server.port, timeout=10)
        try:
            connection.request(method, target, body=body, headers=headers or {})
            response = connection.getresponse()
            return response.status, response, response.read()
        finally:
            connection.close()


class RangeTests(ServerCase):
    def test_range_header_forms(self):
        size = len(CONTENT)
        cases = [
            # header, status, first, last (inclusive)
            ("bytes=0-9", 206, 0, 9),
            ("bytes=1000-", 206, 1000, size - 1),
            ("bytes=-10", 206, size - 10, size - 1),
            ("bytes=-5000", 206, 0, size - 1),
            ("bytes=1020-4000", 206, 1020, size - 1),
            ("bytes=5-2", 200, 0, size - 1),        # invalid: ignored
            ("items=0-1", 200, 0, size - 1),        # other unit: ignored
            ("bytes=0-1,5-6", 200, 0, size - 1),    # several ranges: served whole
        ]
        for header, status, first, last in cases:
            with self.subTest(header=header):
                code, response, body = self.get("/media.bin", {"Range": header})
                self.assertEqual(code, status)
                self.assertEqual(body, CONTENT[first:last + 1])
                self.assertEqual(int(response.getheader("Content-Length")), last - first + 1)
                if status == 206:
                    self.assertEqual(response.getheader("Content-Range"),
                                     "bytes %d-%d/%d" % (first, last, size))
                else:
                    self.assertIsNone(response.getheader("Content-Range"))

    def test_unsatisfiable_ranges_answer_416(self):
        for header in ("bytes=1024-", "bytes=5000-6000", "bytes=-0"):
            with self.subTest(header=header):
                code, response, body = self.get("/media.bin", {"Range": header})
                self.assertEqual(code, 416)
                self.assertEqual(response.getheader("Content-Range"), "bytes */1024")
                self.assertEqual(body, b"")

    def test_query_range_form(self):
        cases = [
            ("/media.bin?id=1&range=0-99", 200, CONTENT[:100]),
            ("/media.bin?range=1000-98303&itag=140", 200, CONTENT[1000:]),
            ("/media.bin?range=10-", 200, CONTENT[10:]),
            ("/media.bin?range=1024-2000", 416, b""),
            ("/media.bin?range=abc", 400, None),
            ("/media.bin?range=9-3", 400, None),
        ]
        for target, status, expected in cases:
            with self.subTest(target=target):
                code, response, body = self.get(target)
                self.assertEqual(code, status)
                if status == 200:
                    self.assertIsNone(response.getheader("Content-Range"))
                if expected is not None:
                    self.assertEqual(body, expected)
        # The query wins over a Range header on the same request.
        code, _, body = self.get("/media.bin?range=0-3", {"Range": "bytes=100-200"})
        self.assertEqual((code, body), (200, CONTENT[:4]))

    def test_head_and_keep_alive(self):
        connection = http.client.HTTPConnection("127.0.0.1", self.server.port, timeout=10)
        try:
            connection.request("HEAD", "/media.bin", headers={"Range": "bytes=0-9"})
            response = connection.getresponse()
            self.assertEqual((response.status, response.read()), (206, b""))
            self.assertEqual(response.getheader("Content-Length"), "10")
            for first in (0, 512):
                connection.request("GET", "/media.bin?range=%d-%d" % (first, first + 9))
                response = connection.getresponse()
                self.assertEqual(response.read(), CONTENT[first:first + 10])
        finally:
            connection.close()
        self.assertEqual([r["method"] for r in self.server.requests()], ["HEAD", "GET", "GET"])

    def test_paths_are_decoded_and_confined_to_the_root(self):
        code, response, body = self.get("/sub%20dir/a%20b.vtt")
        self.assertEqual((code, body), (200, b"WEBVTT\n"))
        self.assertEqual(response.getheader("Content-Type"), "text/vtt")
        name = "outside-%d.txt" % os.getpid()
        for target in ("/../" + name, "/%2e%2e/" + name, "/sub%20dir/../../" + name, "/sub%20dir",
                       "/nothing"):
            with self.subTest(target=target):
                self.assertEqual(self.get(target)[0], 404)


class RouteTests(ServerCase):
    def test_routes_serve_bodies_and_win_over_files(self):
        self.server.add_route("/media.bin", body="from memory")
        self.server.add_route("/api/player", json={"ok": True})
        self.server.add_route("/blob", body_base64="AAH/", content_type="image/jpeg",
                              headers={"Cache-Control": "no-store"})
        self.server.add_route("/gone", status=410, body="gone")
        self.assertEqual(self.get("/media.bin")[2], b"from memory")
        code, response, body = self.get("/api/player?x=1")
        self.assertEqual((code, json.loads(body)), (200, {"ok": True}))
        self.assertEqual(response.getheader("Content-Type"), "application/json")
        code, response, body = self.get("/blob", {"Range": "bytes=1-"})
        self.assertEqual((code, body), (206, b"\x01\xff"))
        self.assertEqual(response.getheader("Cache-Control"), "no-store")
        code, _, body = self.get("/gone")
        self.assertEqual((code, body), (410, b"gone"))

    def test_the_most_specific_query_match_wins(self):
        self.server.add_route("/timedtext", body="any")
        self.server.add_route("/timedtext", query={"lang": "en"}, body="en")
        self.server.add_route("/timedtext", query={"lang": "en", "tlang": "de"}, body="en>de")
        self.server.add_route("/timedtext", query={"lang": "en"}, body="en, newer")
        cases = [("/timedtext", b"any"), ("/timedtext?lang=fr", b"any"),
                 ("/timedtext?lang=en&fmt=json3", b"en, newer"),
                 ("/timedtext?fmt=vtt&tlang=de&lang=en", b"en>de")]
        for target, expected in cases:
            with self.subTest(target=target):
                self.assertEqual(self.get(target)[2], expected)
        self.server.clear_routes()
        self.assertEqual(self.get("/timedtext")[0], 404)


def playlist_lines(body):
    return body.decode("utf-8").splitlines()


class LiveWindowTests(ServerCase):
    SEGMENTS = ["/s/a.ts", "/s/b.ts", "/s/c.ts"]

    def test_the_window_slides_with_the_clock(self):
        window = LiveWindow({"segments": self.SEGMENTS, "segment_seconds": 2, "window": 2},
                            started=100.0)
        cases = [  # (seconds since the start, sequence, discontinuity sequence, entries)
            (0.0, 0, 0, ["/s/a.ts", "/s/b.ts"]),
            (3.9, 1, 0, ["/s/b.ts", "/s/c.ts"]),
            (4.0, 2, 0, ["/s/c.ts", "#EXT-X-DISCONTINUITY", "/s/a.ts"]),
            (6.5, 3, 1, ["/s/a.ts", "/s/b.ts"]),
        ]
        for elapsed, sequence, discontinuity, entries in cases:
            with self.subTest(elapsed=elapsed):
                lines = playlist_lines(window.playlist(100.0 + elapsed))
                self.assertEqual(lines[0], "#EXTM3U")
                self.assertIn("#EXT-X-MEDIA-SEQUENCE:%d" % sequence, lines)
                self.assertIn("#EXT-X-DISCONTINUITY-SEQUENCE:%d" % discontinuity, lines)
                self.assertNotIn("#EXT-X-ENDLIST", lines)
                self.assertEqual([l for l in lines if not l.startswith("#EXTINF")
                                  and (not l.startswith("#") or l == "#EXT-X-DISCONTINUITY")],
                                 entries)

    def test_a_live_route_serves_the_current_window(self):
        self.server.add_route("/live.m3u8", live={"segments": self.SEGMENTS,
                                                  "segment_seconds": 0.5, "window": 2})
        code, response, body = self.get("/live.m3u8")
        self.assertEqual(code, 200)
        self.assertEqual(response.getheader("Content-Type"), "application/vnd.apple.mpegurl")
        first = int(next(l for l in playlist_lines(body)
                         if l.startswith("#EXT-X-MEDIA-SEQUENCE:")).split(":")[1])
        time.sleep(1.2)
        later = int(next(l for l in playlist_lines(self.get("/live.m3u8")[2])
                         if l.startswith("#EXT-X-MEDIA-SEQUENCE:")).split(":")[1])
        self.assertGreater(later, first)

    def test_bad_live_specs_are_rejected(self):
        for spec in ({"segments": []}, {"segments": ["/a.ts\n#EXT-X-ENDLIST"]},
                     {"segments": ["/a.ts"], "window": 0},
                     {"segments": ["/a.ts"], "segment_seconds": 0},
                     {"segments": ["/a.ts"], "extra": 1}):
            with self.subTest(spec=spec), self.assertRaises(ControlError):
                self.server.add_route("/live.m3u8", live=spec)
        with self.assertRaises(ControlError):
            self.server.add_route("/live.m3u8", body="x", live={"segments": ["/a.ts"]})


class FaultTests(ServerCase):
    def test_count_limited_status_then_success(self):
        fault = self.server.add_fault("/media.bin", status=503, count=2, headers={"Retry-After": "0"})
        results = [self.get("/media.bin")[0] for _ in range(3)]
        self.assertEqual(results, [503, 503, 200])
        self.assertEqual([r["fault"] for r in self.server.requests()], [fault, fault, None])

    def test_prefix_and_newest_fault_wins(self):
        self.server.add_fault("/", prefix=True, status=500)
        self.server.add_fault("/media.bin", status=404, count=1)
        self.assertEqual(self.get("/media.bin")[0], 404)
        self.assertEqual(self.get("/media.bin")[0], 500)
        self.assertEqual(self.get("/sub%20dir/a%20b.vtt")[0], 500)
        self.server.clear_faults()
        self.assertEqual(self.get("/media.bin")[0], 200)

    def test_a_user_agent_fault_spares_the_other_clients(self):
        fault = self.server.add_fault("/media.bin", status=503, count=1, user_agent="Lavf")
        self.assertEqual(self.get("/media.bin", headers={"User-Agent": "Orvane"})[0], 200)
        self.assertEqual(self.get("/media.bin")[0], 200)
        self.assertEqual(self.get("/media.bin", headers={"User-Agent": "Lavf/59.27.100"})[0], 503)
        self.assertEqual(self.get("/media.bin", headers={"User-Agent": "Lavf/59.27.100"})[0], 200)
        self.assertEqual([r["fault"] for r in self.server.requests()], [None, None, fault, None])

    def test_a_range_fault_spares_the_start_of_the_file(self):
        fault = self.server.add_fault("/media.bin", status=503, count=1, range_from=1)
        # Not a range the fault can read: the server's own answer.
        for query, code in (("", 200), ("?range=0-9", 200), ("?range=x-9", 400)):
            self.assertEqual(self.get("/media.bin" + query)[0], code, query)
        self.assertEqual(self.get("/media.bin?itag=1&range=10-19")[0], 503)
        self.assertEqual(self.get("/media.bin?range=10-19")[0], 200)
        self.assertEqual([r["fault"] for r in self.server.requests()],
                         [None, None, None, fault, None])

    def test_low_status_keeps_the_content(self):
        # A server that answers 206 to the site's ranged query.
        self.server.add_fault("/media.bin", status=206)
        code, _, body = self.get("/media.bin?range=0-9")
        self.assertEqual((code, body), (206, CONTENT[:10]))

    def test_delay(self):
        self.server.add_fault("/media.bin", delay=0.3)
        started = time.monotonic()
        self.assertEqual(self.get("/media.bin")[0], 200)
        self.assertGreaterEqual(time.monotonic() - started, 0.3)

    def test_redirect_to_any_scheme(self):
        self.server.add_fault("/media.bin", redirect="file:///etc/passwd")
        self.server.add_fault("/moved", redirect="/media.bin", status=301)
        code, response, _ = self.get("/media.bin")
        self.assertEqual((code, response.getheader("Location")), (302, "file:///etc/passwd"))
        code, response, _ = self.get("/moved")
        self.assertEqual((code, response.getheader("Location")), (301, "/media.bin"))

    def test_short_body_breaks_the_transfer(self):
        self.server.add_fault("/media.bin", short_body=100)
        connection = http.client.HTTPConnection("127.0.0.1", self.server.port, timeout=10)
        connection.request("GET", "/media.bin")
        response = connection.getresponse()
        self.assertEqual(response.getheader("Content-Length"), "1024")
        with self.assertRaises(http.client.IncompleteRead) as caught:
            response.read()
        self.assertEqual(caught.exception.partial, CONTENT[:100])
        connection.close()
        self.assertEqual(self.server.requests()[0]["bytes"], 100)

    def test_truncate_is_a_complete_short_answer(self):
        self.server.add_fault("/media.bin", truncate=99)
        code, response, body = self.get("/media.bin?range=0-999")
        self.assertEqual((code, body), (200, CONTENT[:99]))
        self.assertEqual(response.getheader("Content-Length"), "99")

    def test_no_length_ends_the_body_by_closing(self):
        self.server.add_fault("/media.bin", no_length=True)
        code, response, body = self.get("/media.bin")
        self.assertEqual((code, body), (200, CONTENT))
        self.assertIsNone(response.getheader("Content-Length"))
        self.assertEqual(response.getheader("Connection"), "close")

    def test_drop_closes_without_an_answer(self):
        self.server.add_fault("/media.bin", drop=True, count=1)
        with self.assertRaises((http.client.RemoteDisconnected, ConnectionError)):
            self.get("/media.bin")
        self.assertEqual(self.get("/media.bin")[0], 200)
        self.assertEqual(self.server.requests()[0]["status"], 0)

    def test_throttle_and_client_abort_are_logged(self):
        self.server.add_fault("/media.bin", bytes_per_second=2000)
        started = time.monotonic()
        self.assertEqual(self.get("/media.bin?range=0-399")[2], CONTENT[:400])
        self.assertGreaterEqual(time.monotonic() - started, 0.15)

        self.server.clear_log()
        connection = http.client.HTTPConnection("127.0.0.1", self.server.port, timeout=10)
        connection.request("GET", "/media.bin")
        response = connection.getresponse()
        response.read(100)
        connection.sock.close()
        connection.close()
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline and self.server.requests()[0]["finished"] is None:
            time.sleep(0.05)
        record = self.server.requests()[0]
        self.assertTrue(record["aborted"])
        self.assertLess(record["bytes"], len(CONTENT))

    def test_a_held_answer_waits_for_its_release(self):
        fault = self.server.add_fault("/media.bin", hold_after=100)
        connection = http.client.HTTPConnection("127.0.0.1", self.server.port, timeout=10)
        connection.request("GET", "/media.bin")
        response = connection.getresponse()
        self.assertEqual(response.getheader("Content-Length"), "1024")
        self.assertEqual(response.read(100), CONTENT[:100])
        # Held: still in flight, and nothing past the held bytes is sent.
        time.sleep(0.3)
        record = self.server.requests()[0]
        self.assertEqual((record["bytes"], record["finished"]), (100, None))
        self.assertEqual(self.server.stats()["in_flight"], 1)
        self.server.release_fault(fault)
        self.assertEqual(response.read(), CONTENT[100:])
        connection.close()
        self.assertIsNotNone(self.server.requests()[0]["finished"])
        # Released for good: a later answer is not held.
        self.assertEqual(self.get("/media.bin")[2], CONTENT)
        with self.assertRaises(ControlError):
            self.server.release_fault(fault + 1)

    def test_bad_fault_specs_are_rejected(self):
        from fixture_server import ControlError
        for spec in ({"stauts": 500}, {"status": "500"}, {"count": -1}, {"status": 42},
                     {"headers": {"X": "a\r\nb"}}):
            with self.subTest(spec=spec), self.assertRaises(ControlError):
                self.server.add_fault("/x", **spec)
        with self.assertRaises(ControlError):
            self.server.add_fault("relative", status=500)


class LogTests(ServerCase):
    def test_record_fields(self):
        self.get("/media.bin?v=abc&range=0-9&v=xyz", {"Range": "bytes=0-1", "X-Test": "1"})
        self.get("/upload", method="POST", body=b'{"a": 1}', headers={"Content-Type": "application/json"})
        first, second = self.server.requests()
        self.assertEqual(first["method"], "GET")
        self.assertEqual(first["path"], "/media.bin")
        self.assertEqual(first["query"], "v=abc&range=0-9&v=xyz")
        self.assertEqual(first["params"], {"v": "xyz", "range": "0-9"})
        self.assertEqual(first["range"], "bytes=0-1")
        self.assertEqual(first["headers"]["x-test"], "1")
        self.assertEqual((first["status"], first["bytes"], first["aborted"]), (200, 10, False))
        self.assertLessEqual(first["started"], first["finished"])
        self.assertEqual((second["method"], second["body"], second["status"]), ("POST", '{"a": 1}', 404))
        self.assertLess(first["seq"], second["seq"])
        self.server.clear_log()
        self.assertEqual(self.server.requests(), [])

    def test_chunked_request_body_is_read(self):
        connection = http.client.HTTPConnection("127.0.0.1", self.server.port, timeout=10)
        try:
            connection.request("POST", "/sync", body=iter([b"part one, ", b"part two"]),
                               headers={"Transfer-Encoding": "chunked"}, encode_chunked=True)
            connection.getresponse().read()
            # The connection stays usable: the body was consumed in full.
            connection.request("GET", "/media.bin?range=0-1")
            self.assertEqual(connection.getresponse().read(), CONTENT[:2])
        finally:
            connection.close()
        self.assertEqual(self.server.requests()[0]["body"], "part one, part two")

    def test_concurrency_is_measured(self):
        self.server.add_fault("/media.bin", delay=0.3)
        threads = [threading.Thread(target=self.get, args=("/media.bin",)) for _ in range(5)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        self.assertEqual(self.server.stats(), {"in_flight": 0, "max_in_flight": 5, "requests": 5})

    def test_many_simultaneous_connections(self):
        # Caption playlists are fetched all at once, hundreds of segments.
        self.server.add_route("/seg.vtt", body="WEBVTT\n")
        results = []
        lock = threading.Lock()

        def fetch():
            status = self.get("/seg.vtt")[0]
            with lock:
                results.append(status)
        threads = [threading.Thread(target=fetch) for _ in range(300)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        self.assertEqual(results, [200] * 300)


class ChildProgramTests(unittest.TestCase):
    """The script as C++ tests run it: PORT line, HTTP control, exit on stdin EOF."""

    @staticmethod
    def reap(process):
        process.kill()
        process.wait()
        for stream in (process.stdin, process.stdout):
            if stream:
                stream.close()

    def control(self, port, command, spec=None):
        request = urllib.request.Request(
            "http://127.0.0.1:%d/__control/%s" % (port, command),
            data=None if spec is None else json.dumps(spec).encode(),
            method="GET" if spec is None else "POST")
        try:
            with urllib.request.urlopen(request, timeout=10) as response:
                return response.status, json.loads(response.read())
        except urllib.error.HTTPError as error:
            return error.code, json.loads(error.read())

    def test_control_api_over_http(self):
        root = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, root)
        with open(os.path.join(root, "f.txt"), "w") as handle:
            handle.write("hello")
        process = subprocess.Popen(
            ["/usr/bin/python3", os.path.join(FIXTURES, "fixture_server.py"), "--root", root,
             "--watch-stdin"], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.addCleanup(self.reap, process)
        line = process.stdout.readline().decode()
        self.assertRegex(line, r"^PORT [0-9]+\n$")
        port = int(line.split()[1])

        self.assertEqual(self.control(port, "ping"), (200, {"ok": True}))
        status, answer = self.control(port, "fault", {"path": "/f.txt", "status": 500, "count": 1})
        self.assertEqual(status, 200)
        self.assertIsInstance(answer["id"], int)
        self.assertEqual(self.control(port, "route", {"path": "/r", "json": [1, 2]}), (200, {"ok": True}))
        with self.assertRaises(urllib.error.HTTPError):
            urllib.request.urlopen("http://127.0.0.1:%d/f.txt" % port, timeout=10)
        with urllib.request.urlopen("http://127.0.0.1:%d/f.txt" % port, timeout=10) as response:
            self.assertEqual(response.read(), b"hello")
        with urllib.request.urlopen("http://127.0.0.1:%d/r" % port, timeout=10) as response:
            self.assertEqual(json.loads(response.read()), [1, 2])

        status, log = self.control(port, "log")
        self.assertEqual([(r["path"], r["status"]) for r in log["requests"]],
                         [("/f.txt", 500), ("/f.txt", 200), ("/r", 200)])  # control calls unlogged
        self.assertEqual(self.control(port, "fault", {"path": "/x", "bogus": 1})[0], 400)
        self.assertEqual(self.control(port, "route", {"path": "/x", "body": "a", "json": 1})[0], 400)
        self.assertEqual(self.control(port, "nonsense", {})[0], 404)
        self.assertEqual(self.control(port, "reset", {}), (200, {"ok": True}))
        self.assertEqual(self.control(port, "log"), (200, {"requests": []}))

        process.stdin.close()
        self.assertEqual(process.wait(timeout=10), 0)
        self.assertEqual(process.stdout.read(), b"")  # nothing after the PORT line

    def test_shutdown_command(self):
        process = subprocess.Popen(["/usr/bin/python3", os.path.join(FIXTURES, "fixture_server.py")],
                                   stdin=subprocess.DEVNULL, stdout=subprocess.PIPE)
        self.addCleanup(self.reap, process)
        port = int(process.stdout.readline().split()[1])
        self.assertEqual(self.control(port, "shutdown", {}), (200, {"ok": True}))
        self.assertEqual(process.wait(timeout=10), 0)


if __name__ == "__main__":
    unittest.main()
