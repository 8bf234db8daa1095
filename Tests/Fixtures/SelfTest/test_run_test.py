"""The test launcher: what a test program finds in its environment, and what
the launcher leaves behind."""

import json
import os
import subprocess
import sys
import tempfile
import unittest

FIXTURES = os.environ.get("ORVANE_FIXTURES_DIR") or os.path.dirname(
    os.path.dirname(os.path.abspath(__file__)))
LAUNCHER = os.path.join(FIXTURES, "run-test")

# Prints the environment the launcher hands its program, as JSON.
PRINT_ENVIRONMENT = "import json, os; print(json.dumps(dict(os.environ)))"

PROXY_VARIABLES = [
    "http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy",
    "ALL_PROXY", "no_proxy", "NO_PROXY", "ftp_proxy", "FTP_PROXY", "socks_proxy",
    "Http_Proxy",
]


class LauncherCase(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.mkdtemp()

    def tearDown(self):
        subprocess.run(["rm", "-rf", self.scratch], check=True)

    def launch(self, program, extra_environment=None):
        environment = dict(os.environ)
        environment["ORVANE_TEST_SCRATCH"] = self.scratch
        environment.update(extra_environment or {})
        return subprocess.run([LAUNCHER] + program, env=environment,
                              capture_output=True, text=True, timeout=60)

    def test_proxy_settings_do_not_reach_the_test(self):
        # Pointing at a closed port: a test that used it would fail or hang.
        proxies = {name: "http://127.0.0.1:9" for name in PROXY_VARIABLES}
        proxies["ORVANE_KEPT"] = "kept"
        done = self.launch([sys.executable, "-c", PRINT_ENVIRONMENT], proxies)
        self.assertEqual(done.returncode, 0, done.stderr)
        seen = json.loads(done.stdout)
        for name in PROXY_VARIABLES:
            with self.subTest(name=name):
                self.assertNotIn(name, seen)
        self.assertEqual(seen.get("ORVANE_KEPT"), "kept")

    def test_exit_status_passes_through_and_the_folders_go(self):
        done = self.launch(["/bin/sh", "-c", 'echo "$HOME"; exit 7'])
        self.assertEqual(done.returncode, 7, done.stderr)
        home = done.stdout.strip()
        self.assertTrue(home.startswith(self.scratch + "/"), home)
        self.assertEqual(os.listdir(self.scratch), [])


if __name__ == "__main__":
    unittest.main()
