"""The engine's update script against a release channel generated here and
served by the loopback server: releases made from Debian's own yt-dlp with
another version number and a small stand-in for the JavaScript solver
package, laid out as yt-dlp publishes them and signed with an OpenPGP key
made for the test; installed, tried, rolled back, and rejected when anything
about them does not check out."""

import hashlib
import importlib.util
import io
import json
import os
import re
import shutil
import subprocess
import tempfile
import threading
import time
import unittest
import zipfile

import yt_dlp
import yt_dlp.version

from engine_support import (BUNDLE_ENGINE, ENGINE_SCRIPTS, PYTHON, EngineServer, FixtureServer,
                            engine_environment, media_folder)

SYSTEM_VERSION = yt_dlp.version.__version__
PACKAGE = os.path.dirname(os.path.abspath(yt_dlp.__file__))
JS_RUNTIME = os.path.join(BUNDLE_ENGINE, "orvane-jsc")
UPSTREAM_FINGERPRINT = "AC0CBBE6848D6A873464AF4E57CF65933B5A7581"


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

# A stand-in for the solver package, laid out as yt-dlp's: the package names
# its version, and yt_dlp_ejs.yt.solver hands out the library and the core
# script; the core defines jsc(input), which answers every challenge of every
# request (here with the library's reversal, where the real one runs the
# player's own functions).
SOLVER_LIB = 'var lib={reverse:function(s){return s.split("").reverse().join("")}};\n'
SOLVER_CORE = ("var jsc=function(input){return {type:'result',responses:input.requests.map("
               "function(r){var data={};r.challenges.forEach(function(c){data[c]=reverse(c)});"
               "return {type:'result',data:data}})}};\n")
SOLVER_FILES = {
    "yt_dlp_ejs/__init__.py": 'from yt_dlp_ejs._version import version\n\n__all__ = ["version"]\n',
    "yt_dlp_ejs/_version.py": 'version = "0.0.1"\n',
    "yt_dlp_ejs/yt/__init__.py": "",
    "yt_dlp_ejs/yt/solver/__init__.py": (
        "import importlib.resources\n\n\n"
        "def core():\n"
        "    return importlib.resources.files(__name__).joinpath('core.min.js').read_text('utf-8')\n\n\n"
        "def lib():\n"
        "    return importlib.resources.files(__name__).joinpath('lib.min.js').read_text('utf-8')\n"),
    "yt_dlp_ejs/yt/solver/lib.min.js": SOLVER_LIB,
    "yt_dlp_ejs/yt/solver/core.min.js": SOLVER_CORE,
}


def solver_with(**scripts):
    """The stand-in solver with some of its scripts replaced."""
    files = dict(SOLVER_FILES)
    for name, text in scripts.items():
        files[f"yt_dlp_ejs/yt/solver/{name}.min.js"] = text
    return files


def build_release(version, solver=SOLVER_FILES, init_prefix=b"", extra=(), version_text=None):
    """yt-dlp's published zip application: a shebang line, then a zip with
    the system's package renumbered to version and, unless solver is None,
    the solver package, which yt_dlp then imports as upstream's does."""
    data = io.BytesIO()
    with zipfile.ZipFile(data, "w", zipfile.ZIP_DEFLATED) as archive:
        archive.writestr("__main__.py", "import yt_dlp\nyt_dlp.main()\n")
        for name, content in _PACKAGE_FILES:
            if name == "yt_dlp/version.py":
                content = re.sub(rb"__version__ = '[^']*'",
                                 b"__version__ = '" + (version_text or version).encode() + b"'",
                                 content)
            elif name == "yt_dlp/__init__.py":
                uses_solver = b"import yt_dlp_ejs\n" if solver is not None else b""
                content = init_prefix + uses_solver + content
            archive.writestr(name, content)
        for name, content in (solver or {}).items():
            archive.writestr(name, content)
        for name, content in extra:
            archive.writestr(name, content)
    return b"#!/usr/bin/env python3\n" + data.getvalue()


def link_member(name):
    """A zip member that is a symbolic link."""
    member = zipfile.ZipInfo(name)
    member.external_attr = (0o120777 << 16)
    return member


def sha256(data):
    return hashlib.sha256(data).hexdigest()


class ReleaseKey:
    """An OpenPGP signing key made for the test, in a GNUPGHOME of its own."""

    def __init__(self, folder, name):
        self.home = os.path.join(folder, name)
        os.mkdir(self.home, 0o700)
        self.gpg("--quick-gen-key", f"Orvane test {name} <{name}@orvane.invalid>",
                 "ed25519", "sign", "never")
        self.public_key = os.path.join(folder, f"{name}.asc")
        with open(self.public_key, "wb") as handle:
            handle.write(self.gpg("--armor", "--export"))

    def gpg(self, *arguments):
        return subprocess.run(["gpg", "--homedir", self.home, "--batch", "--quiet", "--yes",
                               "--pinentry-mode", "loopback", "--passphrase", "", *arguments],
                              check=True, capture_output=True).stdout

    def sign(self, path):
        self.gpg("--detach-sign", "--output", path + ".sig", path)

    def close(self):
        """Stops the key's agent; it removes its sockets as it exits, after
        gpgconf has returned, so the folder goes once they are gone."""
        subprocess.run(["gpgconf", "--homedir", self.home, "--kill", "gpg-agent"],
                       capture_output=True)
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline and any(
                name.startswith("S.") for name in os.listdir(self.home)):
            time.sleep(0.05)
        shutil.rmtree(self.home, ignore_errors=True)


RELEASE_KEY = object()  # publish(): sign with the channel's own key


class Channel:
    """One channel folder under the served root, as yt-dlp's releases page
    offers it."""

    def __init__(self, root, name, key):
        self.name = name
        self.key = key
        self.folder = os.path.join(root, "channels", name)
        os.makedirs(self.folder, exist_ok=True)

    def publish(self, version, signer=RELEASE_KEY, listed=True, summed_archive=None,
                sums_after_signing=None, **build):
        """Writes a release. summed_archive: the bytes the published sum is
        taken of (a later change of the served archive is a tampering);
        sums_after_signing: what the sums file is changed to once signed."""
        for name in os.listdir(self.folder):
            os.unlink(os.path.join(self.folder, name))
        archive = build_release(version, **build)
        with open(os.path.join(self.folder, "yt-dlp"), "wb") as handle:
            handle.write(archive)
        lines = [f"{sha256(b'another build')}  yt-dlp.exe\n"]
        if listed:
            lines.append(f"{sha256(summed_archive or archive)}  yt-dlp\n")
        sums_path = os.path.join(self.folder, "SHA2-256SUMS")
        with open(sums_path, "w") as handle:
            handle.write("".join(lines))
        signer = self.key if signer is RELEASE_KEY else signer
        if signer is not None:
            signer.sign(sums_path)
        if sums_after_signing is not None:
            with open(sums_path, "w") as handle:
                handle.write(sums_after_signing)
        return archive


class UpdateTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp()
        shutil.copy(os.path.join(media_folder(), "progressive.mp4"), cls.root)
        cls.web = FixtureServer(root=cls.root).start()
        cls.keys = tempfile.mkdtemp()
        cls.release_key = ReleaseKey(cls.keys, "release")
        cls.stranger_key = ReleaseKey(cls.keys, "stranger")

    @classmethod
    def tearDownClass(cls):
        for key in (cls.release_key, cls.stranger_key):
            key.close()
        shutil.rmtree(cls.keys)
        cls.web.stop()
        shutil.rmtree(cls.root)

    def setUp(self):
        self.scratch = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.scratch)
        self.overlay = os.path.join(self.scratch, "overlay")
        # A channel of its own for each test; channel names are short.
        self.channel = Channel(self.root, sha256(self.id().encode())[:16], self.release_key)
        self.settings()
        self.web.clear_log()

    def settings(self, **test_channel):
        """Points the update script at the loopback channel, with the test's
        release key (test_channel changes or adds settings)."""
        setting = {"baseURL": self.web.url("/channels"), "keyring": self.release_key.public_key,
                   "testURL": self.web.url("/progressive.mp4")}
        setting.update(test_channel)
        self.write_settings({"testChannel": setting})

    def write_settings(self, settings):
        os.makedirs(self.overlay, exist_ok=True)
        with open(os.path.join(self.overlay, "update-settings.json"), "w") as handle:
            json.dump(settings, handle)

    def run_script(self, job):
        """(exit status, printed JSON or None, standard error) of one run."""
        environment = {"HOME": self.scratch, "PATH": "/usr/bin:/bin", "TMPDIR": self.scratch,
                       "ORVANE_JS_RUNTIME": JS_RUNTIME}
        done = subprocess.run([PYTHON, "-I", "-B", os.path.join(ENGINE_SCRIPTS, "update_engine.py"),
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
                              script=os.path.join(ENGINE_SCRIPTS, "resolverd.py"))
        try:
            return engine.ready["version"], engine.ask("version")["result"]["version"]
        finally:
            engine.close()

    def assert_rejected(self, result, version, reason):
        self.assertEqual(result["updated"], False, result)
        self.assertEqual(result["rejected"], True, result)
        self.assertEqual(result["version"], version, result)
        self.assertIn(reason, result["reason"])


class InstallAndRollBackTest(UpdateTest):
    def modules_without_bytecode(self, version):
        """The release's modules that have no bytecode an engine start can
        use: none written, or written for another source."""
        missing = []
        release = os.path.join(self.overlay, "versions", version)
        for folder, _, names in os.walk(release):
            for name in (n for n in names if n.endswith(".py")):
                source = os.path.join(folder, name)
                try:
                    with open(importlib.util.cache_from_source(source), "rb") as handle:
                        header = handle.read(16)
                except OSError:
                    header = b""
                status = os.stat(source)
                # The header of timestamp bytecode: magic, flags 0, then the
                # source's modification time and size.
                expected = (importlib.util.MAGIC_NUMBER + (0).to_bytes(4, "little")
                            + (int(status.st_mtime) & 0xFFFFFFFF).to_bytes(4, "little")
                            + (status.st_size & 0xFFFFFFFF).to_bytes(4, "little"))
                if header != expected:
                    missing.append(os.path.relpath(source, release))
        return missing

    def test_a_good_release_installs_and_rolls_back(self):
        self.channel.publish("2099.01.01")
        self.assertEqual(self.update(), {"updated": True, "version": "2099.01.01"})
        self.assertEqual(self.state(), {"current": "2099.01.01", "previous": None})
        self.assertEqual(self.installed(), ["2099.01.01"])
        self.assertEqual(sorted(os.listdir(os.path.join(self.overlay, "versions", "2099.01.01"))),
                         ["yt_dlp", "yt_dlp_ejs"], "both packages, nothing else of the archive")
        uncompiled = self.modules_without_bytecode("2099.01.01")
        self.assertEqual(uncompiled[:3], [],
                         f"an engine start would compile {len(uncompiled)} modules again")
        self.assertEqual(self.leftovers(), [])
        self.assertTrue(self.web.requests("/progressive.mp4"), "the test video was resolved")
        # The release's yt_dlp imports its solver: the server found both.
        self.assertEqual(self.engine_version(), ("2099.01.01", "2099.01.01"))

        self.assertEqual(self.update(), {"updated": False, "version": "2099.01.01"},
                         "the same release again is no update")

        self.channel.publish("2099.02.02")
        self.assertEqual(self.update(), {"updated": True, "version": "2099.02.02"})
        self.assertEqual(self.state(), {"current": "2099.02.02", "previous": "2099.01.01"})
        self.assertEqual(self.installed(), ["2099.01.01", "2099.02.02"])

        # The release left behind stays, as the one to go back to.
        self.assertEqual(self.rollback(), {"rolledBack": True})
        self.assertEqual(self.state(), {"current": "2099.01.01", "previous": "2099.02.02"})
        self.assertEqual(self.installed(), ["2099.01.01", "2099.02.02"])
        self.assertEqual(self.engine_version(), ("2099.01.01", "2099.01.01"))
        self.assertEqual(self.rollback(), {"rolledBack": True}, "and back again")
        self.assertEqual(self.state(), {"current": "2099.02.02", "previous": "2099.01.01"})
        self.assertEqual(self.installed(), ["2099.01.01", "2099.02.02"])
        self.assertEqual(self.engine_version(), ("2099.02.02", "2099.02.02"))

    def test_without_a_previous_release_a_roll_back_changes_nothing(self):
        self.assertEqual(self.rollback(), {"rolledBack": False}, "nothing installed yet")
        self.assertIsNone(self.state())
        # The first release's previous one is the system's yt-dlp: the
        # verified release is neither left nor deleted.
        self.channel.publish("2099.01.01")
        self.assertTrue(self.update()["updated"])
        for state in ({"current": "2099.01.01", "previous": None}, {"current": "2099.01.01"}):
            with self.subTest(state=state):
                with open(os.path.join(self.overlay, "state.json"), "w") as handle:
                    json.dump(state, handle)
                self.assertEqual(self.rollback(), {"rolledBack": False})
                self.assertEqual(self.state(), state)
                self.assertEqual(self.installed(), ["2099.01.01"])
        self.assertEqual(self.engine_version(), ("2099.01.01", "2099.01.01"))

    def test_a_previous_release_missing_from_the_overlay_fails_the_roll_back(self):
        self.channel.publish("2099.01.01")
        self.assertTrue(self.update()["updated"])
        with open(os.path.join(self.overlay, "state.json"), "w") as handle:
            json.dump({"current": "2099.01.01", "previous": "2098.01.01"}, handle)
        status, output, errors = self.run_script("rollback")
        self.assertEqual(status, 1)
        self.assertIn("2098.01.01 is missing", errors)
        self.assertEqual(self.installed(), ["2099.01.01"])

    def test_an_older_release_than_the_one_in_use_is_no_update(self):
        self.channel.publish("2001.01.01")
        self.assertEqual(self.update(), {"updated": False, "version": SYSTEM_VERSION})
        self.assertIsNone(self.state())
        self.assertEqual(self.installed(), [])

    def test_a_solver_that_finds_nothing_in_the_synthetic_player_still_answers(self):
        # The real solver answers a player it finds no functions in with an
        # error for the request, not for the run: its scripts did run.
        core = ("var jsc=function(input){return {type:'result',responses:input.requests.map("
                "function(r){return {type:'error',error:'no solutions: '}})}};\n")
        self.channel.publish("2099.01.01", solver=solver_with(core=core))
        self.assertEqual(self.update(), {"updated": True, "version": "2099.01.01"})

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
        published = self.channel.publish("2099.03.03")
        # The served archive is changed after its sum was published and signed.
        self.channel.publish("2099.03.03", init_prefix=self.marker_code(),
                             summed_archive=published)
        result = self.update()
        self.assert_rejected(result, SYSTEM_VERSION, "checksum mismatch for yt-dlp")
        self.assertFalse(os.path.exists(os.path.join(self.scratch, self.MARKER_NAME)),
                         "code of a rejected download ran")
        self.assert_nothing_changed()
        self.assertEqual(self.engine_version(), (SYSTEM_VERSION, SYSTEM_VERSION))

    def test_a_release_without_a_valid_signature_by_the_release_key_is_rejected(self):
        # Refused before the archive is read: the version in use is named.
        cases = [
            ("unsigned", dict(signer=None), "the channel publishes no signature (SHA2-256SUMS.sig)"),
            ("signed by another key", dict(signer=self.stranger_key),
             "SHA2-256SUMS is not signed by the release key"),
            ("sums changed after signing",
             dict(sums_after_signing=f"{sha256(b'evil')}  yt-dlp\n"),
             "the signature of SHA2-256SUMS is bad"),
        ]
        for name, publish, reason in cases:
            with self.subTest(name):
                self.channel.publish("2099.04.04", init_prefix=self.marker_code(), **publish)
                self.assert_rejected(self.update(), SYSTEM_VERSION, reason)
                self.assertFalse(os.path.exists(os.path.join(self.scratch, self.MARKER_NAME)))
                self.assert_nothing_changed()

    def test_a_channel_that_is_not_https_is_refused_before_anything_is_fetched(self):
        cases = [
            ("plain http off the loopback interface",
             dict(baseURL="http://example.invalid/channels"), "is not https"),
            ("a file address", dict(baseURL="file:///etc"), "is not https"),
            ("a malformed address", dict(baseURL="http://[::1/channels"), "is not https"),
        ]
        for name, setting, reason in cases:
            with self.subTest(name):
                self.channel.publish("2099.04.04")
                self.settings(**setting)
                self.assert_rejected(self.update(), SYSTEM_VERSION, reason)
                self.assert_nothing_changed()
        self.assertEqual(self.web.requests(), [])

    def test_a_redirect_off_https_is_refused(self):
        self.channel.publish("2099.04.04")
        self.web.add_fault(f"/channels/{self.channel.name}/yt-dlp",
                           redirect="http://example.invalid/yt-dlp")
        self.addCleanup(self.web.clear_faults)
        self.assert_rejected(self.update(), SYSTEM_VERSION,
                             "the channel redirected to http://example.invalid/yt-dlp")
        self.assert_nothing_changed()

    def test_releases_that_fail_a_check_are_rejected_with_a_reason(self):
        cases = [
            ("archive not listed", dict(listed=False), SYSTEM_VERSION,
             "yt-dlp is not listed in SHA2-256SUMS"),
            ("member outside the package", dict(extra=[("yt_dlp/../../evil.py", b"x")]),
             "2099.04.04", "unsafe archive member"),
            ("absolute member", dict(extra=[("/tmp/evil.py", b"x")]), "2099.04.04",
             "unsafe archive member"),
            ("link member", dict(extra=[(link_member("yt_dlp_ejs/passwd"), b"/etc/passwd")]),
             "2099.04.04", "unsafe archive member"),
            ("no readable version", dict(version_text="tomorrow"), SYSTEM_VERSION,
             "yt_dlp/version.py names no valid version"),
            ("cannot be imported", dict(init_prefix=b"raise ImportError('broken build')\n"),
             "2099.04.04",
             f"test extraction failed: the engine ran yt-dlp {SYSTEM_VERSION}, not 2099.04.04"),
        ]
        for name, publish, version, reason in cases:
            with self.subTest(name):
                self.channel.publish("2099.04.04", **publish)
                self.assert_rejected(self.update(), version, reason)
                self.assert_nothing_changed()

    def test_a_release_whose_solver_cannot_run_with_orvane_jsc_is_rejected(self):
        cases = [
            ("no solver package", dict(solver=None),
             "the release has no JavaScript solver (yt_dlp_ejs)"),
            ("solver does not import",
             dict(solver=dict(SOLVER_FILES, **{"yt_dlp_ejs/_version.py": "raise ImportError('x')\n"})),
             "solver trial failed: yt_dlp_ejs does not load"),
            ("core script throws", dict(solver=solver_with(core="throw new Error('no jsc here');\n")),
             "solver trial failed: the solver failed in orvane-jsc"),
            ("library missing what the core uses", dict(solver=solver_with(lib="var lib={};\n")),
             "solver trial failed: the solver failed in orvane-jsc"),
            ("answer for the whole run is an error",
             dict(solver=solver_with(core="var jsc=function(i){return {type:'error',"
                                          "error:'unexpected structure'}};\n")),
             "solver trial failed: the solver answered with an error: unexpected structure"),
            ("answer without the challenge",
             dict(solver=solver_with(core="var jsc=function(i){return {type:'result',"
                                          "responses:[{type:'result',data:{}}]}};\n")),
             "solver trial failed: the solver's answer is malformed"),
        ]
        for name, publish, reason in cases:
            with self.subTest(name):
                self.channel.publish("2099.05.05", **publish)
                self.assert_rejected(self.update(), "2099.05.05", reason)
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
        cases = [
            ("unsigned", dict(signer=None), "2099.01.01", "publishes no signature"),
            ("no solver", dict(solver=None), "2099.07.07", "no JavaScript solver"),
        ]
        for name, publish, version, reason in cases:
            with self.subTest(name):
                self.channel.publish("2099.07.07", **publish)
                self.assert_rejected(self.update(), version, reason)
                self.assertEqual(self.state(), {"current": "2099.01.01", "previous": None})
                self.assertEqual(self.installed(), ["2099.01.01"])
                self.assertEqual(self.engine_version(), ("2099.01.01", "2099.01.01"))


class FailureTest(UpdateTest):
    def test_a_job_that_cannot_be_done_exits_with_a_failure_status(self):
        missing_key = os.path.join(self.scratch, "missing.asc")
        cases = [
            ("channel not served", "nowhere", None, 1, "HTTP 404"),
            ("invalid channel name", "../channels", None, 2, "invalid channel name"),
            ("empty channel name", "", None, 2, "invalid channel name"),
            ("unknown channel without the test setting", "beta", {}, 1, "unknown channel 'beta'"),
            ("a setting of an older version", "stable",
             {"channelBaseURL": self.web.url("/channels")}, 1, "unknown setting 'channelBaseURL'"),
            ("test keyring missing", None, {"testChannel": {
                "baseURL": self.web.url("/channels"), "keyring": missing_key}}, 1,
             "cannot use the release key"),
            ("test keyring not a key", None, {"testChannel": {
                "baseURL": self.web.url("/channels"), "keyring": "/etc/hostname"}}, 1,
             "not one armored public key block"),
            ("test keyring not absolute", None, {"testChannel": {
                "baseURL": self.web.url("/channels"), "keyring": "release.asc"}}, 1,
             "absolute path"),
            ("server not reachable", None, {"testChannel": {
                "baseURL": "http://127.0.0.1:9/channels", "keyring": self.release_key.public_key}},
             1, "cannot fetch"),
        ]
        self.channel.publish("2099.01.01")
        for name, channel, settings, status, message in cases:
            with self.subTest(name):
                if settings is None:
                    self.settings()
                else:
                    self.write_settings(settings)
                code, output, errors = self.run_script(channel if channel is not None
                                                       else self.channel.name)
                self.assertEqual(code, status, errors)
                self.assertIn(message, errors)
                self.assertIsNone(self.state())


def load_bundled_updater():
    """The update script as the bundle installs it, imported for its parts."""
    spec = importlib.util.spec_from_file_location(
        "bundled_update_engine", os.path.join(BUNDLE_ENGINE, "update_engine.py"))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


class ReleaseKeyTest(unittest.TestCase):
    def test_the_built_in_channels_are_yt_dlps_releases_signed_by_its_key(self):
        updater = load_bundled_updater()
        expected = {
            "stable": "https://github.com/yt-dlp/yt-dlp/releases/latest/download/",
            "nightly": "https://github.com/yt-dlp/yt-dlp-nightly-builds/releases/latest/download/",
        }
        for name, url in expected.items():
            with self.subTest(name):
                channel = updater.Channel.named(name, None)
                self.assertEqual(channel.url, url)
                self.assertEqual(os.path.dirname(channel.key_file), BUNDLE_ENGINE)
                keyring, fingerprint = updater.release_keyring(channel)
                self.assertEqual(fingerprint, UPSTREAM_FINGERPRINT)
                self.assertFalse(channel.allows("http://github.com/yt-dlp"), "https only")

    def test_a_key_file_that_is_not_exactly_one_public_key_is_refused(self):
        updater = load_bundled_updater()
        with open(os.path.join(BUNDLE_ENGINE, "engine-upstream.asc")) as handle:
            armored = handle.read()
        lines = armored.splitlines()
        checksum = next(i for i, line in enumerate(lines) if line.startswith("="))
        keyring = updater.dearmor(armored)
        cases = [
            ("checksum changed", "\n".join(lines[:checksum] + ["=AAAA"] + lines[checksum + 1:]),
             "checksum does not match"),
            ("two blocks", armored + armored, "not one armored public key block"),
            ("no armor", "just text\n", "not one armored public key block"),
        ]
        for name, text, message in cases:
            with self.subTest(name):
                with self.assertRaisesRegex(ValueError, message):
                    updater.dearmor(text)
        with self.assertRaisesRegex(ValueError, "holds 2 keys"):
            updater.key_fingerprint(keyring + keyring)


if __name__ == "__main__":
    unittest.main()
