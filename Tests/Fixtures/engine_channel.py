#!/usr/bin/python3
"""Lays out a local engine update channel, as yt-dlp publishes its releases,
signed with an OpenPGP key made here and now:

    engine_channel.py FOLDER NAME=VERSION [NAME=VERSION ...]

FOLDER/NAME/ gets, per channel, "yt-dlp" (a zip application holding this
machine's yt_dlp package renumbered to VERSION and a small stand-in for the
JavaScript solver package), "SHA2-256SUMS" and its detached signature
"SHA2-256SUMS.sig"; FOLDER/keyring.asc the signing key's public half, the one
key the update script's test channel trusts. The private half is thrown away
with the key's GNUPGHOME before the script ends. Prints FOLDER/keyring.asc.
"""

import hashlib
import io
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import zipfile

# The update script's trial asks the solver to answer a synthetic challenge
# through orvane-jsc; this one answers every challenge with its reversal.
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
    "yt_dlp_ejs/yt/solver/lib.min.js":
        'var lib={reverse:function(s){return s.split("").reverse().join("")}};\n',
    "yt_dlp_ejs/yt/solver/core.min.js": (
        "var jsc=function(input){return {type:'result',responses:input.requests.map("
        "function(r){var data={};r.challenges.forEach(function(c){data[c]=reverse(c)});"
        "return {type:'result',data:data}})}};\n"),
}
VERSION = re.compile(r"\d{4}\.\d{2}\.\d{2}(\.\d+)*")


def package_files():
    """(name in the archive, bytes) of this machine's yt_dlp package."""
    import yt_dlp
    root = os.path.dirname(os.path.abspath(yt_dlp.__file__))
    files = []
    for folder, subfolders, names in os.walk(root):
        subfolders[:] = sorted(d for d in subfolders if d != "__pycache__")
        for name in sorted(names):
            if name.endswith(".pyc"):
                continue
            path = os.path.join(folder, name)
            with open(path, "rb") as handle:
                files.append(("yt_dlp/" + os.path.relpath(path, root).replace(os.sep, "/"),
                              handle.read()))
    return files


def release(files, version):
    data = io.BytesIO()
    # Stored, not deflated: the archive is made per test run and read once.
    with zipfile.ZipFile(data, "w", zipfile.ZIP_STORED) as archive:
        archive.writestr("__main__.py", "import yt_dlp\nyt_dlp.main()\n")
        for name, content in files:
            if name == "yt_dlp/version.py":
                content = re.sub(rb"__version__ = '[^']*'",
                                 b"__version__ = '" + version.encode() + b"'", content)
            archive.writestr(name, content)
        for name, content in SOLVER_FILES.items():
            archive.writestr(name, content)
    return b"#!/usr/bin/env python3\n" + data.getvalue()


class SigningKey:
    """An Ed25519 signing key in a GNUPGHOME of its own."""

    def __init__(self, folder):
        # The agent's sockets lie in the home, and a socket's path has room
        # for 107 bytes: under a test's folder of folders it can run out (by
        # two bytes with a scratch folder two letters longer), and gpg then
        # fails for want of an agent. The runtime folder is the sockets' place.
        runtime = os.environ.get("XDG_RUNTIME_DIR")
        self.home = tempfile.mkdtemp(prefix="gnupg-", dir=runtime or folder)
        self.gpg("--quick-gen-key", "Orvane kit channel <channel@orvane.invalid>",
                 "ed25519", "sign", "never")

    def gpg(self, *arguments):
        done = subprocess.run(["gpg", "--homedir", self.home, "--batch", "--quiet", "--yes",
                               "--pinentry-mode", "loopback", "--passphrase", "", *arguments],
                              capture_output=True)
        if done.returncode != 0:
            raise RuntimeError("gpg %s failed: %s" % (arguments[0],
                                                       done.stderr.decode(errors="replace")))
        return done.stdout

    def close(self):
        subprocess.run(["gpgconf", "--homedir", self.home, "--kill", "gpg-agent"],
                       capture_output=True)
        # The agent removes its sockets as it exits, after gpgconf returned.
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline and any(
                name.startswith("S.") for name in os.listdir(self.home)):
            time.sleep(0.05)
        shutil.rmtree(self.home, ignore_errors=True)


def publish(folder, offers):
    files = package_files()
    key = SigningKey(folder)
    try:
        keyring = os.path.join(folder, "keyring.asc")
        with open(keyring, "wb") as handle:
            handle.write(key.gpg("--armor", "--export"))
        for name, version in offers:
            channel = os.path.join(folder, name)
            os.makedirs(channel)
            archive = release(files, version)
            with open(os.path.join(channel, "yt-dlp"), "wb") as handle:
                handle.write(archive)
            sums = os.path.join(channel, "SHA2-256SUMS")
            with open(sums, "w", encoding="ascii") as handle:
                handle.write("%s  yt-dlp\n" % hashlib.sha256(archive).hexdigest())
            key.gpg("--detach-sign", "--output", sums + ".sig", sums)
    finally:
        key.close()
    return keyring


def main(argv):
    if len(argv) < 3:
        print(__doc__.strip().splitlines()[3].strip(), file=sys.stderr)
        return 2
    offers = []
    for offer in argv[2:]:
        name, _, version = offer.partition("=")
        if not re.fullmatch(r"[a-z][a-z0-9-]*", name) or not VERSION.fullmatch(version):
            print("engine_channel.py: not NAME=VERSION: %r" % offer, file=sys.stderr)
            return 2
        offers.append((name, version))
    os.makedirs(argv[1], exist_ok=True)
    print(publish(os.path.abspath(argv[1]), offers))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
