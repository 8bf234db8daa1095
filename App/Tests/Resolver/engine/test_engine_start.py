"""What the engine changes in yt-dlp and Python to start sooner answers
exactly as what it stands in for: the list of default extractors, the
interpreter's architecture, and the compiled patterns kept between starts."""

import base64
import json
import os
import platform
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import uuid
import zlib

from engine_support import ENGINE_SCRIPTS

sys.path.insert(0, ENGINE_SCRIPTS)
import resolverd  # noqa: E402

import yt_dlp  # noqa: E402
import yt_dlp.utils  # noqa: E402


class DefaultExtractorListTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.module = sys.modules[yt_dlp.YoutubeDL.__module__]
        cls.original = staticmethod(yt_dlp.utils.orderedSet_from_options)
        cls.before = list(yt_dlp.YoutubeDL({"quiet": True})._ies)
        resolverd.list_default_extractors_in_linear_time(yt_dlp)
        cls.replaced = staticmethod(cls.module.orderedSet_from_options)

    def test_a_youtubedl_has_the_extractors_it_had_in_the_same_order(self):
        self.assertIsNot(self.replaced, self.original)
        self.assertEqual(list(yt_dlp.YoutubeDL({"quiet": True})._ies), self.before)
        self.assertGreater(len(self.before), 1000)
        resolverd.list_default_extractors_in_linear_time(yt_dlp)
        self.assertIs(self.module.orderedSet_from_options, self.replaced, "replaced once")

    def test_every_request_answers_as_yt_dlps_reader_does(self):
        names = ["youtube", "vimeo", "generic", "youtube:tab", "end"]
        aliases = {"all": names, "default": ["youtube", "vimeo", "youtube", "generic"]}
        cases = [
            (["default"], aliases, {}),
            (["all"], aliases, {}),
            (["default", "-vimeo"], aliases, {}),
            (["-default"], aliases, {"start": ["youtube", "end"]}),
            (["default"], aliases, {"start": ["end"]}),
            (["youtube.*"], aliases, {"use_regex": True}),
            (["default", "you.*"], aliases, {"use_regex": True}),
            (["default"], {"all": names, "default": ["youtube", "all"]}, {}),
            (["default"], {"all": names, "default": ["youtube", "-vimeo"]}, {}),
            (["default"], {"all": names, "default": ["youtube", "nowhere"]}, {}),
            (["en", "de"], {"all": ["en", "de", "fr"]}, {}),
        ]
        for options, alias_dict, keywords in cases:
            with self.subTest(options=options, alias_dict=alias_dict, keywords=keywords):
                try:
                    expected = self.original(options, alias_dict, **keywords)
                except ValueError as error:
                    with self.assertRaises(ValueError) as raised:
                        self.replaced(options, alias_dict, **keywords)
                    self.assertEqual(str(raised.exception), str(error))
                    continue
                self.assertEqual(self.replaced(options, alias_dict, **keywords), expected)


class ArchitectureTest(unittest.TestCase):
    def test_the_interpreter_is_answered_without_a_child_and_as_before(self):
        original = platform.architecture
        expected_self = original()
        expected_shell = original("/bin/sh")
        resolverd.answer_architecture_in_process()
        self.addCleanup(setattr, platform, "architecture", original)
        self.assertIsNot(platform.architecture, original)

        started = []
        real_popen = subprocess.Popen

        def counting_popen(*arguments, **keywords):
            started.append(arguments[0] if arguments else keywords.get("args"))
            return real_popen(*arguments, **keywords)

        subprocess.Popen = counting_popen
        self.addCleanup(setattr, subprocess, "Popen", real_popen)
        self.assertEqual(platform.architecture(), expected_self)
        self.assertEqual(started, [], "no child for the interpreter itself")
        self.assertEqual(platform.architecture("/bin/sh"), expected_shell)
        self.assertTrue(started, "another file is still asked of the file command")


# Patterns of every kind the matcher has: flags inline and given, named and
# numbered groups, branches, repeats, look-arounds, back references, a
# conditional group, classes, and letters beyond ASCII.
PATTERNS = [
    (r"https?://(?:www\.)?example\.com/watch/(?P<id>\d+)", 0),
    (r"""(?x)^
         (?:https?://)?            # a scheme, or none
         (?P<host>[a-z0-9.-]+)/    # the host
         (?:v|embed)/(?P<id>[\w-]{11})
         (?(host)/?|x)$""", 0),
    (r"<iframe[^>]+src=([\"'])(?P<url>(?:https?:)?//player\.site\.tv/\w+)\1", re.IGNORECASE),
    (r"(?<=data-id=)\d+(?!\d)|(?<!\w)id:(\w{2,8}?)\b", 0),
    (r"(?s)<script>(.*?)</script>", 0),
    (r"(?m)^\s*(?:#EXT-X-[A-Z-]+:)?(.+)$", 0),
    (r"[^\x00-\x1f\"\\]+|\\u[0-9a-fA-F]{4}", 0),
    (r"(?i)straße|ſtraße|\u212aelvin", 0),
    (r"(\d{1,3})(?:,(\d{3}))*(?:\.(\d+))?", re.ASCII),
    (r"a{2,}b{0,3}?c*d+?", 0),
]
TEXTS = [
    "https://www.example.com/watch/42 and http://example.com/watch/7",
    "https://host.example/v/dQw4w9WgXcQ/", "media.host/embed/abcdefghijk",
    "<IFRAME title=x SRC='//player.site.tv/abc'></iframe>",
    "<iframe src=\"https://player.site.tv/q1\">",
    "data-id=123 id:ab12 xid:zz", "<script>\nvar a = 1;\n</script><script>b</script>",
    "#EXTM3U\n#EXT-X-VERSION:3\nseg0.ts\n  seg1.ts",
    "a \"quoted\" \\u00e9 text\x01", "STRASSE Straße ſtraße KELVIN \u212aelvin",
    "1,234,567.89 and 12 and 1,23", "aab aaabbbccd aaaccddd ad",
]


def matches(compiled, text):
    return ([found.span() for found in compiled.finditer(text)],
            [found.groupdict() for found in compiled.finditer(text)],
            [found.groups() for found in compiled.finditer(text)],
            compiled.sub("<>", text))


class PatternCacheTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.folder)
        self.path = os.path.join(self.folder, resolverd.PATTERN_CACHE_FILE)
        self.addCleanup(re.purge)

    def test_a_stored_pattern_matches_as_the_one_compiled_here(self):
        for pattern, flags in PATTERNS:
            with self.subTest(pattern=pattern):
                entry, program = resolverd.entry_for_pattern(pattern, flags)
                entry = json.loads(json.dumps(entry))
                stored = resolverd.compiled_from_entry(entry, program)
                compiled = re.compile(pattern, flags)
                self.assertEqual((stored.pattern, stored.flags, stored.groups, stored.groupindex),
                                 (compiled.pattern, compiled.flags, compiled.groups,
                                  compiled.groupindex))
                for text in TEXTS:
                    self.assertEqual(matches(stored, text), matches(compiled, text), text)

    def fresh_patterns(self, count):
        tag = uuid.uuid4().hex
        return [(rf"(?P<word>{tag}\d{{{number}}})-(\w+)", 0) for number in range(1, count + 1)]

    def test_what_a_start_compiles_is_handed_to_the_next_start(self):
        re.purge()
        first = resolverd.PatternCache(self.path)
        self.assertEqual(first.start(), 0)
        kept, unkept = self.fresh_patterns(3), self.fresh_patterns(2)
        for pattern, flags in kept:
            re.compile(pattern, flags)
        with first.paused():
            for pattern, flags in unkept:
                re.compile(pattern, flags)
        self.assertEqual(first.store_new(), 3)
        re.compile(*self.fresh_patterns(1)[0])
        self.assertEqual(first.store_new(), 0, "recording ends with the store")

        re.purge()
        second = resolverd.PatternCache(self.path)
        self.assertEqual(second.load(), 3)
        for pattern, flags in kept:
            cached = re._cache.get((str, pattern, flags))
            self.assertIsNotNone(cached)
            self.assertIs(re.compile(pattern, flags), cached)
            text = "x " + pattern[12:44] + " y"
            self.assertEqual(matches(cached, text), matches(re._compiler.compile(pattern, flags),
                                                               text))
        for pattern, flags in unkept:
            self.assertNotIn((str, pattern, flags), re._cache)

        # The next start adds what it compiled to what it was handed.
        second.record()
        more = self.fresh_patterns(1)
        re.compile(*more[0])
        self.assertEqual(second.store_new(), 1)
        re.purge()
        self.assertEqual(resolverd.PatternCache(self.path).load(), 4)

    def test_the_file_keeps_the_newest_patterns_past_its_bound(self):
        bound = resolverd.MAX_CACHED_PATTERNS
        resolverd.MAX_CACHED_PATTERNS = 3
        self.addCleanup(setattr, resolverd, "MAX_CACHED_PATTERNS", bound)
        older, newer = self.fresh_patterns(2), self.fresh_patterns(2)
        for batch in (older, newer):
            re.purge()
            cache = resolverd.PatternCache(self.path)
            cache.start()
            for pattern, flags in batch:
                re.compile(pattern, flags)
            self.assertEqual(cache.store_new(), 2)
        re.purge()
        self.assertEqual(resolverd.PatternCache(self.path).load(), 3)
        self.assertEqual([key for key in [(str, *older[0]), (str, *older[1]), (str, *newer[0]),
                                          (str, *newer[1])] if key in re._cache],
                         [(str, *older[1]), (str, *newer[0]), (str, *newer[1])])

    def write(self, value):
        with open(self.path, "wb") as handle:
            handle.write(value if isinstance(value, bytes) else json.dumps(value).encode())

    def test_a_file_that_is_no_sound_cache_hands_over_nothing_unsound(self):
        entries = []
        programs = []
        for pattern, flags in self.fresh_patterns(2):
            entry, program = resolverd.entry_for_pattern(pattern, flags)
            entries.append(entry)
            programs.append(program)
        words = resolverd.program_words()
        for program in programs:
            words.fromlist(program)
        good = {"format": resolverd.PATTERN_CACHE_FORMAT, "identity": resolverd.PatternCache.identity(),
                "patterns": entries, "code": resolverd.packed_programs(words.tobytes())}
        garbage = resolverd.program_words()
        garbage.fromlist([0xFFFF] * len(programs[0]) + programs[1])
        bomb = base64.b64encode(zlib.compress(b"\0" * (resolverd.MAX_PROGRAM_BYTES + 4))).decode()
        cases = {
            "not JSON": (b"{\"format\": 1,", 0),
            "another interpreter": (dict(good, identity=dict(good["identity"], python="2.7")), 0),
            "another format": (dict(good, format=resolverd.PATTERN_CACHE_FORMAT + 1), 0),
            "programs not base64": (dict(good, code="**"), 0),
            "programs cut off": (dict(good, code=base64.b64encode(
                zlib.compress(words.tobytes())[:-9]).decode()), 0),
            "programs past any start": (dict(good, code=bomb), 0),
            "a program the matcher refuses": (dict(good, code=resolverd.packed_programs(
                garbage.tobytes())), 1),
            "an entry longer than the programs": (dict(good, patterns=[
                dict(entries[0], words=len(words) + 1)]), 0),
            "an entry of no pattern": (dict(good, patterns=[dict(entries[0], pattern=7),
                                                            entries[1]]), 1),
            "sound": (good, 2),
        }
        for name, (value, loaded) in cases.items():
            with self.subTest(name):
                re.purge()
                self.write(value)
                self.assertEqual(resolverd.PatternCache(self.path).load(), loaded)
                self.assertEqual(len(re._cache), loaded)
        elsewhere = os.path.join(self.folder, "elsewhere.json")
        os.rename(self.path, elsewhere)
        os.symlink(elsewhere, self.path)
        re.purge()
        self.assertEqual(resolverd.PatternCache(self.path).load(), 0, "a link is not followed")


if __name__ == "__main__":
    unittest.main()
