"""What the engine changes in yt-dlp and Python to start sooner answers
exactly as what it stands in for: the list of default extractors, and the
interpreter's architecture."""

import platform
import subprocess
import sys
import unittest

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


if __name__ == "__main__":
    unittest.main()
