#!/usr/bin/python3
"""Installs newer yt-dlp releases into Orvane's engine overlay, and rolls back.

    python3 -I -B update_engine.py OVERLAY CHANNEL     update from a channel
    python3 -I -B update_engine.py OVERLAY rollback    back to the previous

On success it exits with status 0 and prints one JSON object:
    {"updated": bool, "version": text[, "rejected": true, "reason": text]}
    {"rolledBack": bool}
"version" is the version in use afterwards, or the one that was tried and
rejected (the one in use when the release was refused before its version
could be trusted). Any failure to do the job (no network, a channel that does not
answer, a bad setting) exits with another status and says why on standard
error; a release that does not pass its checks is a rejection, not a failure.

A channel is a folder of files under the channel base address:
    <base>/<channel>/SHA2-256SUMS      "<sha256 hex>  <file name>" per line
    <base>/<channel>/SHA2-256SUMS.sig  optional: the base64 Ed25519 signature
                                       of SHA2-256SUMS
    <base>/<channel>/release.json      {"version": "2024.05.27",
                                        "archive": "<file name>"}
    <base>/<channel>/<archive>         a zip with the yt_dlp package at its
                                       root (yt-dlp's own zipimport build is one)
The base is https://updates.orvane.app/engine unless the overlay's
update-settings.json names another in "channelBaseURL"; its "testURL" names
the video that a new release must resolve before it is used.

Nothing of a download runs before it is verified: release.json and the
archive must match SHA2-256SUMS, and SHA2-256SUMS must carry a valid
signature by a key in engine-release-keys.txt beside this script when that
file pins any key (a signed channel without pinned keys is refused, since the
signature cannot be checked). The archive is unpacked with checked member
names; then the new release has to answer the engine server's "version" and
resolve the test video, in a process of its own, before it is installed.

The overlay keeps the release in use and the one before it:
    state.json           {"current": "<version>" | null, "previous": ...}
                         (no "previous": nothing to roll back to; null: the
                         system's yt-dlp)
    versions/<version>/yt_dlp/...
Runs are serialised by a lock on the overlay's ".lock" file.
"""

import base64
import binascii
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

DEFAULT_CHANNEL_BASE = "https://updates.orvane.app/engine"
DEFAULT_TEST_URL = "https://www.youtube.com/watch?v=jNQXAC9IVRw"
SETTINGS_FILE = "update-settings.json"
KEYS_FILE = "engine-release-keys.txt"
SUMS_FILE = "SHA2-256SUMS"
SIGNATURE_FILE = "SHA2-256SUMS.sig"
RELEASE_FILE = "release.json"

SMALL_FILE_LIMIT = 1 << 20
ARCHIVE_LIMIT = 256 << 20
UNPACKED_LIMIT = 512 << 20
MAX_MEMBERS = 20000
NETWORK_TIMEOUT = 60
TEST_TIMEOUT = 240

CHANNEL_NAME = re.compile(r"[A-Za-z0-9][A-Za-z0-9._-]{0,63}")
VERSION = re.compile(r"\d{4}\.\d{2}\.\d{2}(\.\d+)*")
FILE_NAME = re.compile(r"[A-Za-z0-9][A-Za-z0-9._-]{0,127}")
SUM_LINE = re.compile(r"([0-9a-fA-F]{64}) [ *](\S+)")
VERSION_ASSIGNMENT = re.compile(r"""^__version__\s*=\s*['"]([^'"]+)['"]""", re.MULTILINE)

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

    def settings(self):
        try:
            with open(os.path.join(self.path, SETTINGS_FILE), encoding="utf-8") as handle:
                settings = json.load(handle)
        except FileNotFoundError:
            return {}
        except (OSError, ValueError) as error:
            raise Failure(f"cannot read {SETTINGS_FILE}: {error}") from error
        if not isinstance(settings, dict):
            raise Failure(f"{SETTINGS_FILE} is not a JSON object")
        for key in ("channelBaseURL", "testURL"):
            if key in settings:
                value = settings[key]
                if not isinstance(value, str) or urllib.parse.urlsplit(value).scheme not in ("http", "https"):
                    raise Failure(f"{SETTINGS_FILE}: {key} must be an http or https address")
        return settings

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


# Downloads.

class HttpOnlyRedirects(urllib.request.HTTPRedirectHandler):
    def redirect_request(self, req, fp, code, msg, headers, newurl):
        if urllib.parse.urlsplit(newurl).scheme not in ("http", "https"):
            raise urllib.error.HTTPError(newurl, code, "redirect to a non-HTTP address refused",
                                         headers, fp)
        return super().redirect_request(req, fp, code, msg, headers, newurl)


_opener = urllib.request.OpenerDirector()
for _handler in (urllib.request.ProxyHandler({}), urllib.request.HTTPHandler(),
                 urllib.request.HTTPSHandler(), urllib.request.HTTPDefaultErrorHandler(),
                 HttpOnlyRedirects(), urllib.request.HTTPErrorProcessor()):
    _opener.add_handler(_handler)


def open_url(url):
    request = urllib.request.Request(url, headers={"User-Agent": "Orvane engine updater"})
    try:
        return _opener.open(request, timeout=NETWORK_TIMEOUT)
    except urllib.error.HTTPError:
        raise
    except (urllib.error.URLError, OSError) as error:
        raise Failure(f"cannot fetch {url}: {error}") from error


def fetch(url, limit, optional=False):
    """The body of url; None for a missing optional file."""
    try:
        with open_url(url) as response:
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


def fetch_to_file(url, path, limit):
    """Stores url's body in path; returns its SHA-256 in hexadecimal."""
    digest = hashlib.sha256()
    size = 0
    try:
        with open_url(url) as response, open(path, "xb") as out:
            while True:
                chunk = response.read(1 << 16)
                if not chunk:
                    break
                size += len(chunk)
                if size > limit:
                    raise Rejected(f"{os.path.basename(path)} is larger than {limit} bytes")
                digest.update(chunk)
                out.write(chunk)
    except urllib.error.HTTPError as error:
        raise Failure(f"cannot fetch {url}: HTTP {error.code}") from error
    except OSError as error:
        raise Failure(f"cannot fetch {url}: {error}") from error
    return digest.hexdigest()


# Verification.

def pinned_keys():
    path = os.path.join(HERE, KEYS_FILE)
    try:
        with open(path, encoding="utf-8") as handle:
            lines = handle.read().splitlines()
    except FileNotFoundError:
        return []
    except OSError as error:
        raise Failure(f"cannot read {KEYS_FILE}: {error}") from error
    keys = []
    for line in lines:
        line = line.split("#", 1)[0].strip()
        if not line:
            continue
        try:
            raw = bytes.fromhex(line)
        except ValueError:
            raw = b""
        if len(raw) != 32:
            raise Failure(f"{KEYS_FILE} holds a line that is not a 32-byte hexadecimal key")
        keys.append(raw)
    return keys


def check_signature(sums, signature_text, keys):
    if signature_text is None:
        if keys:
            raise Rejected(f"{SUMS_FILE} is not signed")
        return
    if not keys:
        raise Rejected(f"{SUMS_FILE} is signed, but no release key is pinned to check it")
    try:
        signature = base64.b64decode(signature_text.strip(), validate=True)
    except (binascii.Error, ValueError):
        raise Rejected(f"{SIGNATURE_FILE} is not base64") from None
    try:
        from cryptography.exceptions import InvalidSignature
        from cryptography.hazmat.primitives.asymmetric.ed25519 import Ed25519PublicKey
    except ImportError as error:
        raise Rejected(f"cannot check the signature: {error}") from error
    for key in keys:
        try:
            Ed25519PublicKey.from_public_bytes(key).verify(signature, sums)
            return
        except (InvalidSignature, ValueError):
            continue
    raise Rejected(f"the signature of {SUMS_FILE} does not match a pinned release key")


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


def parse_release(data):
    try:
        release = json.loads(data)
    except ValueError:
        raise Rejected(f"{RELEASE_FILE} is not JSON") from None
    if not isinstance(release, dict):
        raise Rejected(f"{RELEASE_FILE} is not a JSON object")
    version, archive = release.get("version"), release.get("archive")
    if not isinstance(version, str) or not VERSION.fullmatch(version):
        raise Rejected(f"{RELEASE_FILE} names no valid version")
    if not isinstance(archive, str) or not FILE_NAME.fullmatch(archive) or archive in (
            SUMS_FILE, SIGNATURE_FILE, RELEASE_FILE):
        raise Rejected(f"{RELEASE_FILE} names no valid archive")
    return version, archive


def unpack(archive_path, destination, version):
    """Unpacks the yt_dlp package of a verified archive into destination."""
    try:
        archive = zipfile.ZipFile(archive_path)
    except (zipfile.BadZipFile, OSError) as error:
        raise Rejected(f"the archive is not a zip file: {error}") from None
    with archive:
        members = archive.infolist()
        if len(members) > MAX_MEMBERS:
            raise Rejected("the archive has too many members")
        total = 0
        chosen = []
        for member in members:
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
            if parts[0] != "yt_dlp" or member.is_dir():
                continue  # only the package is taken; __main__.py and the like are left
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
            os.makedirs(os.path.dirname(target), mode=0o755, exist_ok=True)
            try:
                with archive.open(member) as source, open(target, "xb") as out:
                    shutil.copyfileobj(source, out)
            except (zipfile.BadZipFile, OSError, RuntimeError) as error:
                raise Rejected(f"cannot unpack {member.filename}: {error}") from None
            os.chmod(target, 0o644)
    try:
        with open(os.path.join(destination, "yt_dlp", "version.py"), encoding="utf-8") as handle:
            match = VERSION_ASSIGNMENT.search(handle.read())
    except (OSError, UnicodeDecodeError):
        match = None
    found = match.group(1) if match else None
    if found != version:
        raise Rejected(f"the archive holds yt-dlp {found or '?'}, not {version}")


def test_release(staging, version, test_url):
    """Runs the engine server on the unpacked release in a process of its
    own: it must report the release's version and resolve the test video."""
    overlay = os.path.join(staging, "overlay")
    os.makedirs(os.path.join(overlay, "versions"), mode=0o700)
    os.rename(os.path.join(staging, "unpacked"), os.path.join(overlay, "versions", version))
    write_atomically(os.path.join(overlay, "state.json"),
                     json.dumps({"current": version}).encode("utf-8"))
    environment = {key: os.environ[key] for key in ("HOME", "PATH", "TMPDIR", "ORVANE_JS_RUNTIME")
                   if key in os.environ}
    environment["PYTHONDONTWRITEBYTECODE"] = "1"
    environment["ORVANE_ENGINE_OVERLAY"] = overlay
    server = os.path.join(HERE, "resolverd.py")
    with tempfile.TemporaryFile() as errors:
        process = subprocess.Popen([sys.executable, "-I", "-B", server], env=environment,
                                   stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=errors,
                                   close_fds=True)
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


# The two jobs.

def update(overlay, channel):
    overlay.prepare()
    with overlay.lock():
        settings = overlay.settings()
        state = overlay.state()
        in_use = overlay.in_use(state)
        base = settings.get("channelBaseURL", DEFAULT_CHANNEL_BASE).rstrip("/")
        channel_url = f"{base}/{urllib.parse.quote(channel)}/"
        keys = pinned_keys()

        version = None
        staging = tempfile.mkdtemp(prefix=".staging-", dir=overlay.path)
        try:
            sums_data = fetch(channel_url + SUMS_FILE, SMALL_FILE_LIMIT)
            signature = fetch(channel_url + SIGNATURE_FILE, SMALL_FILE_LIMIT, optional=True)
            check_signature(sums_data, None if signature is None else signature.decode("ascii", "replace"), keys)
            sums = parse_sums(sums_data)
            release_data = fetch(channel_url + RELEASE_FILE, SMALL_FILE_LIMIT)
            expect_sum(sums, RELEASE_FILE, hashlib.sha256(release_data).hexdigest())
            version, archive_name = parse_release(release_data)
            if in_use != "?" and VERSION.fullmatch(in_use) and version_key(version) <= version_key(in_use):
                return {"updated": False, "version": in_use}

            archive_path = os.path.join(staging, "archive.zip")
            digest = fetch_to_file(channel_url + urllib.parse.quote(archive_name), archive_path, ARCHIVE_LIMIT)
            expect_sum(sums, archive_name, digest)
            unpack(archive_path, os.path.join(staging, "unpacked"), version)
            tested = test_release(staging, version, settings.get("testURL", DEFAULT_TEST_URL))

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
    if not os.path.isdir(overlay.path):
        return {"rolledBack": False}
    with overlay.lock():
        state = overlay.state()
        if "previous" not in state:
            return {"rolledBack": False}
        previous = state["previous"]
        if previous is not None and not os.path.isfile(
                os.path.join(overlay.folder(previous), "yt_dlp", "__init__.py")):
            raise Failure(f"the previous release {previous} is missing from the overlay")
        overlay.write_state({"current": previous})
        overlay.remove_unused({"current": previous})
        return {"rolledBack": True}


def main(argv):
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
