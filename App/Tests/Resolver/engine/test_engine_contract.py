"""The fake engine the application's tests run on answers as the real one
does: the same match, peek and resolve requests go to the real engine server
(Debian's yt-dlp, on loopback links) and to the fake with a catalogue that
describes the same links, and the replies are compared field by field."""

import json
import os
import shutil
import tempfile
import unittest

from engine_support import FIXTURES, EngineServer, FixtureServer, engine_environment, media_folder

ARTICLE = "<html><head><title>An article</title></head><body><p>Words, no video.</p></body></html>"

# Links of the video site are only looked at, never fetched, by match.
SITE_VIDEO = "https://www.youtube.com/watch?v=jNQXAC9IVRw"
SITE_EMBED = "https://www.youtube.com/embed/jNQXAC9IVRw"
SITE_PLAYLIST = "https://www.youtube.com/playlist?list=PLabcdefghijklmnop"
SITE_CHANNEL = "https://www.youtube.com/@somechannel"
OTHER_SITE = "https://vimeo.com/12345"

# What the application's tests tell the fake about those links.
MATCH_RULES = {
    "youtube.com/watch": {"extractor": "Youtube", "type": "video"},
    "youtube.com/embed/": {"extractor": "Youtube", "type": "video"},
    "youtube.com/playlist": {"extractor": "YoutubeTab", "type": "any"},
    "youtube.com/@": {"extractor": "YoutubeTab", "type": "any"},
    "vimeo.com/": {"extractor": "Vimeo", "type": "video"},
}


def error_proper(text):
    """An error text without yt-dlp's trailer (the cause and the request to
    report a bug), which the application never reads."""
    for trailer in (" (caused by ", "; please report this issue"):
        text = text.split(trailer, 1)[0]
    return text


def comparable(reply):
    """A reply with its error texts cut to what matters and its timing left
    out (it differs from run to run)."""
    reply = dict(reply)
    reply.pop("id", None)
    reply.pop("ms", None)
    if "error" in reply:
        reply["error"] = error_proper(reply["error"])
    if isinstance(reply.get("result"), dict) and isinstance(reply["result"].get("videos"), list):
        reply["result"] = dict(reply["result"], videos=[
            dict(row, error=error_proper(row["error"])) if "error" in row else row
            for row in reply["result"]["videos"]])
    return reply


class EngineContractTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp()
        cls.web = FixtureServer(root=media_folder()).start()
        cls.web.add_route("/article.html", body=ARTICLE)
        url = cls.web.url
        cls.progressive = url("/progressive.mp4")
        cls.master = url("/hls/master.m3u8")
        cls.missing = url("/missing.mp4")
        cls.article = url("/article.html")

        def direct(link, name, ext, protocol):
            return {"id": name, "title": name, "extractor_key": "Generic", "webpage_url": link,
                    "formats": [{"url": link, "ext": ext, "protocol": protocol}]}

        cls.catalogue = {
            "matchRules": MATCH_RULES,
            "links": {
                cls.progressive: {"result": direct(cls.progressive, "progressive", "mp4", "http")},
                cls.master: {"result": {"id": "master", "title": "master",
                                        "extractor_key": "Generic", "webpage_url": cls.master}},
                cls.missing: {"error": "ERROR: [generic] None: Unable to download webpage: "
                                       "HTTP Error 404: Not Found"},
            },
        }
        cls.real = cls.start_engine("real", None)
        cls.fake = cls.start_engine("fake", cls.fake_engine_folder())

    @classmethod
    def fake_engine_folder(cls):
        folder = os.path.join(cls.scratch, "fake-engine")
        os.makedirs(folder)
        os.symlink(os.path.join(FIXTURES, "fake_engine.py"), os.path.join(folder, "resolverd.py"))
        with open(os.path.join(folder, "catalogue.json"), "w", encoding="utf-8") as handle:
            json.dump(cls.catalogue, handle)
        return os.path.join(folder, "resolverd.py")

    @classmethod
    def start_engine(cls, name, script):
        home = os.path.join(cls.scratch, name)
        os.makedirs(home)
        environment = engine_environment(os.path.join(home, "overlay"), home, home)
        return EngineServer(environment, script=script)

    @classmethod
    def tearDownClass(cls):
        cls.real.close()
        cls.fake.close()
        cls.web.stop()
        shutil.rmtree(cls.scratch)

    def both(self, op, **keys):
        return self.real.ask(op, **keys), self.fake.ask(op, **keys)

    def assert_same_rows(self, real, fake, rows):
        self.assertTrue(real["ok"], real.get("error"))
        self.assertEqual(comparable(real), comparable(fake))
        for real_row, fake_row in zip(real["result"][rows], fake["result"][rows]):
            with self.subTest(url=real_row["url"]):
                self.assertEqual(comparable(real_row), comparable(fake_row))

    def test_match_rows_are_the_real_engines(self):
        links = [self.progressive, self.article, SITE_VIDEO, SITE_EMBED, SITE_PLAYLIST,
                 SITE_CHANNEL, OTHER_SITE, "not a link"]
        real, fake = self.both("match", urls=links)
        self.assert_same_rows(real, fake, "matches")
        rows = {row["url"]: row for row in real["result"]["matches"]}
        # What the application acts on: a page of the generic extractor is
        # no video (it is scanned), and the site's names begin with "Youtube".
        self.assertEqual(rows[self.article], {"url": self.article, "extractor": "Generic"})
        self.assertEqual(rows[SITE_CHANNEL]["extractor"], "YoutubeTab")
        self.assertEqual(rows["not a link"], {"url": "not a link"})

    def test_peek_rows_are_the_real_engines(self):
        links = [self.progressive, self.missing, self.article, self.master]
        real, fake = self.both("peek", urls=links)
        self.assert_same_rows(real, fake, "videos")

    def test_resolve_answers_carry_what_the_fake_is_told(self):
        for link in (self.progressive, self.missing, self.article):
            with self.subTest(link=link):
                real, fake = self.both("resolve", url=link)
                self.assertEqual(real["ok"], fake["ok"], (real, fake))
                if not fake["ok"]:
                    self.assertEqual(error_proper(real["error"]), error_proper(fake["error"]))
                    continue
                self.assert_holds(real["result"], fake["result"], "result")

    def assert_holds(self, real, told, where):
        """Every field the catalogue gives is in the real answer, with the
        same value; lists hold as many items, each holding its counterpart."""
        if isinstance(told, dict):
            self.assertIsInstance(real, dict, where)
            for key, value in told.items():
                self.assertIn(key, real, where)
                self.assert_holds(real[key], value, f"{where}.{key}")
        elif isinstance(told, list):
            self.assertIsInstance(real, list, where)
            self.assertEqual(len(real), len(told), where)
            for index, (real_item, told_item) in enumerate(zip(real, told)):
                self.assert_holds(real_item, told_item, f"{where}[{index}]")
        else:
            self.assertEqual(real, told, where)


if __name__ == "__main__":
    unittest.main()
