#!/usr/bin/python3
"""Installs newer yt-dlp releases into Orvane's engine overlay, and rolls back.

    python3 -I -B update_engine.py OVERLAY CHANNEL     update from a channel
    python3 -I -B update_engine.py OVERLAY rollback    swap with the previous

On success it exits with status 0 and prints one JSON object:
    {"updated": bool, "version": text[, "rejected": true, "reason": text]}
    {"rolledBack": bool}
"version" is the version in use afterwards, or the one that was tried and
rejected (the one in use when the release was refused before its version
could be read). Any failure to do the job (no network, a channel that does not
answer, an unknown channel, a bad setting) exits with another status and says
why on standard error; a release that does not pass its checks is a
rejection, not a failure.

The channels are yt-dlp's own published releases:
    stable   https://github.com/yt-dlp/yt-dlp/releases/latest/download/
    nightly  https://github.com/yt-dlp/yt-dlp-nightly-builds/releases/latest/download/
Each offers three files:
    yt-dlp              a zip application (a shebang line, then zip data) with
                        the yt_dlp package and the yt_dlp_ejs JavaScript
                        solver package at its root
    SHA2-256SUMS        "<sha256 hex>  <file name>" per line
    SHA2-256SUMS.sig    an OpenPGP detached signature over SHA2-256SUMS

Nothing of a download is used before it is verified: gpgv, given a keyring
that holds only yt-dlp's release key (engine-upstream.asc beside this script,
fingerprint AC0C BBE6 848D 6A87 3464 AF4E 57CF 6593 3B5A 7581), must report a
valid signature of SHA2-256SUMS by that key, and the archive must match its
line there. Channels are reached over https only, redirects included. The
version is read from the archive's yt_dlp/version.py, which is not run. The
archive's yt_dlp and yt_dlp_ejs packages are unpacked with checked member
names and sizes; then, each in a process of its own, the solver must answer a
small synthetic challenge through orvane-jsc (ORVANE_JS_RUNTIME), and the
engine server on the new release must answer "version" and resolve a test
video, before the release is installed.

For the tests only, the overlay's update-settings.json may hold
    {"testChannel": {"baseURL": "<address>", "keyring": "<armored key file>",
                     "testURL": "<video address>"}}
Then a channel is <baseURL>/<channel name>/, signed by the one key in the
keyring file instead of yt-dlp's, and may also be plain http on the loopback
interface; "testURL" (optional) replaces the video the trial resolves.

The overlay keeps the release in use and the one before it:
    state.json           {"current": "<version>" | null, "previous": ...}
                         (null: the system's yt-dlp; no "previous", or a
                         null one: nothing to roll back to)
    versions/<version>/yt_dlp/...  versions/<version>/yt_dlp_ejs/...
Runs are serialised by a lock on the overlay's ".lock" file.
"""

import base64
import binascii
import compileall
import fcntl
import hashlib
import importlib.util
import json
import os
import re
import select
import shutil
import stat
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.parse
import urllib.request
import zipfile

CHANNELS = {
    "stable": "https://github.com/yt-dlp/yt-dlp/releases/latest/download/",
    "nightly": "https://github.com/yt-dlp/yt-dlp-nightly-builds/releases/latest/download/",
}
UPSTREAM_KEY_FILE = "engine-upstream.asc"
UPSTREAM_FINGERPRINT = "AC0CBBE6848D6A873464AF4E57CF65933B5A7581"
DEFAULT_TEST_URL = "https://www.youtube.com/watch?v=jNQXAC9IVRw"
SETTINGS_FILE = "update-settings.json"
TEST_CHANNEL_SETTING = "testChannel"
ARCHIVE_FILE = "yt-dlp"
SUMS_FILE = "SHA2-256SUMS"
SIGNATURE_FILE = "SHA2-256SUMS.sig"
# The top-level packages of a release that yt-dlp imports; the rest of the
# archive (__main__.py and the like) is left behind.
ENGINE_PACKAGES = ("yt_dlp", "yt_dlp_ejs")
SOLVER_PACKAGE = "yt_dlp_ejs"
LOOPBACK_HOSTS = ("127.0.0.1", "::1", "localhost")
CHECK_SOLVER_JOB = "--check-solver"

SMALL_FILE_LIMIT = 1 << 20
ARCHIVE_LIMIT = 256 << 20
UNPACKED_LIMIT = 512 << 20
MAX_MEMBERS = 20000
NETWORK_TIMEOUT = 60
TEST_TIMEOUT = 240
SOLVER_TIMEOUT = 120
GPGV_TIMEOUT = 60

CHANNEL_NAME = re.compile(r"[A-Za-z0-9][A-Za-z0-9._-]{0,63}")
VERSION = re.compile(r"\d{4}\.\d{2}\.\d{2}(\.\d+)*")
SUM_LINE = re.compile(r"([0-9a-fA-F]{64}) [ *](\S+)")
VERSION_ASSIGNMENT = re.compile(r"""^__version__\s*=\s*['"]([^'"]+)['"]""", re.MULTILINE)

# A player shaped like the site's (a function called on one object) that no
# real solver finds its functions in: a release's solver answers it with a
# result or with a per-request error, and either shows that its scripts load
# and run in orvane-jsc.
TRIAL_PLAYER = ('var _yt_player={};(function(g){var window=this;'
                'g.trial=function(a){return a.split("").reverse().join("")};})(_yt_player);')
TRIAL_CHALLENGE = "0rvane-tr1al"

HERE = os.path.dirname(os.path.abspath(__file__))


class Failure(Exception):
    """The job could not be done; exit status 1."""


class Rejected(Exception):
    """The release on offer does not pass its checks."""


# Versions and the overlay's state.

def version_key(text):
    return tuple(int(part) for part in text.split("."))


def system_version():
    """The version of the system's yt-dlp, read without importing it."""
    spec = importlib.util.find_spec("yt_dlp")
    if spec is None or not spec.submodule_search_locations:
        return None
    for folder in spec.submodule_search_locations:
        try:
            with open(os.path.join(folder, "version.py"), encoding="utf-8") as handle:
                match = VERSION_ASSIGNMENT.search(handle.read())
        except OSError:
            continue
        if match:
            return match.group(1)
    return None


class Overlay:
    def __init__(self, path):
        self.path = os.path.abspath(path)
        self.versions = os.path.join(self.path, "versions")

    def prepare(self):
        os.makedirs(self.versions, mode=0o700, exist_ok=True)
        os.chmod(self.path, 0o700)

    def lock(self):
        """Holds the overlay's lock until the returned file is closed."""
        fd = os.open(os.path.join(self.path, ".lock"),
                     os.O_RDWR | os.O_CREAT | os.O_NOFOLLOW | os.O_CLOEXEC, 0o600)
        handle = os.fdopen(fd, "r+")
        fcntl.flock(handle, fcntl.LOCK_EX)
        return handle

    def state(self):
        try:
            with open(os.path.join(self.path, "state.json"), encoding="utf-8") as handle:
                state = json.load(handle)
        except FileNotFoundError:
            return {"current": None}
        except (OSError, ValueError) as error:
            raise Failure(f"cannot read the overlay state: {error}") from error
        if not isinstance(state, dict):
            raise Failure("the overlay state is not a JSON object")
        for key in ("current", "previous"):
            value = state.get(key)
            if value is not None and not (isinstance(value, str) and VERSION.fullmatch(value)):
                raise Failure(f"the overlay state names an invalid {key} version")
        state.setdefault("current", None)
        return state

    def write_state(self, state):
        write_atomically(os.path.join(self.path, "state.json"),
                         (json.dumps(state, indent=1) + "\n").encode("utf-8"))

    def folder(self, version):
        return os.path.join(self.versions, version)

    def in_use(self, state):
        return state["current"] or system_version() or "?"

    def test_channel(self):
        """The test channel setting ({"baseURL", "keyring"[, "testURL"]}),
        or None when the overlay's settings name none."""
        try:
            with open(os.path.join(self.path, SETTINGS_FILE), encoding="utf-8") as handle:
                settings = json.load(handle)
        except FileNotFoundError:
            return None
        except (OSError, ValueError) as error:
            raise Failure(f"cannot read {SETTINGS_FILE}: {error}") from error
        if not isinstance(settings, dict):
            raise Failure(f"{SETTINGS_FILE} is not a JSON object")
        unknown = sorted(set(settings) - {TEST_CHANNEL_SETTING})
        if unknown:
            raise Failure(f"{SETTINGS_FILE}: unknown setting {unknown[0]!r}")
        if TEST_CHANNEL_SETTING not in settings:
            return None
        test = settings[TEST_CHANNEL_SETTING]
        if not isinstance(test, dict):
            raise Failure(f"{SETTINGS_FILE}: {TEST_CHANNEL_SETTING} must be an object")
        unknown = sorted(set(test) - {"baseURL", "keyring", "testURL"})
        if unknown:
            raise Failure(f"{SETTINGS_FILE}: unknown {TEST_CHANNEL_SETTING} setting {unknown[0]!r}")
        for key in ("baseURL", "keyring"):
            if not isinstance(test.get(key), str) or not test[key]:
                raise Failure(f"{SETTINGS_FILE}: {TEST_CHANNEL_SETTING} needs a {key} text")
        if not os.path.isabs(test["keyring"]):
            raise Failure(f"{SETTINGS_FILE}: the keyring must be an absolute path")
        test_url = test.get("testURL", DEFAULT_TEST_URL)
        if not isinstance(test_url, str) or urllib.parse.urlsplit(test_url).scheme not in ("http", "https"):
            raise Failure(f"{SETTINGS_FILE}: testURL must be an http or https address")
        return test

    def remove_unused(self, state):
        keep = {state.get("current"), state.get("previous")}
        for name in os.listdir(self.versions):
            if name not in keep:
                remove_tree(os.path.join(self.versions, name))


def write_atomically(path, data):
    folder = os.path.dirname(path)
    fd, temporary = tempfile.mkstemp(dir=folder, prefix=".tmp-")
    try:
        with os.fdopen(fd, "wb") as handle:
            handle.write(data)
            handle.flush()
            os.fsync(handle.fileno())
        os.replace(temporary, path)
    except BaseException:
        try:
            os.unlink(temporary)
        except OSError:
            pass
        raise


def remove_tree(path):
    shutil.rmtree(path, ignore_errors=True)


# Channels.

class Channel:
    """Where a channel's files are, whose key signs them, and the video a
    new release has to resolve."""

    def __init__(self, url, key_file, fingerprint, test_url, loopback_http):
        self.url = url
        self.key_file = key_file
        self.fingerprint = fingerprint  # None: the one key in key_file
        self.test_url = test_url
        self.loopback_http = loopback_http

    @classmethod
    def named(cls, name, test_setting):
        if test_setting is not None:
            base = test_setting["baseURL"].rstrip("/")
            return cls(f"{base}/{urllib.parse.quote(name)}/", test_setting["keyring"], None,
                       test_setting.get("testURL", DEFAULT_TEST_URL), loopback_http=True)
        if name not in CHANNELS:
            raise Failure(f"unknown channel {name!r} (known: {', '.join(sorted(CHANNELS))})")
        return cls(CHANNELS[name], os.path.join(HERE, UPSTREAM_KEY_FILE), UPSTREAM_FINGERPRINT,
                   DEFAULT_TEST_URL, loopback_http=False)

    def allows(self, url):
        """Whether files may be fetched from url: https, or plain http on the
        loopback interface for a test channel."""
        try:
            parts = urllib.parse.urlsplit(url)
            if not parts.hostname:
                return False
        except ValueError:
            return False
        if parts.scheme == "https":
            return True
        return self.loopback_http and parts.scheme == "http" and parts.hostname in LOOPBACK_HOSTS

    def check_address(self):
        if not self.allows(self.url):
            raise Rejected(f"the channel address {self.url} is not https")

    def file_url(self, name):
        return self.url + urllib.parse.quote(name)


# Downloads.

class ChannelRedirects(urllib.request.HTTPRedirectHandler):
    """Follows redirects only to addresses the channel itself may use, so a
    redirect can never downgrade a download to plain http."""

    def __init__(self, channel):
        super().__init__()
        self.channel = channel

    def redirect_request(self, req, fp, code, msg, headers, newurl):
        if not self.channel.allows(newurl):
            raise Rejected(f"the channel redirected to {newurl}, which is not https")
        return super().redirect_request(req, fp, code, msg, headers, newurl)


class Downloader:
    def __init__(self, channel):
        self.opener = urllib.request.OpenerDirector()
        for handler in (urllib.request.ProxyHandler({}), urllib.request.HTTPHandler(),
                        urllib.request.HTTPSHandler(), urllib.request.HTTPDefaultErrorHandler(),
                        ChannelRedirects(channel), urllib.request.HTTPErrorProcessor()):
            self.opener.add_handler(handler)

    def open(self, url):
        request = urllib.request.Request(url, headers={"User-Agent": "Orvane engine updater"})
        try:
            return self.opener.open(request, timeout=NETWORK_TIMEOUT)
        except urllib.error.HTTPError:
            raise
        except (urllib.error.URLError, OSError) as error:
            raise Failure(f"cannot fetch {url}: {error}") from error

    def fetch(self, url, limit, optional=False):
        """The body of url; None for a missing optional file."""
        try:
            with self.open(url) as response:
                data = response.read(limit + 1)
        except urllib.error.HTTPError as error:
            if optional and error.code == 404:
                return None
            raise Failure(f"cannot fetch {url}: HTTP {error.code}") from error
        except OSError as error:
            raise Failure(f"cannot fetch {url}: {error}") from error
        if len(data) > limit:
            raise Rejected(f"{url.rsplit('/', 1)[-1]} is larger than {limit} bytes")
        return data

    def fetch_to_file(self, url, path, limit):
        """Stores url's body in path; returns its SHA-256 in hexadecimal."""
        digest = hashlib.sha256()
        size = 0
        try:
            with self.open(url) as response, open(path, "xb") as out:
                while True:
                    chunk = response.read(1 << 16)
                    if not chunk:
                        break
                    size += len(chunk)
                    if size > limit:
                        raise Rejected(f"{url.rsplit('/', 1)[-1]} is larger than {limit} bytes")
                    digest.update(chunk)
                    out.write(chunk)
        except urllib.error.HTTPError as error:
            raise Failure(f"cannot fetch {url}: HTTP {error.code}") from error
        except OSError as error:
            raise Failure(f"cannot fetch {url}: {error}") from error
        return digest.hexdigest()


# The release key.

ARMOR_BEGIN = "-----BEGIN PGP PUBLIC KEY BLOCK-----"
ARMOR_END = "-----END PGP PUBLIC KEY BLOCK-----"
PUBLIC_KEY_TAG = 6
SECRET_KEY_TAGS = (5, 7)


def dearmor(text):
    """The binary OpenPGP packets of one ASCII-armored public key block."""
    lines = [line.strip() for line in text.splitlines()]
    if lines.count(ARMOR_BEGIN) != 1 or lines.count(ARMOR_END) != 1:
        raise ValueError("not one armored public key block")
    body = lines[lines.index(ARMOR_BEGIN) + 1:lines.index(ARMOR_END)]
    if "" not in body:
        raise ValueError("the armor has no blank line after its headers")
    body = body[body.index("") + 1:]
    checksum = None
    if body and body[-1].startswith("="):
        checksum = body.pop()[1:]
    try:
        data = base64.b64decode("".join(body), validate=True)
        expected = base64.b64decode(checksum, validate=True) if checksum is not None else None
    except (binascii.Error, ValueError):
        raise ValueError("the armor is not base64") from None
    if expected is not None and crc24(data).to_bytes(3, "big") != expected:
        raise ValueError("the armor checksum does not match")
    return data


def crc24(data):
    crc = 0xB704CE
    for byte in data:
        crc ^= byte << 16
        for _ in range(8):
            crc <<= 1
            if crc & 0x1000000:
                crc ^= 0x1864CFB
    return crc & 0xFFFFFF


def packets(data):
    """(tag, body) of each OpenPGP packet in data."""
    at = 0
    while at < len(data):
        header = data[at]
        at += 1
        if not header & 0x80:
            raise ValueError("not an OpenPGP packet")
        if header & 0x40:
            tag = header & 0x3F
            if at >= len(data):
                raise ValueError("truncated packet header")
            first = data[at]
            if first < 192:
                length, at = first, at + 1
            elif first < 224:
                if at + 1 >= len(data):
                    raise ValueError("truncated packet header")
                length, at = ((first - 192) << 8) + data[at + 1] + 192, at + 2
            elif first == 255:
                length, at = int.from_bytes(data[at + 1:at + 5], "big"), at + 5
            else:
                raise ValueError("partial packet lengths have no place in a key")
        else:
            tag, kind = (header >> 2) & 0x0F, header & 0x03
            if kind == 3:
                raise ValueError("indeterminate packet lengths have no place in a key")
            size = 1 << kind
            length, at = int.from_bytes(data[at:at + size], "big"), at + size
        if at + length > len(data):
            raise ValueError("truncated packet")
        yield tag, data[at:at + length]
        at += length


def key_fingerprint(keyring):
    """The fingerprint of the only primary key in a binary keyring."""
    primaries = []
    for tag, body in packets(keyring):
        if tag in SECRET_KEY_TAGS:
            raise ValueError("the keyring holds a secret key")
        if tag == PUBLIC_KEY_TAG:
            primaries.append(body)
    if len(primaries) != 1:
        raise ValueError(f"the keyring holds {len(primaries)} keys, not one")
    body = primaries[0]
    if not body or body[0] != 4:
        raise ValueError("the key is not an OpenPGP version 4 key")
    return hashlib.sha1(b"\x99" + len(body).to_bytes(2, "big") + body).hexdigest().upper()


def release_keyring(channel):
    """The channel's key as a binary keyring, and its fingerprint."""
    try:
        with open(channel.key_file, encoding="ascii") as handle:
            keyring = dearmor(handle.read())
        fingerprint = key_fingerprint(keyring)
    except (OSError, UnicodeDecodeError, ValueError) as error:
        raise Failure(f"cannot use the release key {channel.key_file}: {error}") from error
    if channel.fingerprint is not None and fingerprint != channel.fingerprint:
        raise Failure(f"the release key {channel.key_file} is {fingerprint}, "
                      f"not {channel.fingerprint}")
    return keyring, fingerprint


# Verification.

def check_signature(folder, keyring, fingerprint, sums_path, signature_path):
    """gpgv, with a keyring of only the release key, must report a good
    signature of the sums file by exactly that key."""
    gpgv = shutil.which("gpgv", path=os.environ.get("PATH") or "/usr/bin:/bin")
    if gpgv is None:
        raise Failure("cannot check the release signature: gpgv is not installed")
    home = os.path.join(folder, "gnupg")
    os.mkdir(home, 0o700)
    keyring_path = os.path.join(folder, "release-key.gpg")
    with open(keyring_path, "xb") as handle:
        handle.write(keyring)
    try:
        done = subprocess.run(
            [gpgv, "--homedir", home, "--keyring", keyring_path, "--status-fd", "1",
             signature_path, sums_path],
            stdin=subprocess.DEVNULL, capture_output=True, timeout=GPGV_TIMEOUT,
            env={"PATH": "/usr/bin:/bin", "HOME": home, "LC_ALL": "C"})
    except (OSError, subprocess.TimeoutExpired) as error:
        raise Failure(f"cannot run gpgv: {error}") from error
    status = [line.split()[1:] for line in done.stdout.decode("utf-8", "replace").splitlines()
              if line.startswith("[GNUPG:] ")]
    keywords = {fields[0] for fields in status if fields}
    signers = {fields[-1].upper() for fields in status if fields and fields[0] == "VALIDSIG"}
    if done.returncode == 0 and "GOODSIG" in keywords and signers == {fingerprint}:
        return
    if "BADSIG" in keywords:
        raise Rejected(f"the signature of {SUMS_FILE} is bad")
    if keywords & {"ERRSIG", "NO_PUBKEY"} or (signers and signers != {fingerprint}):
        raise Rejected(f"{SUMS_FILE} is not signed by the release key {fingerprint}")
    if keywords & {"EXPSIG", "EXPKEYSIG", "REVKEYSIG"}:
        raise Rejected(f"the signature of {SUMS_FILE} is expired or its key revoked")
    detail = done.stderr.decode("utf-8", "replace").strip().splitlines()
    raise Rejected(f"the signature of {SUMS_FILE} does not verify"
                   + (f" ({detail[-1]})" if detail else ""))


def parse_sums(data):
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError:
        raise Rejected(f"{SUMS_FILE} is not text") from None
    sums = {}
    for line in text.splitlines():
        if not line.strip():
            continue
        match = SUM_LINE.fullmatch(line.strip())
        if not match:
            raise Rejected(f"{SUMS_FILE} has a malformed line")
        sums[match.group(2)] = match.group(1).lower()
    return sums


def expect_sum(sums, name, actual):
    if name not in sums:
        raise Rejected(f"{name} is not listed in {SUMS_FILE}")
    if sums[name] != actual:
        raise Rejected(f"checksum mismatch for {name}")


def fetch_verified_archive(channel, staging):
    """Downloads the channel's archive into staging once its sums carry the
    release key's signature and it matches them; returns its path."""
    keyring, fingerprint = release_keyring(channel)
    channel.check_address()
    downloader = Downloader(channel)
    sums = downloader.fetch(channel.file_url(SUMS_FILE), SMALL_FILE_LIMIT)
    signature = downloader.fetch(channel.file_url(SIGNATURE_FILE), SMALL_FILE_LIMIT,
                                 optional=True)
    if signature is None:
        raise Rejected(f"the channel publishes no signature ({SIGNATURE_FILE})")
    sums_path = os.path.join(staging, SUMS_FILE)
    signature_path = os.path.join(staging, SIGNATURE_FILE)
    for path, data in ((sums_path, sums), (signature_path, signature)):
        with open(path, "xb") as handle:
            handle.write(data)
    check_signature(staging, keyring, fingerprint, sums_path, signature_path)
    listed = parse_sums(sums)
    if ARCHIVE_FILE not in listed:
        raise Rejected(f"{ARCHIVE_FILE} is not listed in {SUMS_FILE}")
    archive_path = os.path.join(staging, "archive.zip")
    digest = downloader.fetch_to_file(channel.file_url(ARCHIVE_FILE), archive_path, ARCHIVE_LIMIT)
    expect_sum(listed, ARCHIVE_FILE, digest)
    return archive_path


# The release archive.

class ReleaseArchive:
    """A verified release: a zip, possibly after a shebang line, with the
    engine's packages at its root."""

    def __init__(self, path):
        try:
            self.zip = zipfile.ZipFile(path)
        except (zipfile.BadZipFile, OSError) as error:
            raise Rejected(f"the archive is not a zip file: {error}") from None
        self.members = self.zip.infolist()

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.zip.close()

    def version(self):
        """yt-dlp's version as its version.py assigns it; not run."""
        member = next((m for m in self.members if m.filename == "yt_dlp/version.py"), None)
        if member is None:
            raise Rejected("the archive does not hold yt_dlp/version.py")
        if member.file_size > SMALL_FILE_LIMIT:
            raise Rejected("yt_dlp/version.py is larger than the limit")
        try:
            text = self.zip.read(member).decode("utf-8")
        except (zipfile.BadZipFile, OSError, RuntimeError, UnicodeDecodeError) as error:
            raise Rejected(f"cannot read yt_dlp/version.py: {error}") from None
        match = VERSION_ASSIGNMENT.search(text)
        if not match or not VERSION.fullmatch(match.group(1)):
            raise Rejected("yt_dlp/version.py names no valid version")
        return match.group(1)

    def unpack(self, destination):
        """Unpacks the engine's packages into destination."""
        if len(self.members) > MAX_MEMBERS:
            raise Rejected("the archive has too many members")
        total = 0
        chosen = []
        for member in self.members:
            name = member.filename
            parts = name.split("/")
            if (name.startswith("/") or "\\" in name or "\0" in name
                    or any(part in ("..", ".") for part in parts)):
                raise Rejected(f"unsafe archive member: {name!r}")
            # Links and devices are refused; a member without a file type
            # (zips written without Unix modes) is a plain file.
            kind = stat.S_IFMT(member.external_attr >> 16)
            if kind not in (0, stat.S_IFREG, stat.S_IFDIR):
                raise Rejected(f"unsafe archive member: {name!r}")
            if parts[0] not in ENGINE_PACKAGES or len(parts) < 2 or member.is_dir():
                continue
            if "__pycache__" in parts:
                continue
            total += member.file_size
            if total > UNPACKED_LIMIT:
                raise Rejected("the archive unpacks to more than the limit")
            chosen.append(member)
        if not any(m.filename == "yt_dlp/__init__.py" for m in chosen):
            raise Rejected("the archive does not hold the yt_dlp package")
        os.makedirs(destination, mode=0o755)
        for member in chosen:
            target = os.path.join(destination, *member.filename.split("/"))
            try:
                os.makedirs(os.path.dirname(target), mode=0o755, exist_ok=True)
                with self.zip.open(member) as source, open(target, "xb") as out:
                    shutil.copyfileobj(source, out)
            except (zipfile.BadZipFile, OSError, RuntimeError) as error:
                raise Rejected(f"cannot unpack {member.filename}: {error}") from None
            os.chmod(target, 0o644)


def compile_release(folder, final_folder):
    """Writes the bytecode of every module of the unpacked release beside
    its source, once, at install. The engine runs with -B, so without it
    each start compiles every module it imports again: a second or more
    before the first link resolves. Tracebacks name the folder the release
    is installed in. Bytecode only saves time: a module that does not
    compile, or a write that fails, leaves the source, which the trial
    imports and judges, and nothing is printed on the output the
    application reads."""
    try:
        compileall.compile_dir(folder, ddir=final_folder, quiet=2)
    except OSError as error:
        print(f"update_engine.py: the release's bytecode was not written: {error}", file=sys.stderr)


# The trial of a new release.

def trial_environment(overlay=None):
    environment = {key: os.environ[key] for key in ("HOME", "PATH", "TMPDIR", "ORVANE_JS_RUNTIME")
                   if key in os.environ}
    environment["PYTHONDONTWRITEBYTECODE"] = "1"
    if overlay is not None:
        environment["ORVANE_ENGINE_OVERLAY"] = overlay
    return environment


def last_line(data):
    lines = data.decode("utf-8", "replace").strip().splitlines()
    return lines[-1] if lines else ""


def test_solver(folder):
    """The release's JavaScript solver must import and answer a synthetic
    challenge through orvane-jsc, in a process of its own."""
    if not os.path.isfile(os.path.join(folder, SOLVER_PACKAGE, "__init__.py")):
        raise Rejected(f"the release has no JavaScript solver ({SOLVER_PACKAGE})")
    # The check's own run of orvane-jsc times out first, so that its reason
    # is the one reported.
    try:
        done = subprocess.run([sys.executable, "-I", "-B", os.path.abspath(__file__),
                               CHECK_SOLVER_JOB, folder],
                              stdin=subprocess.DEVNULL, capture_output=True,
                              env=trial_environment(), timeout=SOLVER_TIMEOUT + 30,
                              close_fds=True)
    except subprocess.TimeoutExpired:
        raise Rejected("solver trial failed: it did not finish in time") from None
    try:
        verdict = json.loads(done.stdout) if done.returncode == 0 else None
    except ValueError:
        verdict = None
    if not isinstance(verdict, dict):
        detail = last_line(done.stderr)
        raise Rejected("solver trial failed: the check did not report"
                       + (f" ({detail})" if detail else ""))
    if verdict.get("answered") is not True:
        raise Rejected(f"solver trial failed: {verdict.get('reason') or 'no reason given'}")


def solver_script(lib, core, request):
    """The script that runs the solver on request, as yt-dlp composes it for
    a QuickJS-like runtime: the library, then the core defining jsc()."""
    return (f"{lib}\nObject.assign(globalThis, lib);\n{core}\n"
            f"console.log(JSON.stringify(jsc({json.dumps(request)})));\n")


def solver_answer_problem(output, challenges):
    """Why the solver's output is no answer to the challenges; None when it
    is one: a result per request, each mapping every challenge to a text or
    naming an error of its own."""
    try:
        answer = json.loads(output)
    except ValueError:
        return "the solver printed no JSON"
    if not isinstance(answer, dict) or answer.get("type") != "result":
        error = answer.get("error") if isinstance(answer, dict) else None
        return f"the solver answered with an error: {error}" if error else "the solver gave no result"
    responses = answer.get("responses")
    if not isinstance(responses, list) or len(responses) != 1 or not isinstance(responses[0], dict):
        return "the solver did not answer the request"
    response = responses[0]
    if response.get("type") == "error" and isinstance(response.get("error"), str):
        return None
    data = response.get("data")
    if (response.get("type") == "result" and isinstance(data, dict)
            and all(isinstance(data.get(challenge), str) for challenge in challenges)):
        return None
    return "the solver's answer is malformed"


def check_solver(folder):
    """In the trial's own process: imports the solver from folder and runs it
    once through orvane-jsc. Returns {"answered": bool[, "reason": text]}."""
    runtime = os.environ.get("ORVANE_JS_RUNTIME")
    if not runtime or not os.access(runtime, os.X_OK):
        return {"answered": False, "reason": f"the JavaScript runtime {runtime or '?'} is missing"}
    sys.path.insert(0, folder)
    try:
        import yt_dlp_ejs
        import yt_dlp_ejs.yt.solver as solver
        lib, core = solver.lib(), solver.core()
    except Exception as error:  # noqa: BLE001 - any failure of the package
        return {"answered": False, "reason": f"{SOLVER_PACKAGE} does not load: {error}"}
    inside = os.path.realpath(folder) + os.sep
    for module in (yt_dlp_ejs, solver):
        if not os.path.realpath(getattr(module, "__file__", None) or "").startswith(inside):
            return {"answered": False, "reason": f"{module.__name__} is not the release's own"}
    if not isinstance(getattr(yt_dlp_ejs, "version", None), str):
        return {"answered": False, "reason": f"{SOLVER_PACKAGE} names no version"}
    if not isinstance(lib, str) or not isinstance(core, str):
        return {"answered": False, "reason": "the solver scripts are not texts"}
    request = {"type": "player", "player": TRIAL_PLAYER, "output_preprocessed": False,
               "requests": [{"type": "n", "challenges": [TRIAL_CHALLENGE]}]}
    fd, script = tempfile.mkstemp(suffix=".js")
    try:
        with os.fdopen(fd, "w", encoding="utf-8") as handle:
            handle.write(solver_script(lib, core, request))
        done = subprocess.run([runtime, "--script", script], stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=SOLVER_TIMEOUT, close_fds=True)
    except subprocess.TimeoutExpired:
        return {"answered": False, "reason": "the solver did not finish in orvane-jsc"}
    finally:
        os.unlink(script)
    if done.returncode != 0:
        return {"answered": False, "reason": "the solver failed in orvane-jsc: "
                + (last_line(done.stderr) or f"status {done.returncode}")}
    problem = solver_answer_problem(done.stdout, [TRIAL_CHALLENGE])
    return {"answered": False, "reason": problem} if problem else {"answered": True}


def test_release(staging, version, test_url):
    """Runs the engine server on the unpacked release in a process of its
    own: it must report the release's version and resolve the test video."""
    overlay = os.path.join(staging, "overlay")
    os.makedirs(os.path.join(overlay, "versions"), mode=0o700)
    os.rename(os.path.join(staging, "unpacked"), os.path.join(overlay, "versions", version))
    write_atomically(os.path.join(overlay, "state.json"),
                     json.dumps({"current": version}).encode("utf-8"))
    server = os.path.join(HERE, "resolverd.py")
    with tempfile.TemporaryFile() as errors:
        process = subprocess.Popen([sys.executable, "-I", "-B", server],
                                   env=trial_environment(overlay), stdin=subprocess.PIPE,
                                   stdout=subprocess.PIPE, stderr=errors, close_fds=True)
        try:
            replies = converse(process, [{"id": 1, "op": "version"},
                                         {"id": 2, "op": "resolve", "url": test_url}])
        finally:
            if process.poll() is None:
                process.kill()
            process.wait()
            for stream in (process.stdin, process.stdout):
                try:
                    stream.close()
                except OSError:
                    pass
        errors.seek(0)
        detail = errors.read().decode("utf-8", "replace").strip().splitlines()
    if replies is None:
        raise Rejected("test extraction failed: the engine did not answer" +
                       (f" ({detail[-1]})" if detail else ""))
    reported = replies[1].get("result", {}).get("version") if replies[1].get("ok") else None
    if reported != version:
        raise Rejected(f"test extraction failed: the engine ran yt-dlp {reported or '?'}, not {version}")
    resolved = replies[2]
    if not resolved.get("ok"):
        raise Rejected(f"test extraction failed: {resolved.get('error') or 'no reason given'}")
    info = resolved.get("result")
    if not isinstance(info, dict) or not (info.get("formats") or info.get("url")):
        raise Rejected("test extraction failed: the test video gave no stream")
    return os.path.join(overlay, "versions", version)


def converse(process, requests):
    """Sends requests, then reads the ready line and one reply per request
    (by id) within the time-out; None when the engine falls silent."""
    try:
        for request in requests:
            process.stdin.write((json.dumps(request) + "\n").encode("utf-8"))
        process.stdin.flush()
    except OSError:
        return None  # it ended before it read a line
    wanted = {request["id"] for request in requests}
    replies, buffer, ready = {}, b"", False
    deadline = time.monotonic() + TEST_TIMEOUT
    fd = process.stdout.fileno()
    while not ready or not wanted.issubset(replies):
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            return None
        chunk = os.read(fd, 1 << 16)
        if not chunk:
            return None
        buffer += chunk
        *lines, buffer = buffer.split(b"\n")
        for line in lines:
            try:
                message = json.loads(line)
            except ValueError:
                continue
            if not isinstance(message, dict):
                continue
            if message.get("ready") is True:
                ready = True
            elif message.get("id") in wanted:
                replies[message["id"]] = message
    return replies


# The jobs.

def update(overlay, channel_name):
    overlay.prepare()
    with overlay.lock():
        channel = Channel.named(channel_name, overlay.test_channel())
        state = overlay.state()
        in_use = overlay.in_use(state)

        version = None
        staging = tempfile.mkdtemp(prefix=".staging-", dir=overlay.path)
        try:
            archive_path = fetch_verified_archive(channel, staging)
            unpacked = os.path.join(staging, "unpacked")
            with ReleaseArchive(archive_path) as archive:
                version = archive.version()
                if in_use != "?" and VERSION.fullmatch(in_use) and version_key(version) <= version_key(in_use):
                    return {"updated": False, "version": in_use}
                archive.unpack(unpacked)
            compile_release(unpacked, overlay.folder(version))
            test_solver(unpacked)
            tested = test_release(staging, version, channel.test_url)

            destination = overlay.folder(version)
            remove_tree(destination)
            os.rename(tested, destination)
            overlay.write_state({"current": version, "previous": state["current"]})
            overlay.remove_unused({"current": version, "previous": state["current"]})
            return {"updated": True, "version": version}
        except Rejected as rejection:
            return {"updated": False, "version": version or in_use, "rejected": True,
                    "reason": str(rejection)}
        finally:
            remove_tree(staging)


def rollback(overlay):
    """Swaps the release in use with the one before it. The release it
    leaves becomes the previous one: it was verified, and a roll-back after a
    failure that no engine could mend (a dead link) must cost nothing. Back
    to the system's yt-dlp it never goes: that one is older than any release
    the overlay installed, so there is no previous release to return to."""
    if not os.path.isdir(overlay.path):
        return {"rolledBack": False}
    with overlay.lock():
        state = overlay.state()
        previous = state.get("previous")
        if previous is None:
            return {"rolledBack": False}
        if not os.path.isfile(os.path.join(overlay.folder(previous), "yt_dlp", "__init__.py")):
            raise Failure(f"the previous release {previous} is missing from the overlay")
        swapped = {"current": previous, "previous": state["current"]}
        overlay.write_state(swapped)
        overlay.remove_unused(swapped)
        return {"rolledBack": True}


def main(argv):
    if len(argv) == 3 and argv[1] == CHECK_SOLVER_JOB:
        result = check_solver(os.path.abspath(argv[2]))
        sys.stdout.write(json.dumps(result) + "\n")
        sys.stdout.flush()
        return 0
    if len(argv) != 3:
        print("usage: update_engine.py OVERLAY (CHANNEL | rollback)", file=sys.stderr)
        return 2
    overlay, job = Overlay(argv[1]), argv[2]
    if job != "rollback" and not CHANNEL_NAME.fullmatch(job):
        print(f"update_engine.py: invalid channel name {job!r}", file=sys.stderr)
        return 2
    try:
        result = rollback(overlay) if job == "rollback" else update(overlay, job)
    except Failure as failure:
        print(f"update_engine.py: {failure}", file=sys.stderr)
        return 1
    except OSError as error:
        print(f"update_engine.py: {error}", file=sys.stderr)
        return 1
    sys.stdout.write(json.dumps(result) + "\n")
    sys.stdout.flush()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
