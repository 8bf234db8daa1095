"""The engine's extractor index with Debian's yt-dlp: what it learns of the
address patterns never turns away a link an extractor takes, the extractors
it lets skip a page's embed search find nothing there (at all, or on a page
lacking what their embed patterns need), and the stored file is used only
when it is sound and of these very extractors.

The index changes yt-dlp's extractor classes in this process; the tests
that need them as yt-dlp made them run before it is applied."""

import json
import os
import re
import shutil
import sys
import tempfile
import unittest

from engine_support import ENGINE_SCRIPTS, EngineServer, FixtureServer, engine_environment, media_folder

sys.path.insert(0, ENGINE_SCRIPTS)
import resolverd  # noqa: E402

import yt_dlp  # noqa: E402

# Links of kinds the application is handed beside the extractors' own test
# links: pages of no known site, upper case, no scheme, beyond ASCII, search.
ODD_LINKS = [
    "http://127.0.0.1:18777/hour.html",
    "https://example.com/video.mp4",
    "HTTPS://WWW.YOUTUBE.COM/WATCH?V=dQw4w9WgXcQ",
    "https://www.YouTube.com/watch?v=dQw4w9WgXcQ&list=PL590L5WQmH8fJ54F369BLDSqIwcs-TCfs",
    "youtube.com/watch?v=dQw4w9WgXcQ",
    "dQw4w9WgXcQ",
    "https://vimeo.com/76979871",
    "https://例え.jp/動画/1",
    "ytsearch5:cats",
    "",
]
# Every so many of the extractors' own test links is routed both ways
# (routing one link without the index asks every pattern; all 5,000 would
# take most of a minute).
ROUTE_SAMPLE_STEP = 7


def sample_text(pattern):
    """A text made from the pattern's parse tree that it may match (each
    part at its fewest repeats, a branch's first way), or None where the
    tree has a part this does not make; the caller checks the match."""
    parser, constants = resolverd._regex_parser()
    c = constants
    groups = {}

    def one_of(items):
        allowed, negated = [], False
        for op, argument in items:
            if op is c.NEGATE:
                negated = True
            elif op is c.LITERAL:
                allowed.append(chr(argument))
            elif op is c.RANGE:
                allowed.append(chr(argument[0]))
            elif op is c.CATEGORY:
                allowed.append({c.CATEGORY_DIGIT: "0", c.CATEGORY_SPACE: " ",
                                c.CATEGORY_WORD: "a"}.get(argument, "~"))
        if negated:
            return next(char for char in "qZ9_~" if char not in allowed)
        return allowed[0] if allowed else None

    def build(sequence):
        out = []
        for op, argument in sequence:
            if op is c.LITERAL:
                out.append(chr(argument))
            elif op is c.NOT_LITERAL:
                out.append("q" if chr(argument) != "q" else "z")
            elif op is c.ANY:
                out.append("q")
            elif op is c.IN:
                char = one_of(argument)
                if char is None:
                    return None
                out.append(char)
            elif op is c.SUBPATTERN:
                text = build(argument[-1])
                if text is None:
                    return None
                if argument[0] is not None:
                    groups[argument[0]] = text
                out.append(text)
            elif op in (c.MAX_REPEAT, c.MIN_REPEAT):
                text = build(argument[2])
                if text is None:
                    return None
                out.append(text * argument[0])
            elif op is c.BRANCH:
                text = build(argument[1][0])
                if text is None:
                    return None
                out.append(text)
            elif op is c.GROUPREF:
                out.append(groups.get(argument, ""))
            elif op is c.GROUPREF_EXISTS:
                text = build(argument[1] if argument[0] in groups else argument[2] or [])
                if text is None:
                    return None
                out.append(text)
            elif op in (c.AT, c.ASSERT, c.ASSERT_NOT):
                continue
            else:
                return None
        return "".join(out)

    try:
        return build(parser.parse(pattern, 0))
    except Exception:  # noqa: BLE001 - a tree this cannot read makes no sample
        return None


def first_extractor(extractors, url):
    for extractor in extractors:
        if extractor.suitable(url):
            return extractor.ie_key()
    return None


class PatternNeedsTest(unittest.TestCase):
    # (pattern, texts it matches, texts lacking what it needs)
    CASES = [
        (r"https?://(?:www\.)?example\.com/watch/(?P<id>\d+)",
         ["https://www.example.com/watch/12", "http://example.com/watch/3"],
         ["https://example.org/watch/12", "https://www.example.com/listen/12"]),
        (r"(?i)https?://EXAMPLE\.com/v/\d+", ["https://example.COM/v/1", "HTTP://Example.com/V/2"],
         ["https://example.net/v/1"]),
        (r"""(?x)
             https?://            # either scheme
             (?:foo\.tv|bar\.tv)  # two hosts
             /(?P<id>\w+)""",
         ["https://foo.tv/a", "http://bar.tv/b"], ["https://baz.tv/c"]),
        (r"https?://(?:m\.)?site\.org/(?:embed/)?(?P<id>\d+)",
         ["https://site.org/5", "https://m.site.org/embed/5"],
         ["https://site.com/5"]),
        (r"https?://(?:[a-z]+\.)+host\.net/(?:video|clip)s?/\d+", ["https://a.b.host.net/clips/1"],
         ["https://host.org/video/1"]),
        (r"(?!https?://bad\.)https?://(?P<host>[^/]+)/video/(?P<id>\d+)",
         ["https://good.example/video/1"],
         ["https://good.example/audio/1"]),
        (r"(?:https?://site\.com/)?(?P<id>[a-z]{11})(?(1)/.*)?$",
         ["abcdefghijk", "https://site.com/abcdefghijk/x"], []),
        (r"(?:peertube:(?P<host>[^:]+):|https?://(?:tube\.one|video\.two)/w/)(?P<id>\w+)",
         ["peertube:x.org:abc", "https://tube.one/w/abc", "https://video.two/w/abc"],
         ["https://tube.three/w/abc"]),
        (r"https?://(?:www\.)?(?:a|bb)\.tv/(?P<id>\d+)", ["https://a.tv/1", "https://www.bb.tv/2"], []),
        (r"https?://tv\.ö\.de/x/\d+", ["https://tv.ö.de/x/1"], []),
    ]

    def test_a_pattern_matches_no_text_that_lacks_its_needs(self):
        for pattern, matching, lacking in self.CASES:
            with self.subTest(pattern=pattern):
                needs = resolverd.pattern_needs(pattern)
                telling = resolverd.telling_needs(needs)
                for text in matching:
                    self.assertTrue(re.match(pattern, text), text)
                    self.assertFalse(resolverd.link_lacks(needs, text), (text, needs))
                    self.assertFalse(resolverd.link_lacks(telling, text), (text, telling))
                for text in lacking:
                    self.assertFalse(re.match(pattern, text), text)
                    self.assertTrue(resolverd.link_lacks(telling, text), (text, telling))


class PageNeedsTest(unittest.TestCase):
    PATTERN = r'(?i)<iframe[^>]+src="(?P<url>https?://(?:www\.)?kick\.example/embed/\w+)"'

    def test_a_case_blind_pattern_is_asked_of_every_page_it_matches(self):
        page_needs = resolverd.embed_pattern_needs([self.PATTERN])
        self.assertTrue(page_needs)
        matched = [
            '<iframe src="https://kick.example/embed/a">',
            '<IFRAME SRC="HTTPS://WWW.KICK.EXAMPLE/EMBED/A">',
            '<iframe src="https://\u212aick.example/embed/a">',
            '<iframe \u017frc="https://kick.example/embed/a">',
            '<\u0130frame src="https://kick.example/embed/a">',
            '<\u0131frame src="https://kick.example/embed/a">',
        ]
        for page in matched:
            with self.subTest(page=page):
                self.assertTrue(re.search(self.PATTERN, page))
                self.assertFalse(resolverd.page_lacks(page_needs, page))
        for page in ['<iframe src="https://kick.example/watch/a">', '<video src="/kick.mp4">']:
            with self.subTest(page=page):
                self.assertTrue(resolverd.page_lacks(page_needs, page))


class RealExtractorsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.extractors = list(yt_dlp.extractor.gen_extractor_classes())
        cls.index = resolverd.build_extractor_index(cls.extractors)
        cls.own_links = {}
        for extractor in cls.extractors:
            real = extractor.real_class if resolverd.is_lazy(extractor) else extractor
            cases = real.get_testcases(include_onlymatching=True)
            cls.own_links[extractor] = [case["url"] for case in cases
                                        if isinstance(case.get("url"), str)]
        # What yt-dlp answers by itself, before the index changes anything.
        every_link = [link for links in cls.own_links.values() for link in links]
        cls.routed = every_link[::ROUTE_SAMPLE_STEP] + ODD_LINKS
        cls.before = {link: first_extractor(cls.extractors, link) for link in cls.routed}
        cls.takes_own = {extractor: [link for link in links if extractor.suitable(link)]
                         for extractor, links in cls.own_links.items()}
        resolverd.apply_extractor_index(cls.extractors, cls.index)

    def test_the_index_covers_every_extractor_and_most_patterns(self):
        self.assertEqual(set(self.index), {extractor.ie_key() for extractor in self.extractors})
        with_needs = sum(1 for facts in self.index.values() if facts["needs"])
        self.assertGreater(with_needs, 0.9 * len(self.index))
        without_embeds = sum(1 for facts in self.index.values() if not facts["embeds"])
        self.assertGreater(without_embeds, 0.5 * len(self.index))
        with_embeds = sum(1 for facts in self.index.values() if facts["embeds"])
        by_page = sum(1 for facts in self.index.values() if facts["page_needs"])
        self.assertGreater(by_page, 0.4 * with_embeds)

    def test_every_extractor_still_takes_its_own_test_links(self):
        turned_away = [(extractor.ie_key(), link) for extractor, links in self.takes_own.items()
                       for link in links if not extractor.suitable(link)]
        self.assertEqual(turned_away, [])

    def test_links_go_to_the_extractor_yt_dlp_picks_by_itself(self):
        self.assertGreater(len(self.routed), 700)
        changed = {link: (before, first_extractor(self.extractors, link))
                   for link, before in self.before.items()
                   if first_extractor(self.extractors, link) != before}
        self.assertEqual(changed, {})

    def test_a_page_is_searched_by_each_extractor_that_has_embeds(self):
        # Each lazily loaded extractor either says at once that it finds
        # nothing, or hands the page on to its own module, even where it
        # inherits from one that finds nothing: every one with embeds on a
        # page holding what their patterns need, and only those whose
        # patterns need nothing on a page holding nothing.
        lazy = [extractor for extractor in self.extractors if resolverd.is_lazy(extractor)]
        self.assertTrue(lazy, "Debian's yt-dlp loads its extractors lazily")
        reals = {extractor: extractor.real_class for extractor in lazy}
        every_need = " ".join(clause[0] for facts in self.index.values()
                              for needs in facts["page_needs"] or [] for clause in needs)

        def handed_on(cls, ydl, url, webpage):
            yield cls

        for real in set(reals.values()):
            real.extract_from_webpage = classmethod(handed_on)
        try:
            answers = {(extractor, page): list(extractor.extract_from_webpage(
                           None, "https://a.example/", page))
                       for extractor in lazy for page in ("", every_need)}
        finally:
            for real in set(reals.values()):
                del real.extract_from_webpage

        def expected(extractor, page):
            facts = self.index[extractor.ie_key()]
            searched = facts["embeds"] and (page or not facts["page_needs"])
            return [reals[extractor]] if searched else []
        wrong = [(extractor.ie_key(), page[:20]) for (extractor, page), answer in answers.items()
                 if answer != expected(extractor, page)]
        self.assertEqual(wrong, [])

    def test_no_page_an_embed_pattern_matches_lacks_what_it_needs(self):
        # Texts made to match each pattern of the extractors that are asked
        # by their patterns' needs, also in upper case and with the letters
        # beyond ASCII that a case-blind pattern takes for ASCII ones.
        folds = str.maketrans({"k": "\u212a", "s": "\u017f", "i": "\u0131"})
        checked, turned_away = 0, []
        patterns = 0
        for extractor in self.extractors:
            page_needs = self.index[extractor.ie_key()]["page_needs"]
            if not page_needs:
                continue
            real = extractor.real_class if resolverd.is_lazy(extractor) else extractor
            for pattern in real._EMBED_REGEX:
                patterns += 1
                sample = sample_text(pattern)
                if sample is None:
                    continue
                for text in {sample, sample.upper(), sample.translate(folds)}:
                    page = f"<html><body><p>before</p>{text}<p>after</p></body></html>"
                    if not re.search(pattern, page):
                        continue
                    checked += 1
                    if resolverd.page_lacks(page_needs, page):
                        turned_away.append((extractor.ie_key(), text))
        self.assertEqual(turned_away, [])
        self.assertGreater(checked, 0.7 * patterns, "most patterns are tried with a match")

    def test_an_extractor_said_to_have_no_embeds_finds_none_on_a_busy_page(self):
        page = ('<html><body><iframe src="https://www.youtube.com/embed/dQw4w9WgXcQ"></iframe>'
                '<iframe src="https://player.vimeo.com/video/76979871"></iframe>'
                '<video src="/clip.mp4"></video><embed src="https://example.com/p.swf">'
                '<script src="https://cdn.jwplayer.com/players/abcdefgh-ijklmnop.js"></script>'
                '</body></html>')
        ydl = yt_dlp.YoutubeDL({"quiet": True})
        found = {extractor.ie_key(): list(extractor.real_class.extract_from_webpage(
                     ydl, "https://a.example/", page))
                 for extractor in self.extractors
                 if resolverd.is_lazy(extractor) and not self.index[extractor.ie_key()]["embeds"]}
        self.assertEqual({key: entries for key, entries in found.items() if entries}, {})


class StoredIndexTest(unittest.TestCase):
    """The file kept in the overlay folder between starts."""

    def setUp(self):
        self.folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.folder)
        self.path = os.path.join(self.folder, resolverd.INDEX_FILE)
        self.identity = {"python": "3", "yt_dlp": "2023.03.04", "location": "/x", "extractors": "ab"}
        self.index = {"Vimeo": {"needs": [["vimeo"]], "embeds": True, "page_needs": None},
                      "Dailymotion": {"needs": [["dailymotion"]], "embeds": True,
                                      "page_needs": [[["<iframe"], ["dailymotion."]]]},
                      "Generic": {"needs": None, "embeds": False, "page_needs": None}}

    def write(self, data):
        with open(self.path, "wb") as handle:
            handle.write(data if isinstance(data, bytes) else json.dumps(data).encode())

    def test_what_is_written_is_read_back_for_the_same_extractors_only(self):
        resolverd.write_extractor_index(self.path, self.identity, self.index)
        self.assertEqual(resolverd.read_extractor_index(self.path, self.identity), self.index)
        other = dict(self.identity, yt_dlp="2024.01.01")
        self.assertIsNone(resolverd.read_extractor_index(self.path, other))
        self.assertEqual([name for name in os.listdir(self.folder)], [resolverd.INDEX_FILE],
                         "no temporary file is left")

    def test_a_file_that_is_no_sound_index_is_no_index(self):
        good = {"format": resolverd.INDEX_FORMAT, "identity": self.identity, "extractors": self.index}
        cases = {
            "not JSON": b"{\"format\": 1, ",
            "not an object": [1, 2],
            "another format": dict(good, format=resolverd.INDEX_FORMAT + 1),
            "no extractors": dict(good, extractors=None),
            "needs not lists of texts":
                dict(good, extractors={"Vimeo": {"needs": "vimeo", "embeds": True}}),
            "an empty clause": dict(good, extractors={"Vimeo": {"needs": [[]], "embeds": True}}),
            "embeds not a flag": dict(good, extractors={"Vimeo": {"needs": None, "embeds": "no"}}),
            "no page needs": dict(good, extractors={"Vimeo": {"needs": None, "embeds": True}}),
            "page needs of no pattern": dict(good, extractors={
                "Vimeo": {"needs": None, "embeds": True, "page_needs": []}}),
            "a pattern needing nothing": dict(good, extractors={
                "Vimeo": {"needs": None, "embeds": True, "page_needs": [[["<iframe"]], None]}}),
            "page needs not lists of texts": dict(good, extractors={
                "Vimeo": {"needs": None, "embeds": True, "page_needs": [["<iframe"]]}}),
            "nested past any reader": b"[" * 100000 + b"]" * 100000,
            "too large": b" " * (resolverd.MAX_INDEX_BYTES + 1) + json.dumps(good).encode(),
        }
        for name, data in cases.items():
            with self.subTest(name):
                self.write(data)
                self.assertIsNone(resolverd.read_extractor_index(self.path, self.identity))
        self.write(good)
        self.assertEqual(resolverd.read_extractor_index(self.path, self.identity), self.index)

    def test_a_link_is_neither_read_nor_written_through(self):
        elsewhere = os.path.join(self.folder, "elsewhere.json")
        resolverd.write_extractor_index(elsewhere, self.identity, self.index)
        os.symlink(elsewhere, self.path)
        self.assertIsNone(resolverd.read_extractor_index(self.path, self.identity))
        resolverd.write_extractor_index(self.path, self.identity, {})
        self.assertFalse(os.path.islink(self.path))
        self.assertEqual(resolverd.read_extractor_index(elsewhere, self.identity), self.index,
                         "the file the link named is untouched")
        os.remove(self.path)
        os.mkdir(self.path)
        self.assertIsNone(resolverd.read_extractor_index(self.path, self.identity))


class ServerIndexTest(unittest.TestCase):
    """The server makes the index at its first start, in the background,
    the next start keeps the patterns it compiled, and a start with both
    answers exactly as one without them does."""

    HOUR_PAGE = ('<!DOCTYPE html><html><head><title>A test picture</title></head><body>'
                 '<video controls src="hls/master.m3u8"></video></body></html>')
    TWO_EMBEDS = ('<html><head><title>Two embeds</title></head><body>'
                  '<iframe src="https://www.youtube.com/embed/dQw4w9WgXcQ"></iframe>'
                  '<iframe src="https://www.youtube.com/embed/jNQXAC9IVRw"></iframe></body></html>')

    def test_later_starts_use_the_index_and_the_patterns_and_answer_as_without(self):
        scratch = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, scratch)
        web = FixtureServer(root=media_folder()).start()
        self.addCleanup(web.stop)
        web.add_route("/video.html", body=self.HOUR_PAGE)
        web.add_route("/embeds.html", body=self.TWO_EMBEDS)
        overlay = os.path.join(scratch, "overlay")
        environment = engine_environment(overlay, scratch, scratch)

        first = EngineServer(environment)
        self.addCleanup(first.close)
        written = first.wait_for_standard_error("warmed the extractors in ")
        self.assertRegex(written, r"indexed \d+ extractors in \d+ ms")
        self.assertTrue(os.path.isfile(os.path.join(overlay, resolverd.INDEX_FILE)))
        first.close()
        # The next start keeps the patterns it and its first answer compiled.
        second = EngineServer(environment)
        self.addCleanup(second.close)
        self.assertTrue(second.ask("resolve", url=web.url("/video.html"))["ok"])
        self.assertRegex(second.wait_for_standard_error("compiled patterns"),
                         r"stored \d{2,} compiled patterns")
        self.assertTrue(os.path.isfile(os.path.join(overlay, resolverd.PATTERN_CACHE_FILE)))
        second.close()

        unindexed = dict(environment)
        del unindexed["ORVANE_ENGINE_OVERLAY"]
        requests = [
            ("resolve", {"url": web.url("/video.html")}),
            ("resolve", {"url": web.url("/progressive.mp4")}),
            ("list", {"url": web.url("/embeds.html"), "limit": 10}),
            ("match", {"urls": ODD_LINKS + [web.url("/video.html")]}),
        ]
        answers = {}
        for name, env in (("indexed", environment), ("unindexed", unindexed)):
            engine = EngineServer(env)
            self.addCleanup(engine.close)
            replies = []
            for op, keys in requests:
                reply = engine.ask(op, **keys)
                self.assertTrue(reply["ok"], (name, op, reply.get("error")))
                replies.append(reply["result"])
            engine.wait_for_standard_error("warmed the extractors in ")
            if name == "indexed":
                self.assertNotIn("indexed ", engine.standard_error(), "the stored index is used")
            answers[name] = replies
            engine.close()
        self.assertEqual([entry["url"] for entry in answers["indexed"][2]["entries"]],
                         ["https://www.youtube.com/embed/dQw4w9WgXcQ",
                          "https://www.youtube.com/embed/jNQXAC9IVRw"])
        self.assertEqual(comparable(answers["indexed"]), comparable(answers["unindexed"]))


def comparable(results):
    """Results without what differs from one run to the next."""
    varying = ("epoch", "_version", "timestamp", "upload_date", "release_timestamp", "release_date",
               "http_headers")  # a user agent chosen at random

    def strip(value):
        if isinstance(value, dict):
            return {key: strip(item) for key, item in value.items() if key not in varying}
        if isinstance(value, list):
            return [strip(item) for item in value]
        return value
    return strip(results)


if __name__ == "__main__":
    unittest.main()
