"""The real engine server with Debian's yt-dlp against the loopback server:
the operations the application relies on, errors, concurrency and the
framing of its output."""

import io
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest

from engine_support import (ENGINE_SCRIPTS, PYTHON, EngineServer, FixtureServer,
                            engine_environment, media_folder)

PAGE_WITHOUT_VIDEO = "<html><head><title>Nothing</title></head><body><p>No video here.</p></body></html>"


class ResolverdTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp()
        cls.web = FixtureServer(root=media_folder()).start()
        cls.web.add_route("/page.html", body=PAGE_WITHOUT_VIDEO)
        environment = engine_environment(os.path.join(cls.scratch, "overlay"),
                                         os.path.join(cls.scratch, "home"), cls.scratch)
        os.makedirs(environment["HOME"])
        cls.engine = EngineServer(environment)

    @classmethod
    def tearDownClass(cls):
        cls.engine.close()
        cls.web.stop()
        shutil.rmtree(cls.scratch)

    def url(self, path):
        return self.web.url(path)

    def ok(self, op, **keys):
        reply = self.engine.ask(op, **keys)
        self.assertIsInstance(reply.get("ms"), int, reply)
        self.assertTrue(reply["ok"], reply.get("error"))
        return reply["result"]

    def test_ready_line_and_version_name_the_system_yt_dlp(self):
        import yt_dlp.version
        self.assertEqual(self.engine.ready, {"ready": True, "version": yt_dlp.version.__version__})
        self.assertEqual(self.ok("version"), {"version": yt_dlp.version.__version__})

    def test_resolve_a_progressive_mp4_link(self):
        info = self.ok("resolve", url=self.url("/progressive.mp4"))
        self.assertEqual(info["id"], "progressive")
        self.assertIsInstance(info["title"], str)
        self.assertEqual(info["extractor_key"], "Generic")
        urls = [f.get("url") for f in info["formats"]]
        self.assertIn(self.url("/progressive.mp4"), urls)

    def test_resolve_an_hls_master_playlist(self):
        info = self.ok("resolve", url=self.url("/hls/master.m3u8"))
        protocols = {f.get("protocol") for f in info["formats"]}
        self.assertTrue(any(p and p.startswith("m3u8") for p in protocols), protocols)
        manifests = {f.get("manifest_url") for f in info["formats"]}
        self.assertEqual(manifests, {self.url("/hls/master.m3u8")})
        languages = {f.get("language") for f in info["formats"] if f.get("vcodec") == "none"}
        self.assertTrue({"en", "de"} <= languages, languages)

    def test_match_answers_every_link_in_order_without_fetching(self):
        links = [self.url("/progressive.mp4"),
                 "https://www.youtube.com/watch?v=jNQXAC9IVRw",
                 "https://www.youtube.com/playlist?list=PLabcdefghijklmnop",
                 self.url("/page.html")]
        self.web.clear_log()
        matches = self.ok("match", urls=links)["matches"]
        self.assertEqual([m["url"] for m in matches], links)
        # The generic extractor takes every web address, so its rows name no
        # type: only fetching tells a video from an article.
        self.assertEqual(matches[0], {"url": links[0], "extractor": "Generic"})
        self.assertEqual(matches[1], {"url": links[1], "extractor": "Youtube", "type": "video"})
        self.assertEqual(matches[2]["extractor"], "YoutubeTab")
        self.assertIn(matches[2].get("type"), ("playlist", "any"))
        self.assertEqual(matches[3], {"url": links[3], "extractor": "Generic"})
        self.assertEqual(self.web.requests(), [], "match looks at the links only")
        self.assertEqual(self.ok("match", urls=[]), {"matches": []})

    def test_peek_gives_a_row_per_link_with_errors_in_band(self):
        links = [self.url("/progressive.mp4"), self.url("/missing.mp4"),
                 self.url("/page.html"), self.url("/hls/master.m3u8")]
        videos = self.ok("peek", urls=links)["videos"]
        self.assertEqual([v["url"] for v in videos], links)
        self.assertEqual(videos[0]["extractor"], "Generic")
        self.assertEqual(videos[0]["id"], "progressive")
        self.assertEqual(videos[0]["page"], links[0])
        self.assertIs(videos[0]["live"], False)
        self.assertNotIn("error", videos[0])
        self.assertIn("404", videos[1]["error"])
        self.assertNotIn("id", videos[1])
        self.assertIn("Unsupported URL", videos[2]["error"])
        self.assertEqual(videos[3]["id"], "master")

    def test_an_unsupported_link_fails_with_yt_dlps_message(self):
        reply = self.engine.ask("resolve", url=self.url("/page.html"))
        self.assertFalse(reply["ok"])
        self.assertEqual(reply["error"], "ERROR: Unsupported URL: " + self.url("/page.html"))
        self.assertIsInstance(reply["ms"], int)
        self.assertNotIn("result", reply)

    def test_list_of_a_single_video_link_has_that_video_as_its_entry(self):
        listing = self.ok("list", url=self.url("/progressive.mp4"), limit=5)
        self.assertEqual([e["id"] for e in listing["entries"]], ["progressive"])

    def test_bad_requests_are_answered_with_an_error(self):
        cases = [
            ({"op": "resolve"}, '"url" must be a non-empty text'),
            ({"op": "list", "url": "http://127.0.0.1/", "limit": "5"}, '"limit" must be a positive integer'),
            ({"op": "peek", "urls": "http://127.0.0.1/"}, '"urls" must be an array of texts'),
            ({"op": "download", "url": "x"}, "Unknown op: 'download'"),
        ]
        for request, error in cases:
            with self.subTest(request=request):
                op = request.pop("op")
                reply = self.engine.ask(op, **request)
                self.assertEqual((reply["ok"], reply["error"]), (False, error))

    def test_requests_are_answered_concurrently_and_matched_by_id(self):
        self.web.add_fault("/slow.mp4", delay=1.5, redirect=self.url("/progressive.mp4"))
        try:
            slow = self.engine.send("peek", urls=[self.url("/slow.mp4")])
            fast = self.engine.send("version")
            first = self.engine.read_message()
            self.assertEqual(first["id"], fast, "the quick request is not held up")
            self.engine.replies[first["id"]] = first
            late = self.engine.reply(slow)
            self.assertTrue(late["ok"])
            self.assertGreaterEqual(late["ms"], 1400)
        finally:
            self.web.clear_faults()

    def test_a_list_resolves_to_its_first_video_alone(self):
        items = "".join(
            f'<item><title>Episode {n}</title><enclosure url="{self.url(f"/feed/{n}.mp4")}" '
            f'type="video/mp4"/></item>' for n in range(1, 5))
        self.web.add_route("/feed.xml", content_type="application/rss+xml", body=(
            f"<?xml version='1.0'?><rss version='2.0'><channel><title>Feed</title>{items}"
            "</channel></rss>"))
        self.web.add_route("/empty-feed.xml", content_type="application/rss+xml", body=(
            "<?xml version='1.0'?><rss version='2.0'><channel><title>Empty</title>"
            "</channel></rss>"))
        for n in range(1, 5):
            self.web.add_route(f"/feed/{n}.mp4", body="not really a video")
        self.web.clear_log()

        info = self.ok("resolve", url=self.url("/feed.xml"))
        self.assertEqual((info["id"], info["title"]), ("1", "Episode 1"))
        self.assertEqual([f["url"] for f in info["formats"]], [self.url("/feed/1.mp4")])
        self.assertNotIn("entries", info)
        for n in range(2, 5):
            self.assertEqual(self.web.requests(f"/feed/{n}.mp4"), [], "only the first is resolved")

        empty = self.engine.ask("resolve", url=self.url("/empty-feed.xml"))
        self.assertEqual((empty["ok"], empty["error"]),
                         (False, "ERROR: No video found at " + self.url("/empty-feed.xml")))

    def test_lines_that_are_no_request_are_skipped(self):
        self.engine.process.stdin.write(b"\n[1, 2]\nnot json\n{\"op\": \"version\"}\n"
                                        b"{\"op\": \"version\", \"id\": \"7\"}\n")
        self.engine.process.stdin.flush()
        self.assertTrue(self.ok("version"))
        self.assertEqual(self.engine.replies, {})


class WarmStartTest(unittest.TestCase):
    """A fresh server compiles what every resolve needs while it waits for
    its first request, so the first link opened resolves like the next."""

    def test_the_first_resolve_after_the_warm_up_costs_what_later_ones_cost(self):
        scratch = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, scratch)
        web = FixtureServer(root=media_folder()).start()
        self.addCleanup(web.stop)
        engine = EngineServer(engine_environment(os.path.join(scratch, "overlay"), scratch, scratch))
        self.addCleanup(engine.close)
        written = engine.wait_for_standard_error("warmed the extractors in ")
        self.assertNotIn("warming the extractors failed", written)

        def resolve(round_number):
            reply = engine.ask("resolve", url=web.url(f"/progressive.mp4?round={round_number}"))
            self.assertTrue(reply["ok"], reply.get("error"))
            return reply["ms"]

        first = resolve(0)
        later = [resolve(n) for n in range(1, 4)]
        # Cold, the first resolve compiles some two thousand address
        # patterns and takes a second or more, twenty times a later one;
        # the bound leaves room for a loaded machine.
        self.assertLessEqual(first, 3 * max(later) + 250, (first, later))
        self.assertEqual(engine.standard_error().count("warmed the extractors in "), 1)


class ServerLifetimeTest(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.scratch)
        self.environment = engine_environment(os.path.join(self.scratch, "overlay"),
                                              self.scratch, self.scratch)

    def test_every_request_line_with_an_id_is_answered(self):
        deep = "[" * 100000 + "]" * 100000
        cases = [
            (9001, '{"op": "resolve", "id": 9001, "url": %s}' % deep,
             "Bad request: the request is nested too deeply"),
            (9002, '{"id": 9002, "op": "resolve", "url": ',
             "Bad request: the request is not JSON: "),
            (None, deep, None),
            (None, '{"op": "resolve", "url": %s}' % deep, None),
        ]
        engine = EngineServer(self.environment)
        self.addCleanup(engine.close)
        for request_id, line, error in cases:
            engine.process.stdin.write(line.encode() + b"\n")
        engine.process.stdin.flush()
        for request_id, line, error in cases:
            if request_id is None:
                continue
            with self.subTest(request_id=request_id):
                reply = engine.reply(request_id)
                self.assertFalse(reply["ok"])
                self.assertTrue(reply["error"].startswith(error), reply["error"])
                self.assertIsInstance(reply["ms"], int)
        self.assertTrue(engine.ask("version")["ok"], "the server carries on")
        self.assertEqual(engine.replies, {}, "lines without an id get no reply")

    def test_end_of_input_ends_the_server_even_with_requests_in_flight(self):
        with FixtureServer(root=media_folder()) as web:
            web.add_fault("/slow.mp4", delay=30)
            engine = EngineServer(self.environment)
            engine.send("resolve", url=web.url("/slow.mp4"))
            self.assertEqual(engine.close(), 0)

    def test_a_broken_overlay_release_leaves_the_system_yt_dlp_in_charge(self):
        overlay = self.environment["ORVANE_ENGINE_OVERLAY"]
        package = os.path.join(overlay, "versions", "2099.01.01", "yt_dlp")
        os.makedirs(package)
        with open(os.path.join(package, "__init__.py"), "w") as handle:
            handle.write("raise ImportError('half-written release')\n")
        with open(os.path.join(overlay, "state.json"), "w") as handle:
            json.dump({"current": "2099.01.01"}, handle)
        engine = EngineServer(self.environment)
        try:
            import yt_dlp.version
            self.assertEqual(engine.ready["version"], yt_dlp.version.__version__)
        finally:
            engine.close()

    def test_a_release_that_fails_to_load_leaves_none_of_its_modules_behind(self):
        # The release's yt_dlp imports the solver it ships, then fails: the
        # system's yt-dlp takes over, and no module of the release stays
        # imported for it to pick up.
        overlay = self.environment["ORVANE_ENGINE_OVERLAY"]
        release = os.path.join(overlay, "versions", "2099.01.01")
        files = {
            "yt_dlp/__init__.py": "import yt_dlp_ejs.yt\nraise ImportError('half-written release')\n",
            "yt_dlp/version.py": "__version__ = '2099.01.01'\n",
            "yt_dlp_ejs/__init__.py": "",
            "yt_dlp_ejs/yt/__init__.py": "",
        }
        for name, text in files.items():
            os.makedirs(os.path.dirname(os.path.join(release, name)), exist_ok=True)
            with open(os.path.join(release, name), "w") as handle:
                handle.write(text)
        with open(os.path.join(overlay, "state.json"), "w") as handle:
            json.dump({"current": "2099.01.01"}, handle)
        probe = ("import json, sys\n"
                 f"sys.path.insert(0, {ENGINE_SCRIPTS!r})\n"
                 "import resolverd\n"
                 "yt_dlp = resolverd.load_yt_dlp()\n"
                 "print(json.dumps({'yt_dlp': yt_dlp.__file__,\n"
                 "                  'left': sorted(n for n in sys.modules if n.startswith('yt_dlp_ejs')),\n"
                 "                  'path': sys.path}))\n")
        done = subprocess.run([PYTHON, "-I", "-B", "-c", probe], env=self.environment,
                              capture_output=True, timeout=120)
        self.assertEqual(done.returncode, 0, done.stderr.decode())
        loaded = json.loads(done.stdout.decode().splitlines()[-1])
        import yt_dlp
        self.assertEqual(loaded["yt_dlp"], yt_dlp.__file__)
        self.assertEqual(loaded["left"], [])
        self.assertNotIn(release, loaded["path"])

    def test_the_overlay_release_comes_first_and_is_told_of_orvane_jsc(self):
        # A stand-in yt-dlp that has a JavaScript runtime option and records
        # the options it is made with.
        overlay = self.environment["ORVANE_ENGINE_OVERLAY"]
        package = os.path.join(overlay, "versions", "2099.09.09", "yt_dlp")
        os.makedirs(os.path.join(package, "extractor"))
        files = {
            "__init__.py": (
                "import collections, json, os\n"
                "from . import extractor, options, version\n"
                "class YoutubeDL:\n"
                "    def __init__(self, params=None):\n"
                "        kept = {k: v for k, v in (params or {}).items() if k != 'logger'}\n"
                "        with open(os.path.join(os.environ['TMPDIR'], 'params.json'), 'w') as f:\n"
                "            json.dump(kept, f)\n"
                "def parse_options(argv):\n"
                "    name, _, path = argv[argv.index('--js-runtimes') + 1].partition(':')\n"
                "    return collections.namedtuple('Parsed', 'ydl_opts')("
                "{'js_runtimes': {name: {'path': path}}})\n"),
            "version.py": "__version__ = '2099.09.09'\n",
            "options.py": ("import optparse\n"
                           "def create_parser():\n"
                           "    parser = optparse.OptionParser()\n"
                           "    parser.add_option('--js-runtimes')\n"
                           "    return parser\n"),
            "extractor/__init__.py": "def gen_extractor_classes():\n    return []\n",
        }
        for name, text in files.items():
            with open(os.path.join(package, name), "w") as handle:
                handle.write(text)
        with open(os.path.join(overlay, "state.json"), "w") as handle:
            json.dump({"current": "2099.09.09"}, handle)
        runner = os.path.join(self.scratch, "orvane-jsc")
        with open(runner, "w") as handle:
            handle.write("#!/bin/sh\n")
        os.chmod(runner, 0o755)
        self.environment["ORVANE_JS_RUNTIME"] = runner

        engine = EngineServer(self.environment)
        try:
            self.assertEqual(engine.ready["version"], "2099.09.09")
            self.assertEqual(engine.ask("version")["result"], {"version": "2099.09.09"})
        finally:
            engine.close()
        with open(os.path.join(self.scratch, "params.json")) as handle:
            params = json.load(handle)
        self.assertEqual(params["js_runtimes"], {"quickjs": {"path": runner}})
        self.assertTrue(params["noplaylist"])

    def test_an_overlay_state_cannot_point_outside_its_versions(self):
        overlay = self.environment["ORVANE_ENGINE_OVERLAY"]
        os.makedirs(overlay)
        with open(os.path.join(overlay, "state.json"), "w") as handle:
            json.dump({"current": "../../elsewhere"}, handle)
        engine = EngineServer(self.environment)
        try:
            import yt_dlp.version
            self.assertEqual(engine.ready["version"], yt_dlp.version.__version__)
        finally:
            engine.close()


class Unprintable:
    def __repr__(self):
        raise RuntimeError("no text form")


def nested(depth):
    value = []
    for _ in range(depth):
        value = [value]
    return value


def circular():
    value = {"title": "loop"}
    value["self"] = value
    return value


class StandInEngine:
    """Answers "resolve" with the result its test gives for the link."""

    version = "2000.01.01"

    def __init__(self, results):
        self.results = results

    def resolve(self, request):
        return self.results[request["url"]]

    def version_op(self, request):
        return {"version": self.version}

    def warm(self, wait_until_idle):
        pass


class YieldingEngine(StandInEngine):
    """A resolve that holds until its test lets it go, and a warm-up that
    notes whether that resolve had ended when the server let it go on."""

    def __init__(self):
        super().__init__({})
        self.resolving = threading.Event()
        self.release = threading.Event()
        self.resolved = threading.Event()
        self.warm_waiting = threading.Event()
        self.warm_went_on = threading.Event()
        self.resolved_before_warm_went_on = None

    def resolve(self, request):
        self.resolving.set()
        self.release.wait(30)
        self.resolved.set()
        return {"id": request["url"]}

    def warm(self, wait_until_idle):
        if not self.resolving.wait(30):
            return
        self.warm_waiting.set()
        wait_until_idle()
        self.resolved_before_warm_went_on = self.resolved.is_set()
        self.warm_went_on.set()


class ServerRepliesTest(unittest.TestCase):
    """The server loop of resolverd.py, run in this process on a stand-in
    engine whose results JSON has no form for."""

    @classmethod
    def setUpClass(cls):
        sys.path.insert(0, ENGINE_SCRIPTS)
        import resolverd
        cls.resolverd = resolverd

    def serve(self, engine, requests):
        lines = b"".join(json.dumps(request).encode() + b"\n" for request in requests)
        output = io.BytesIO()
        server = self.resolverd.Server(engine, io.BytesIO(lines), output)
        server.run()
        server.pool.shutdown(wait=True)
        replies = [json.loads(line) for line in output.getvalue().splitlines()]
        return {reply["id"]: reply for reply in replies if "id" in reply}

    def test_a_result_that_cannot_be_encoded_is_answered_with_an_error(self):
        results = {
            "tuple-key": {("a", "b"): 1},
            "deep": {"tags": nested(100000)},
            "circular": circular(),
            "unprintable": {"title": Unprintable()},
        }
        requests = [{"op": "resolve", "id": n, "url": url} for n, url in enumerate(results, 1)]
        requests.append({"op": "version", "id": 99})
        replies = self.serve(StandInEngine(results), requests)
        for request in requests[:-1]:
            with self.subTest(url=request["url"]):
                reply = replies.get(request["id"])
                self.assertIsNotNone(reply, "every request is answered")
                self.assertFalse(reply["ok"])
                self.assertTrue(reply["error"].startswith("Cannot encode the result: "), reply)
                self.assertIsInstance(reply["ms"], int)
        self.assertEqual(replies[99]["result"], {"version": StandInEngine.version})

    def test_numbers_the_application_cannot_read_are_sent_as_null(self):
        kept = {"widest": 2 ** 63 - 1, "lowest": -(2 ** 63), "float": 1e300, "flag": True,
                "digits": "9" * 400}
        nulled = {"view_count": int("9" * 400), "just_over": 2 ** 63, "just_under": -(2 ** 63) - 1,
                  "nan": float("nan"), "infinite": float("-inf")}
        result = dict(kept, **nulled, formats=[dict(kept, **nulled)])
        replies = self.serve(StandInEngine({"page": result}),
                             [{"op": "resolve", "id": 1, "url": "page"}])
        expected = dict(kept, **dict.fromkeys(nulled))
        self.assertTrue(replies[1]["ok"], replies[1])
        self.assertEqual(replies[1]["result"], dict(expected, formats=[expected]))

    def test_the_warm_up_waits_while_a_request_is_answered(self):
        # The first link opened often arrives with the ready line: the
        # warm-up must not compete with it for the interpreter.
        engine = YieldingEngine()
        output = io.BytesIO()
        lines = json.dumps({"op": "resolve", "id": 1, "url": "page"}).encode() + b"\n"
        server = self.resolverd.Server(engine, io.BytesIO(lines), output)
        server.run()
        self.assertTrue(engine.warm_waiting.wait(30))
        engine.release.set()
        server.pool.shutdown(wait=True)
        self.assertTrue(engine.warm_went_on.wait(30))
        self.assertTrue(engine.resolved_before_warm_went_on, "the warm-up ran beside the request")
        replies = [json.loads(line) for line in output.getvalue().splitlines()]
        self.assertIn({"id": 1, "ok": True, "result": {"id": "page"}},
                      [{key: reply.get(key) for key in ("id", "ok", "result")} for reply in replies])


if __name__ == "__main__":
    unittest.main()
