"""The engine's update script against a release channel generated here and
served by the loopback server: releases made from Debian's own yt-dlp with
another version number, installed, tested, rolled back, and rejected when
anything about them does not check out."""

import base64
import hashlib
import json
import os
import re
import shutil
import subprocess
import tempfile
import threading
import unittest
import zipfile

import yt_dlp
import yt_dlp.version

from engine_support import (ENGINE_SCRIPTS, PYTHON, EngineServer, FixtureServer,
                            engine_environment, media_folder)

SYSTEM_VERSION = yt_dlp.version.__version__
PACKAGE = os.path.dirname(os.path.abspath(yt_dlp.__file__))


def package_files():
    """(name in the archive, bytes) of the system's yt_dlp package."""
    files = []
    for folder, subfolders, names in os.walk(PACKAGE):
        subfolders[:] = sorted(d for d in subfolders if d != "__pycache__")
        for name in sorted(names):
            if name.endswith(".pyc"):
                continue
            path = os.path.join(folder, name)
            with open(path, "rb") as handle:
                files.append(("yt_dlp/" + os.path.relpath(path, PACKAGE).replace(os.sep, "/"),
                              handle.read()))
    return files


_PACKAGE_FILES = package_files()


def build_release(path, version, package_version=None, init_prefix=b"", extra=()):
    """A zip like yt-dlp's own zipimport build, holding the system's package
    renumbered to version (or package_version, to make a mismatch)."""
    with zipfile.ZipFile(path, "w", zipfile.ZIP_STORED) as archive:
        archive.writestr("__main__.py", "import yt_dlp\nyt_dlp.main()\n")
        for name, data in _PACKAGE_FILES:
            if name == "yt_dlp/version.py":
                data = re.sub(rb"__version__ = '[^']*'",
                              b"__version__ = '" + (package_version or version).encode() + b"'", data)
            elif name == "yt_dlp/__init__.py":
                data = init_prefix + data
            archive.writestr(name, data)
        for name, data in extra:
            archive.writestr(name, data)


def link_member(name):
    """A zip member that is a symbolic link."""
    member = zipfile.ZipInfo(name)
    member.external_attr = (0o120777 << 16)
    return member


def sha256(data):
    return hashlib.sha256(data).hexdigest()


class Channel:
    """One channel folder under the served root."""

    def __init__(self, root, name):
        self.name = name
        self.folder = os.path.join(root, "channels", name)
        os.makedirs(self.folder, exist_ok=True)

    def publish(self, version, archive="yt-dlp.zip", signer=None, sums_for=None,
                unlisted=False, release=None, **build):
        """Writes a release; sums_for maps a file to the bytes its published
        sum is taken of (a later change of the served file is a tampering)."""
        for name in os.listdir(self.folder):
            os.unlink(os.path.join(self.folder, name))
        archive_path = os.path.join(self.folder, archive)
        build_release(archive_path, version, **build)
        release_data = json.dumps(release or {"version": version, "archive": archive}).encode()
        with open(os.path.join(self.folder, "release.json"), "wb") as handle:
            handle.write(release_data)
        with open(archive_path, "rb") as handle:
            archive_data = handle.read()
        sums_of = {"release.json": release_data, archive: archive_data}
        sums_of.update(sums_for or {})
        if unlisted:
            del sums_of[archive]
        sums = "".join(f"{sha256(data)}  {name}\n" for name, data in sums_of.items()).encode()
        with open(os.path.join(self.folder, "SHA2-256SUMS"), "wb") as handle:
            handle.write(sums)
        if signer is not None:
            with open(os.path.join(self.folder, "SHA2-256SUMS.sig"), "wb") as handle:
                handle.write(base64.b64encode(signer.sign(sums)) + b"\n")
        return archive_path


def new_signing_key():
    from cryptography.hazmat.primitives.asymmetric.ed25519 import Ed25519PrivateKey
    return Ed25519PrivateKey.generate()


def public_hex(key):
    from cryptography.hazmat.primitives import serialization
    return key.public_key().public_bytes(serialization.Encoding.Raw,
                                         serialization.PublicFormat.Raw).hex()


class UpdateTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp()
        shutil.copy(os.path.join(media_folder(), "progressive.mp4"), cls.root)
        cls.web = FixtureServer(root=cls.root).start()

    @classmethod
    def tearDownClass(cls):
        cls.web.stop()
        shutil.rmtree(cls.root)

    def setUp(self):
        self.scratch = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.scratch)
        self.overlay = os.path.join(self.scratch, "overlay")
        self.scripts = ENGINE_SCRIPTS
        self.channel = Channel(self.root, self.id().rsplit(".", 1)[-1])
        self.settings(testURL=self.web.url("/progressive.mp4"))
        self.web.clear_log()

    def settings(self, **settings):
        settings.setdefault("channelBaseURL", self.web.url("/channels"))
        os.makedirs(self.overlay, exist_ok=True)
        with open(os.path.join(self.overlay, "update-settings.json"), "w") as handle:
            json.dump(settings, handle)

    def run_script(self, job):
        """(exit status, printed JSON or None, standard error) of one run."""
        environment = {"HOME": self.scratch, "PATH": "/usr/bin:/bin", "TMPDIR": self.scratch,
                       "ORVANE_JS_RUNTIME": os.path.join(self.scripts, "orvane-jsc")}
        done = subprocess.run([PYTHON, "-I", "-B", os.path.join(self.scripts, "update_engine.py"),
                               self.overlay, job], capture_output=True, env=environment, timeout=600)
        output = json.loads(done.stdout) if done.returncode == 0 else None
        return done.returncode, output, done.stderr.decode()

    def update(self):
        status, output, errors = self.run_script(self.channel.name)
        self.assertEqual(status, 0, errors)
        return output

    def rollback(self):
        status, output, errors = self.run_script("rollback")
        self.assertEqual(status, 0, errors)
        return output

    def state(self):
        try:
            with open(os.path.join(self.overlay, "state.json")) as handle:
                return json.load(handle)
        except FileNotFoundError:
            return None

    def installed(self):
        folder = os.path.join(self.overlay, "versions")
        return sorted(os.listdir(folder)) if os.path.isdir(folder) else []

    def leftovers(self):
        expected = {".lock", "versions", "state.json", "update-settings.json"}
        return sorted(set(os.listdir(self.overlay)) - expected)

    def engine_version(self):
        engine = EngineServer(engine_environment(self.overlay, self.scratch, self.scratch),
                              script=os.path.join(self.scripts, "resolverd.py"))
        try:
            return engine.ready["version"], engine.ask("version")["result"]["version"]
        finally:
            engine.close()

    def assert_rejected(self, result, version, reason):
        self.assertEqual(result["updated"], False)
        self.assertEqual(result["rejected"], True)
        self.assertEqual(result["version"], version)
        self.assertIn(reason, result["reason"])


class InstallAndRollBackTest(UpdateTest):
    def test_a_good_release_installs_and_rolls_back(self):
        self.channel.publish("2099.01.01")
        self.assertEqual(self.update(), {"updated": True, "version": "2099.01.01"})
        self.assertEqual(self.state(), {"current": "2099.01.01", "previous": None})
        self.assertEqual(self.installed(), ["2099.01.01"])
        self.assertEqual(self.leftovers(), [])
        self.assertTrue(self.web.requests("/progressive.mp4"), "the test video was resolved")
        self.assertEqual(self.engine_version(), ("2099.01.01", "2099.01.01"))

        self.assertEqual(self.update(), {"updated": False, "version": "2099.01.01"},
                         "the same release again is no update")

        self.channel.publish("2099.02.02")
        self.assertEqual(self.update(), {"updated": True, "version": "2099.02.02"})
        self.assertEqual(self.state(), {"current": "2099.02.02", "previous": "2099.01.01"})
        self.assertEqual(self.installed(), ["2099.01.01", "2099.02.02"])

        self.assertEqual(self.rollback(), {"rolledBack": True})
        self.assertEqual(self.state(), {"current": "2099.01.01"})
        self.assertEqual(self.installed(), ["2099.01.01"])
        self.assertEqual(self.engine_version(), ("2099.01.01", "2099.01.01"))
        self.assertEqual(self.rollback(), {"rolledBack": False}, "one step back only")

    def test_rolling_back_the_first_release_returns_to_the_system_yt_dlp(self):
        self.assertEqual(self.rollback(), {"rolledBack": False}, "nothing installed yet")
        self.channel.publish("2099.01.01")
        self.assertTrue(self.update()["updated"])
        self.assertEqual(self.rollback(), {"rolledBack": True})
        self.assertEqual(self.state(), {"current": None})
        self.assertEqual(self.installed(), [])
        self.assertEqual(self.engine_version(), (SYSTEM_VERSION, SYSTEM_VERSION))

    def test_an_older_release_than_the_one_in_use_is_no_update(self):
        self.channel.publish("2001.01.01")
        self.assertEqual(self.update(), {"updated": False, "version": SYSTEM_VERSION})
        self.assertIsNone(self.state())
        self.assertEqual(self.installed(), [])

    def test_runs_at_the_same_time_are_serialised(self):
        self.channel.publish("2099.01.01")
        outputs = []
        threads = [threading.Thread(target=lambda: outputs.append(self.update())) for _ in range(2)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        self.assertCountEqual(outputs, [{"updated": True, "version": "2099.01.01"},
                                        {"updated": False, "version": "2099.01.01"}])
        self.assertEqual(self.state(), {"current": "2099.01.01", "previous": None})
        self.assertEqual(self.leftovers(), [])


class RejectionTest(UpdateTest):
    MARKER_NAME = "imported"

    def marker_code(self):
        marker = os.path.join(self.scratch, self.MARKER_NAME)
        return f"open({marker!r}, 'w').close()\n".encode()

    def assert_nothing_changed(self):
        self.assertIsNone(self.state())
        self.assertEqual(self.installed(), [])
        self.assertEqual(self.leftovers(), [])

    def test_a_tampered_archive_is_rejected_and_nothing_of_it_runs(self):
        archive = self.channel.publish("2099.03.03")
        with open(archive, "rb") as handle:
            published = handle.read()
        # The served archive is changed after its sum was published.
        self.channel.publish("2099.03.03", init_prefix=self.marker_code(),
                             sums_for={"yt-dlp.zip": published})
        result = self.update()
        self.assert_rejected(result, "2099.03.03", "checksum mismatch for yt-dlp.zip")
        self.assertFalse(os.path.exists(os.path.join(self.scratch, self.MARKER_NAME)),
                         "code of a rejected download ran")
        self.assert_nothing_changed()
        self.assertEqual(self.engine_version(), (SYSTEM_VERSION, SYSTEM_VERSION))

    def test_releases_that_fail_a_check_are_rejected_with_a_reason(self):
        # Refused before release.json is trusted, the version in use is named.
        cases = [
            ("release.json changed", dict(sums_for={"release.json": b"{}"}),
             SYSTEM_VERSION, "checksum mismatch for release.json"),
            ("archive not listed", dict(unlisted=True), "2099.04.04",
             "yt-dlp.zip is not listed in SHA2-256SUMS"),
            ("member outside the package", dict(extra=[("yt_dlp/../../evil.py", b"x")]),
             "2099.04.04", "unsafe archive member"),
            ("absolute member", dict(extra=[("/tmp/evil.py", b"x")]), "2099.04.04",
             "unsafe archive member"),
            ("link member", dict(extra=[(link_member("yt_dlp/passwd"), b"/etc/passwd")]),
             "2099.04.04", "unsafe archive member"),
            ("another version inside", dict(package_version="2099.05.05"), "2099.04.04",
             "the archive holds yt-dlp 2099.05.05, not 2099.04.04"),
            ("cannot be imported", dict(init_prefix=b"raise ImportError('broken build')\n"),
             "2099.04.04",
             f"test extraction failed: the engine ran yt-dlp {SYSTEM_VERSION}, not 2099.04.04"),
            ("signed without a pinned key", dict(signer=new_signing_key()), SYSTEM_VERSION,
             "SHA2-256SUMS is signed, but no release key is pinned"),
        ]
        for name, publish, version, reason in cases:
            with self.subTest(name):
                self.channel.publish("2099.04.04", **publish)
                self.assert_rejected(self.update(), version, reason)
                self.assert_nothing_changed()

    def test_a_release_that_cannot_resolve_the_test_video_is_rejected(self):
        self.settings(testURL=self.web.url("/missing.mp4"))
        self.channel.publish("2099.06.06", init_prefix=self.marker_code())
        result = self.update()
        self.assert_rejected(result, "2099.06.06", "test extraction failed: ERROR: ")
        self.assertIn("404", result["reason"])
        self.assertTrue(os.path.exists(os.path.join(self.scratch, self.MARKER_NAME)),
                        "the verified release was tried")
        self.assert_nothing_changed()

    def test_a_rejected_release_leaves_the_one_in_use(self):
        self.channel.publish("2099.01.01")
        self.assertTrue(self.update()["updated"])
        self.channel.publish("2099.07.07", unlisted=True)
        self.assert_rejected(self.update(), "2099.07.07", "not listed")
        self.assertEqual(self.state(), {"current": "2099.01.01", "previous": None})
        self.assertEqual(self.installed(), ["2099.01.01"])


class SignatureTest(UpdateTest):
    def setUp(self):
        super().setUp()
        self.key = new_signing_key()
        # An engine folder of its own, with a pinned release key.
        self.scripts = os.path.join(self.scratch, "engine")
        os.makedirs(self.scripts)
        for name in ("resolverd.py", "update_engine.py"):
            shutil.copy(os.path.join(ENGINE_SCRIPTS, name), self.scripts)
        with open(os.path.join(self.scripts, "engine-release-keys.txt"), "w") as handle:
            handle.write(f"# test key\n{public_hex(self.key)}\n")

    def test_only_releases_signed_by_a_pinned_key_install(self):
        self.channel.publish("2099.08.08")
        self.assert_rejected(self.update(), SYSTEM_VERSION, "SHA2-256SUMS is not signed")
        self.channel.publish("2099.08.08", signer=new_signing_key())
        self.assert_rejected(self.update(), SYSTEM_VERSION, "does not match a pinned release key")
        self.assertIsNone(self.state())
        self.channel.publish("2099.08.08", signer=self.key)
        self.assertEqual(self.update(), {"updated": True, "version": "2099.08.08"})


class FailureTest(UpdateTest):
    def test_a_job_that_cannot_be_done_exits_with_a_failure_status(self):
        cases = [
            ("channel not served", "nowhere", None, 1, "HTTP 404"),
            ("invalid channel name", "../channels", None, 2, "invalid channel name"),
            ("empty channel name", "", None, 2, "invalid channel name"),
            ("base address not http", None, {"channelBaseURL": "file:///etc"}, 1, "http or https"),
            ("server not reachable", None, {"channelBaseURL": "http://127.0.0.1:9/channels"}, 1,
             "cannot fetch"),
        ]
        for name, channel, settings, status, message in cases:
            with self.subTest(name):
                if settings:
                    with open(os.path.join(self.overlay, "update-settings.json"), "w") as handle:
                        json.dump(settings, handle)
                else:
                    self.settings(testURL=self.web.url("/progressive.mp4"))
                code, output, errors = self.run_script(channel if channel is not None else "stable")
                self.assertEqual(code, status, errors)
                self.assertIn(message, errors)
                self.assertIsNone(self.state())


if __name__ == "__main__":
    unittest.main()
