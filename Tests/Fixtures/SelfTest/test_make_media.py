"""The media cache that parallel test programs share: one generation per
script version, published by rename, nothing half-made left behind."""

import json
import os
import shutil
import sys
import tempfile
import threading
import time
import unittest

FIXTURES = os.environ.get("ORVANE_FIXTURES_DIR") or os.path.dirname(
    os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, FIXTURES)

import make_media  # noqa: E402


class CacheTests(unittest.TestCase):
    def setUp(self):
        self.cache = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.cache)
        self.calls = 0
        self.real_generate = make_media.generate
        self.addCleanup(setattr, make_media, "generate", self.real_generate)

    def fake_generate(self, fail=False):
        def generate(out):
            self.calls += 1
            with open(os.path.join(out, "part.bin"), "w") as handle:
                handle.write("x")
            time.sleep(0.2)  # long enough for the other callers to pile up
            if fail:
                raise make_media.MediaError("ffmpeg failed")
            with open(os.path.join(out, "manifest.json"), "w") as handle:
                json.dump({"items": {}}, handle)
        make_media.generate = generate

    def test_parallel_callers_share_one_generation(self):
        self.fake_generate()
        stale = os.path.join(self.cache, "media-0000000000000000")
        os.makedirs(stale)
        os.makedirs(os.path.join(self.cache, ".tmp-killed"))
        results = []
        threads = [threading.Thread(target=lambda: results.append(make_media.ensure_media(self.cache)))
                   for _ in range(4)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        self.assertEqual(self.calls, 1)
        self.assertEqual(len(set(results)), 1)
        self.assertEqual(len(results), 4)
        folder = results[0]
        self.assertTrue(os.path.isfile(os.path.join(folder, "manifest.json")))
        # Older sets and a killed generator's leftovers are gone.
        self.assertEqual(sorted(n for n in os.listdir(self.cache) if n != ".lock"),
                         [os.path.basename(folder)])
        self.assertEqual(make_media.ensure_media(self.cache), folder)
        self.assertEqual(self.calls, 1)

    def test_a_failed_generation_leaves_nothing_and_is_retried(self):
        self.fake_generate(fail=True)
        with self.assertRaises(make_media.MediaError):
            make_media.ensure_media(self.cache)
        self.assertEqual([n for n in os.listdir(self.cache) if n != ".lock"], [])
        self.fake_generate()
        folder = make_media.ensure_media(self.cache)
        self.assertTrue(os.path.isfile(os.path.join(folder, "manifest.json")))
        self.assertEqual(self.calls, 2)

    def test_generate_refuses_a_folder_in_use(self):
        with open(os.path.join(self.cache, "other"), "w") as handle:
            handle.write("keep")
        with self.assertRaises(make_media.MediaError):
            self.real_generate(self.cache)
        self.assertEqual(os.listdir(self.cache), ["other"])


if __name__ == "__main__":
    unittest.main()
