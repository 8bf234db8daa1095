"""The application configures on a machine that has none of the test-only
packages, and such a build holds no test program."""

import os
import subprocess
import tempfile
import unittest

SOURCE = os.environ["ORVANE_SOURCE_DIR"]
CMAKE = os.environ.get("ORVANE_CMAKE", "cmake")
CTEST = os.environ.get("ORVANE_CTEST", "ctest")

# The packages only ./test installs, as find_package names them.
TEST_ONLY_PACKAGES = ["GTest", "GMock", "benchmark"]


class ConfigureCase(unittest.TestCase):
    def test_application_alone_needs_no_test_package(self):
        with tempfile.TemporaryDirectory() as build:
            hidden = ["-DCMAKE_DISABLE_FIND_PACKAGE_%s=ON" % name for name in TEST_ONLY_PACKAGES]
            done = subprocess.run(
                [CMAKE, "-S", SOURCE, "-B", build, "-G", "Ninja",
                 "-DORVANE_BUILD_TESTS=OFF"] + hidden,
                capture_output=True, text=True, timeout=240)
            self.assertEqual(done.returncode, 0, done.stdout + done.stderr)

            with open(os.path.join(build, "build.ninja"), encoding="utf-8") as handle:
                rules = handle.read()
            self.assertIn("bin/orvane", rules)
            self.assertNotIn("libgtest", rules)
            self.assertNotIn("libgmock", rules)

            listed = subprocess.run([CTEST, "-N"], cwd=build, capture_output=True,
                                    text=True, timeout=60)
            self.assertIn("Total Tests: 0", listed.stdout)


if __name__ == "__main__":
    unittest.main()
