"""cmake --install lays out the same bundle as the build: every folder, file
and symbolic link, with the same contents, link targets and modes (folders'
too: the bundle's signature covers them)."""

import hashlib
import os
import stat
import subprocess
import tempfile
import unittest

BUILD = os.environ["ORVANE_BUILD_DIR"]
CMAKE = os.environ.get("ORVANE_CMAKE", "cmake")


def describe_tree(root):
    """Each path below root, relative to it, with what it is."""
    entries = {}
    for folder, dirs, files in os.walk(root):
        for name in dirs + files:
            path = os.path.join(folder, name)
            relative = os.path.relpath(path, root)
            info = os.lstat(path)
            if stat.S_ISLNK(info.st_mode):
                entries[relative] = ("link", os.readlink(path))
            elif stat.S_ISDIR(info.st_mode):
                entries[relative] = ("folder", oct(stat.S_IMODE(info.st_mode)))
            else:
                with open(path, "rb") as handle:
                    digest = hashlib.sha256(handle.read()).hexdigest()
                entries[relative] = ("file", oct(stat.S_IMODE(info.st_mode)), digest)
    return entries


class InstallCase(unittest.TestCase):
    def test_installed_bundle_matches_the_built_one(self):
        built = os.path.join(BUILD, "Orvane")
        self.assertTrue(os.path.isdir(built), built)
        with tempfile.TemporaryDirectory() as prefix:
            done = subprocess.run([CMAKE, "--install", BUILD, "--prefix", prefix],
                                  capture_output=True, text=True, timeout=120)
            self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
            installed = describe_tree(os.path.join(prefix, "Orvane"))
        expected = describe_tree(built)
        self.assertEqual(sorted(set(expected) - set(installed)), [], "missing when installed")
        self.assertEqual(sorted(set(installed) - set(expected)), [], "only when installed")
        for path in sorted(expected):
            with self.subTest(path=path):
                self.assertEqual(installed[path], expected[path])


if __name__ == "__main__":
    unittest.main()
