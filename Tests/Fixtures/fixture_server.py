#!/usr/bin/python3
"""Loopback HTTP server that stands in for every remote host in the tests.

Run as a program:

    /usr/bin/python3 fixture_server.py [--root DIR] [--port 0] [--watch-stdin]

It binds 127.0.0.1 (port 0 picks a free one) and prints exactly one line,
"PORT <n>", on stdout once it accepts connections; nothing else goes to
stdout.  With --watch-stdin it exits when its stdin reaches end of file, so a
test process that dies without cleaning up never leaves a server behind.

Or import it (the folder of this file on sys.path):

    from fixture_server import FixtureServer
    with FixtureServer(root=folder) as server:
        server.add_fault("/a.mp4", status=503, count=1)
        urllib.request.urlopen(server.url("/a.mp4?x=1&range=0-99"))
        server.requests()

Content
  Files under --root, by URL path (percent-decoded; nothing outside the root
  is served; no directory listings), and in-memory routes registered through
  the control API.  A route wins over a file of the same path.  Every
  response carries Content-Length, so HTTP/1.1 keep-alive works.

  Byte ranges, on files and on routes that answer 200:
    Range: bytes=a-b | bytes=a- | bytes=-n   -> 206 with Content-Range
    a range that starts at or past the end   -> 416, Content-Range: bytes */size
    a malformed header or several ranges     -> ignored, 200 with everything
    query "range=a-b" or "range=a-" (the site's form, any other query keys
    around it) -> status 200 with just those bytes, the end clamped to the
    size; it takes precedence over a Range header; past the end -> 416;
    malformed -> 400.

Control API: paths under /__control/ (never logged, never faulted).
  GET  /__control/ping          {"ok": true}
  GET  /__control/log           {"requests": [record, ...]} oldest first
  GET  /__control/stats         {"in_flight": n, "max_in_flight": n, "requests": n}
  POST /__control/clear         empties the log and resets max_in_flight
  POST /__control/fault         JSON fault (below) -> {"id": n}
  POST /__control/clear-faults  removes every fault
  POST /__control/release       {"id": n}: the held answers of fault n go on
  POST /__control/route         JSON route (below) -> {"ok": true}
  POST /__control/clear-routes  removes every route
  POST /__control/reset         log, stats, faults and routes all cleared
  POST /__control/shutdown      the server stops and the program exits
  A bad request answers 400 with {"error": "..."}; unknown keys are errors.

Log record (JSON object):
  seq, method, path (decoded, no query), query (raw text), params (query keys
  to their last value), range (the Range header or null), headers (names in
  lower case, repeated headers joined with ", "), body (request body as text,
  first 1 MiB), status (set when the answer starts; 0 when the connection
  was dropped), bytes (body bytes sent, kept current while the body goes
  out), started and finished (seconds since the epoch; finished is null while
  the request is in flight), aborted (the client went away early), fault (id
  of the fault applied, or null).  A request counts as finished, and no
  longer in flight, as its last bytes are handed to the socket: a client that
  has read its whole answer finds the record complete.  Should that last
  write fail, the record turns aborted with the bytes corrected.

Fault (JSON object): applies to requests whose path equals "path" (or starts
with it when "prefix" is true); the most recently added matching fault wins.
  count          apply to the next N matching requests only, then expire
                 (0 or absent: until cleared)
  delay          seconds to wait before answering
  drop           close the connection without answering
  status         the status to answer with; below 300 the normal content is
                 sent with that status (e.g. 206 for a "&range=" request),
                 otherwise "body" (default a short text) is sent instead
  redirect       answer status (default 302) with Location set to this URL,
                 any scheme (file:///... too)
  body           body for an error status
  headers        extra response headers {name: value}
  short_body     send only this many body bytes, keep the full Content-Length,
                 then close the connection (a broken transfer)
  truncate       send only this many body bytes with a matching
                 Content-Length (a complete but short answer)
  bytes_per_second  throttle the body (slow downloads, cancellation)
  stall_after    send the headers (with the full Content-Length) and this
                 many body bytes, then nothing more: hold the connection open
                 until the client leaves (a server that stops sending); at
                 most STALL_LIMIT seconds
  hold_after     send the headers and this many body bytes, then wait until
                 the fault is released ("release" above; at most STALL_LIMIT
                 seconds) and send the rest: a transfer that stays under way
                 for exactly as long as a test needs to look at it; answers
                 that start after the release, and answers no longer than
                 the held bytes, are not held
  no_length      send no Content-Length and end the body by closing the
                 connection (a server that does not announce the size)
  user_agent     apply only to requests whose User-Agent header contains
                 this text (one client's requests among several)
  ignore_range   answer every request with the whole content and status 200,
                 without Accept-Ranges, whatever Range header or "range"
                 query it carries (a server that serves no byte ranges)
  range_from     apply only to requests whose "range" query parameter
                 ("first-last", the site's ranged form) starts at or after
                 this byte (a chunk of a whole-track download, never the
                 index read at the start of a file)

Route (JSON object):
  path           URL path, exact
  query          optional {key: value} that must all be present in the
                 request's query; the route with the most keys wins, a later
                 route wins a tie; a route without "query" matches any query
  status         default 200
  content_type   default from the path's extension, else
                 application/octet-stream (application/json for "json")
  headers        extra response headers
  body | body_base64 | json   the content: text (sent as UTF-8), base64
                 bytes, or any JSON value (serialized); empty when none given
  live           instead of a body, a sliding-window HLS media playlist (no
                 #EXT-X-ENDLIST) that moves on with the wall clock from the
                 moment the route is added:
                   {"segments": [uri, ...], "segment_seconds": 2,
                    "window": 6}
                 Segment n (counted from 0 at the start) is segments[n % len]
                 and a discontinuity starts every pass through the list; at
                 t seconds the window holds segments floor(t / segment_seconds)
                 onwards and #EXT-X-MEDIA-SEQUENCE names the first of them.
"""

import argparse
import base64
import json
import mimetypes
import os
import re
import select
import socket
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

CONTROL_PREFIX = "/__control/"
MAX_LOGGED_BODY = 1 << 20
CHUNK = 256 * 1024
# The longest a stalled answer holds its connection.
STALL_LIMIT = 300

_EXTRA_TYPES = {
    ".m3u8": "application/vnd.apple.mpegurl",
    ".mpd": "application/dash+xml",
    ".vtt": "text/vtt",
    ".m4a": "audio/mp4",
    ".m4v": "video/mp4",
    ".mp4": "video/mp4",
    ".ts": "video/mp2t",
    ".webm": "video/webm",
    ".json": "application/json",
    ".json3": "application/json",
}


def content_type_for(path):
    ext = os.path.splitext(path)[1].lower()
    if ext in _EXTRA_TYPES:
        return _EXTRA_TYPES[ext]
    guessed, _ = mimetypes.guess_type(path)
    return guessed or "application/octet-stream"


class ControlError(ValueError):
    """A control request that cannot be honoured; answered with 400."""


UNSATISFIABLE = "unsatisfiable"
_RANGE_SPEC = re.compile(r"(\d*)-(\d*)", re.ASCII)


def parse_range_header(value, size):
    """Returns (first, last) inclusive, None to serve everything, or UNSATISFIABLE."""
    text = value.strip()
    if not text.lower().startswith("bytes="):
        return None
    spec = text[6:].strip()
    if "," in spec:
        return None
    match = _RANGE_SPEC.fullmatch(spec)
    if not match:
        return None
    first, last = match.group(1), match.group(2)
    if first == "":
        if last == "":
            return None
        suffix = int(last)
        if suffix == 0 or size == 0:
            return UNSATISFIABLE
        return (max(0, size - suffix), size - 1)
    start = int(first)
    end = size - 1 if last == "" else int(last)
    if last != "" and end < start:
        return None
    if start >= size:
        return UNSATISFIABLE
    return (start, min(end, size - 1))


def parse_range_query(value, size):
    """The site's "range=a-b" query: (first, last), UNSATISFIABLE, or raises ValueError."""
    match = _RANGE_SPEC.fullmatch(value.strip())
    if not match or match.group(1) == "":
        raise ValueError("malformed range query: %r" % value)
    start = int(match.group(1))
    end = size - 1 if match.group(2) == "" else int(match.group(2))
    if end < start:
        raise ValueError("range query ends before it starts: %r" % value)
    if start >= size:
        return UNSATISFIABLE
    return (start, min(end, size - 1))


def _take(spec, key, kind, default=None):
    value = spec.pop(key, default)
    if value is default:
        return default
    if kind is float and isinstance(value, int) and not isinstance(value, bool):
        value = float(value)
    if not isinstance(value, kind) or (kind is int and isinstance(value, bool)):
        raise ControlError("%s must be %s" % (key, getattr(kind, "__name__", kind)))
    return value


def _take_headers(spec):
    headers = _take(spec, "headers", dict, {})
    for name, value in headers.items():
        if not isinstance(value, str) or not name or "\n" in name + value or "\r" in name + value:
            raise ControlError("headers must map names to single-line text")
    return dict(headers)


def _reject_unknown(spec, what):
    if spec:
        raise ControlError("unknown %s keys: %s" % (what, ", ".join(sorted(spec))))


class Fault:
    def __init__(self, spec, fault_id):
        spec = dict(spec)
        self.id = fault_id
        self.path = _take(spec, "path", str)
        if not self.path or not self.path.startswith("/"):
            raise ControlError("fault path must start with /")
        self.prefix = _take(spec, "prefix", bool, False)
        self.remaining = _take(spec, "count", int, 0)
        self.delay = _take(spec, "delay", float, 0.0)
        self.drop = _take(spec, "drop", bool, False)
        self.status = _take(spec, "status", int)
        self.redirect = _take(spec, "redirect", str)
        self.body = _take(spec, "body", str)
        self.headers = _take_headers(spec)
        self.short_body = _take(spec, "short_body", int)
        self.truncate = _take(spec, "truncate", int)
        self.bytes_per_second = _take(spec, "bytes_per_second", int)
        self.no_length = _take(spec, "no_length", bool, False)
        self.stall_after = _take(spec, "stall_after", int)
        self.hold_after = _take(spec, "hold_after", int)
        self.released = threading.Event()
        self.user_agent = _take(spec, "user_agent", str)
        self.range_from = _take(spec, "range_from", int)
        self.ignore_range = _take(spec, "ignore_range", bool, False)
        _reject_unknown(spec, "fault")
        if self.remaining < 0 or self.delay < 0:
            raise ControlError("count and delay must not be negative")
        if self.status is not None and not 100 <= self.status <= 999:
            raise ControlError("status must be a three-digit code")
        if self.redirect is not None and ("\r" in self.redirect or "\n" in self.redirect):
            raise ControlError("redirect must be one line")
        if self.range_from is not None and self.range_from < 0:
            raise ControlError("range_from must not be negative")
        for name in ("short_body", "truncate", "bytes_per_second", "stall_after", "hold_after"):
            value = getattr(self, name)
            if value is not None and value < (1 if name == "bytes_per_second" else 0):
                raise ControlError("%s out of range" % name)

    def matches(self, path, user_agent="", params=None):
        if self.user_agent is not None and self.user_agent not in user_agent:
            return False
        if self.range_from is not None:
            first = _range_start((params or {}).get("range"))
            if first is None or first < self.range_from:
                return False
        return path.startswith(self.path) if self.prefix else path == self.path


def _range_start(value):
    """The first byte of a "first-last" range parameter; None when there is
    no such parameter or it is not of that form."""
    if value is None:
        return None
    first, dash, _ = value.partition("-")
    if not dash or not first.isdigit():
        return None
    return int(first)


class Route:
    def __init__(self, spec):
        spec = dict(spec)
        self.path = _take(spec, "path", str)
        if not self.path or not self.path.startswith("/"):
            raise ControlError("route path must start with /")
        if self.path.startswith(CONTROL_PREFIX):
            raise ControlError("route path is reserved")
        self.query = _take(spec, "query", dict, {})
        if not all(isinstance(v, str) for v in self.query.values()):
            raise ControlError("query values must be text")
        self.status = _take(spec, "status", int, 200)
        self.headers = _take_headers(spec)
        content_type = _take(spec, "content_type", str)
        given = [k for k in ("body", "body_base64", "json", "live") if k in spec]
        if len(given) > 1:
            raise ControlError("give only one of body, body_base64, json, live")
        self.live = LiveWindow(_take(spec, "live", dict)) if "live" in spec else None
        if "body" in spec:
            self.body = _take(spec, "body", str).encode("utf-8")
        elif "body_base64" in spec:
            try:
                self.body = base64.b64decode(_take(spec, "body_base64", str), validate=True)
            except ValueError as error:
                raise ControlError("body_base64: %s" % error) from None
        elif "json" in spec:
            self.body = json.dumps(spec.pop("json"), ensure_ascii=False).encode("utf-8")
            content_type = content_type or "application/json"
        else:
            self.body = b""
        self.content_type = content_type or content_type_for(self.path)
        _reject_unknown(spec, "route")

    def matches(self, path, params):
        return path == self.path and all(params.get(k) == v for k, v in self.query.items())

    def body_at(self, now):
        return self.live.playlist(now) if self.live else self.body


class LiveWindow:
    """A live HLS media playlist whose window slides on with the wall clock."""

    def __init__(self, spec, started=None):
        spec = dict(spec)
        self.segments = _take(spec, "segments", list)
        self.segment_seconds = _take(spec, "segment_seconds", float, 2.0)
        self.window = _take(spec, "window", int, 6)
        _reject_unknown(spec, "live")
        if not self.segments or not all(isinstance(u, str) and u and "\n" not in u
                                         and "\r" not in u for u in self.segments):
            raise ControlError("live segments must be one-line URIs")
        if self.segment_seconds <= 0 or self.window < 1:
            raise ControlError("live segment_seconds and window must be positive")
        self.started = time.time() if started is None else started

    def playlist(self, now):
        first = max(0, int((now - self.started) // self.segment_seconds))
        count = len(self.segments)
        lines = ["#EXTM3U", "#EXT-X-VERSION:3",
                 "#EXT-X-TARGETDURATION:%d" % -(-self.segment_seconds // 1),
                 "#EXT-X-MEDIA-SEQUENCE:%d" % first,
                 "#EXT-X-DISCONTINUITY-SEQUENCE:%d" % (first // count)]
        for n in range(first, first + self.window):
            if n % count == 0 and n != first:
                lines.append("#EXT-X-DISCONTINUITY")
            lines += ["#EXTINF:%.3f," % self.segment_seconds, self.segments[n % count]]
        return ("\n".join(lines) + "\n").encode("utf-8")


class ServerState:
    """Log, faults and routes shared by every handler thread."""

    def __init__(self, root):
        self.root = os.path.realpath(root) if root else None
        self._lock = threading.Lock()
        self._log = []
        self._faults = []
        self._holding = {}  # fault id -> fault, for the faults that hold answers
        self._routes = []
        self._next_fault_id = 1
        self._next_seq = 1
        self._in_flight = 0
        self._max_in_flight = 0
        self._open = set()  # seq of the requests not answered in full yet

    # Log and statistics.
    def begin(self, record):
        with self._lock:
            record["seq"] = self._next_seq
            self._next_seq += 1
            self._log.append(record)
            self._in_flight += 1
            self._max_in_flight = max(self._max_in_flight, self._in_flight)
            self._open.add(record["seq"])

    def note(self, record, fields):
        with self._lock:
            record.update(fields)

    def complete(self, record):
        """The answer is about to be handed over in full: from here on the
        client may have all of it, so the record must say so already."""
        with self._lock:
            if record["seq"] in self._open:
                self._open.discard(record["seq"])
                if record["status"] is None:
                    record["status"] = 0
                record["finished"] = time.time()
                self._in_flight -= 1

    def finish(self, record, aborted):
        self.complete(record)
        if aborted:
            self.note(record, {"aborted": True})

    def requests(self):
        with self._lock:
            return [dict(r, headers=dict(r["headers"]), params=dict(r["params"])) for r in self._log]

    def stats(self):
        with self._lock:
            return {"in_flight": self._in_flight, "max_in_flight": self._max_in_flight,
                    "requests": len(self._log)}

    def clear_log(self):
        with self._lock:
            self._log = []
            self._max_in_flight = self._in_flight

    # Faults.
    def add_fault(self, spec):
        if not isinstance(spec, dict):
            raise ControlError("a fault is a JSON object")
        with self._lock:
            fault = Fault(spec, self._next_fault_id)
            self._next_fault_id += 1
            self._faults.append(fault)
            if fault.hold_after is not None:
                self._holding[fault.id] = fault  # releasable after it expired
            return fault.id

    def take_fault(self, path, user_agent="", params=None):
        with self._lock:
            for fault in reversed(self._faults):
                if fault.matches(path, user_agent, params):
                    if fault.remaining:
                        fault.remaining -= 1
                        if fault.remaining == 0:
                            self._faults.remove(fault)
                    return fault
        return None

    def clear_faults(self):
        with self._lock:
            self._faults = []
            held, self._holding = self._holding, {}
        for fault in held.values():
            fault.released.set()  # nothing stays held by a fault that is gone

    def release_fault(self, fault_id):
        with self._lock:
            fault = self._holding.get(fault_id)
        if fault is None:
            raise ControlError("no fault %r" % fault_id)
        fault.released.set()

    # Routes.
    def add_route(self, spec):
        if not isinstance(spec, dict):
            raise ControlError("a route is a JSON object")
        route = Route(spec)
        with self._lock:
            self._routes.append(route)

    def find_route(self, path, params):
        with self._lock:
            best = None
            for route in self._routes:
                if route.matches(path, params) and (best is None or len(route.query) >= len(best.query)):
                    best = route
            return best

    def clear_routes(self):
        with self._lock:
            self._routes = []

    def reset(self):
        self.clear_log()
        self.clear_faults()
        self.clear_routes()

    def resolve_file(self, path):
        """The file under the root for a decoded URL path, or None."""
        if self.root is None or "\0" in path:
            return None
        candidate = os.path.realpath(os.path.join(self.root, path.lstrip("/")))
        if os.path.commonpath([candidate, self.root]) != self.root or not os.path.isfile(candidate):
            return None
        return candidate


class _Content:
    """Bytes of a file or of a route, read in slices."""

    def __init__(self, data=None, file_path=None):
        self.data = data
        self.file_path = file_path
        self.size = len(data) if data is not None else os.path.getsize(file_path)


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "OrvaneFixture/1"

    def version_string(self):
        return self.server_version

    def log_message(self, format, *args):  # noqa: A002 - the base class's name
        if self.server.verbose:
            sys.stderr.write("fixture_server: %s\n" % (format % args))

    def do_GET(self):
        self._dispatch()

    # CONNECT too: a client that takes the server for its proxy asks for a
    # tunnel, which is logged and refused like any unknown path.
    do_HEAD = do_POST = do_PUT = do_DELETE = do_PATCH = do_OPTIONS = do_CONNECT = do_GET

    # Request plumbing.
    def _read_body(self):
        if "chunked" in self.headers.get("Transfer-Encoding", "").lower():
            chunks = []
            while True:
                size_line = self.rfile.readline(1024)
                if not size_line:
                    break
                size = int(size_line.split(b";")[0].strip() or b"0", 16)
                if size == 0:
                    while self.rfile.readline(1024).strip():
                        pass
                    break
                chunks.append(self.rfile.read(size))
                self.rfile.readline(1024)
            return b"".join(chunks)
        length = int(self.headers.get("Content-Length", "0") or "0")
        return self.rfile.read(length) if length > 0 else b""

    def _dispatch(self):
        parsed = urllib.parse.urlsplit(self.path)
        path = urllib.parse.unquote(parsed.path)
        try:
            body = self._read_body()
        except ValueError:
            self.close_connection = True
            self._send_simple(400, b"bad request body\n", "text/plain")
            return
        if path.startswith(CONTROL_PREFIX):
            self._control(path[len(CONTROL_PREFIX):], body)
            return
        headers = {}
        for name, value in self.headers.items():
            key = name.lower()
            headers[key] = headers[key] + ", " + value if key in headers else value
        record = {
            "method": self.command, "path": path, "query": parsed.query,
            "params": dict(urllib.parse.parse_qsl(parsed.query, keep_blank_values=True)),
            "range": self.headers.get("Range"), "headers": headers,
            "body": body[:MAX_LOGGED_BODY].decode("utf-8", "replace"),
            "status": None, "bytes": 0, "started": time.time(), "finished": None,
            "aborted": False, "fault": None,
        }
        state = self.server.state
        state.begin(record)
        self._record = record
        aborted = False
        try:
            self._serve(path, record)
        except (BrokenPipeError, ConnectionResetError, socket.timeout):
            aborted = True
            self.close_connection = True
        finally:
            state.finish(record, aborted)

    def _note(self, **fields):
        """Logs status and bytes as the answer goes out, so a client that has
        read its whole answer already finds both in the log."""
        self.server.state.note(self._record, fields)

    def _serve(self, path, record):
        state = self.server.state
        fault = state.take_fault(path, self.headers.get("User-Agent", ""), record["params"])
        if fault:
            self._note(fault=fault.id)
            if fault.delay:
                time.sleep(fault.delay)
            if fault.drop:
                self._note(status=0)
                self.server.state.complete(self._record)
                self.close_connection = True
                try:
                    self.connection.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass
                return
            if fault.redirect is not None:
                headers = dict(fault.headers, Location=fault.redirect)
                return self._send_simple(fault.status or 302, b"", "text/plain", headers)
            if fault.status is not None and fault.status >= 300:
                body = (fault.body if fault.body is not None else "fixture fault %d\n" % fault.status)
                return self._send_simple(fault.status, body.encode("utf-8"), "text/plain", fault.headers)

        params = record["params"]
        route = state.find_route(path, params)
        extra_headers = dict(route.headers) if route else {}
        if route:
            if route.status != 200:
                return self._send_simple(route.status, route.body, route.content_type,
                                         dict(extra_headers, **(fault.headers if fault else {})), fault)
            content = _Content(data=route.body_at(time.time()))
            content_type = route.content_type
        else:
            file_path = state.resolve_file(path)
            if file_path is None:
                return self._send_simple(404, b"not found\n", "text/plain")
            content, content_type = _Content(file_path=file_path), content_type_for(file_path)

        status, first, last = 200, 0, content.size - 1
        headers = {"Accept-Ranges": "bytes"}
        if fault and fault.ignore_range:
            headers = {}
            chosen = None
        elif "range" in params:
            try:
                chosen = parse_range_query(params["range"], content.size)
            except ValueError as error:
                return self._send_simple(400, (str(error) + "\n").encode("utf-8"), "text/plain")
        elif self.headers.get("Range") is not None:
            chosen = parse_range_header(self.headers["Range"], content.size)
            if chosen not in (None, UNSATISFIABLE):
                status = 206
                headers["Content-Range"] = "bytes %d-%d/%d" % (chosen[0], chosen[1], content.size)
        else:
            chosen = None
        if chosen == UNSATISFIABLE:
            return self._send_simple(416, b"", "text/plain",
                                     {"Content-Range": "bytes */%d" % content.size})
        if chosen is not None:
            first, last = chosen
        headers.update(extra_headers)
        if fault:
            headers.update(fault.headers)
            if fault.status is not None:
                status = fault.status
        return self._send_content(status, content, content_type, first, last, headers, fault)

    # Responses.
    def _send_simple(self, status, body, content_type, headers=None, fault=None):
        return self._send_content(status, _Content(data=body), content_type, 0, len(body) - 1,
                                  headers or {}, fault)

    def _send_content(self, status, content, content_type, first, last, headers, fault):
        length = max(0, last - first + 1)
        to_send = length
        declared = length
        if fault and fault.truncate is not None:
            to_send = declared = min(length, fault.truncate)
        if fault and fault.short_body is not None and fault.short_body < to_send:
            to_send = fault.short_body
            self.close_connection = True
        self._note(status=status)
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        if fault and fault.no_length:
            self.close_connection = True
        else:
            self.send_header("Content-Length", str(declared))
        for name, value in headers.items():
            self.send_header(name, value)
        if self.close_connection:
            self.send_header("Connection", "close")
        stall = fault.stall_after if fault else None
        if stall is not None:
            to_send = min(to_send, stall)
            self.close_connection = True
        if self.command == "HEAD" or (to_send == 0 and stall is None):
            self.server.state.complete(self._record)
            self.end_headers()
            return
        self.end_headers()
        rate = fault.bytes_per_second if fault else None
        held = min(to_send, fault.hold_after) if fault and fault.hold_after is not None else None
        # An answer no longer than the held bytes has nothing left to hold.
        if held is not None and held < to_send and not fault.released.is_set():
            if held:
                self._write_body(content, first, held, rate, last_part=False)
            self.wfile.flush()
            fault.released.wait(STALL_LIMIT)
            first += held
            to_send -= held
        if to_send:
            self._write_body(content, first, to_send, rate)
        if stall is not None:
            self._hold_silently()

    def _hold_silently(self):
        """Sends nothing more and waits for the client to give up."""
        try:
            self.wfile.flush()
        except OSError:
            return
        deadline = time.monotonic() + STALL_LIMIT
        while time.monotonic() < deadline:
            readable, _, _ = select.select([self.connection], [], [], 0.2)
            if readable:
                try:
                    if not self.connection.recv(65536):
                        break  # the client closed its end
                except OSError:
                    break
        self._note(aborted=True)

    def _write_body(self, content, first, count, rate, last_part=True):
        """Sends count bytes from first; the record is complete as the last
        bytes of the answer go, so not after a part that more will follow."""
        if content.data is None and rate is None and last_part:
            # The fast path, for throughput measurements against big files.
            with open(content.file_path, "rb") as handle:
                self._note(bytes=count)
                self.server.state.complete(self._record)
                try:
                    self.connection.sendfile(handle, first, count)
                except (BrokenPipeError, ConnectionResetError, socket.timeout):
                    self._note(bytes=max(0, handle.tell() - first))
                    raise
            return
        if content.data is not None:
            def read(offset, n):
                return content.data[offset:offset + n]
        else:
            handle = open(content.file_path, "rb")

            def read(offset, n):
                handle.seek(offset)
                return handle.read(n)
        try:
            self._write_pieces(read, first, count, rate, last_part)
        finally:
            if content.data is None:
                handle.close()

    def _write_pieces(self, read, first, count, rate, last_part=True):
        step = CHUNK if rate is None else max(1, min(CHUNK, rate // 20))
        sent = 0
        started = time.monotonic()
        while sent < count:
            piece = read(first + sent, min(step, count - sent))
            if not piece:
                break
            self._note(bytes=sent + len(piece))
            if last_part and sent + len(piece) >= count:
                self.server.state.complete(self._record)
            try:
                self.wfile.write(piece)
            except (BrokenPipeError, ConnectionResetError, socket.timeout):
                self._note(bytes=sent)
                raise
            sent += len(piece)
            if rate is not None:
                ahead = sent / rate - (time.monotonic() - started)
                if ahead > 0:
                    time.sleep(ahead)

    # Control API.
    def _control(self, command, body):
        state = self.server.state
        try:
            spec = json.loads(body.decode("utf-8")) if body.strip() else {}
        except ValueError as error:
            return self._control_answer(400, {"error": "bad JSON: %s" % error})
        try:
            if command == "ping":
                answer = {"ok": True}
            elif command == "log":
                answer = {"requests": state.requests()}
            elif command == "stats":
                answer = state.stats()
            elif self.command != "POST":
                return self._control_answer(405, {"error": "use POST for %s" % command})
            elif command == "clear":
                state.clear_log()
                answer = {"ok": True}
            elif command == "fault":
                answer = {"id": state.add_fault(spec)}
            elif command == "clear-faults":
                state.clear_faults()
                answer = {"ok": True}
            elif command == "release":
                fault_id = spec.get("id") if isinstance(spec, dict) else None
                if not isinstance(fault_id, int) or isinstance(fault_id, bool):
                    raise ControlError("release takes {\"id\": n}")
                state.release_fault(fault_id)
                answer = {"ok": True}
            elif command == "route":
                state.add_route(spec)
                answer = {"ok": True}
            elif command == "clear-routes":
                state.clear_routes()
                answer = {"ok": True}
            elif command == "reset":
                state.reset()
                answer = {"ok": True}
            elif command == "shutdown":
                self.close_connection = True
                self._control_answer(200, {"ok": True})
                threading.Thread(target=self.server.shutdown, daemon=True).start()
                return None
            else:
                return self._control_answer(404, {"error": "unknown control command %r" % command})
        except ControlError as error:
            return self._control_answer(400, {"error": str(error)})
        return self._control_answer(200, answer)

    def _control_answer(self, status, answer):
        body = json.dumps(answer).encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


class _HTTPServer(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True
    # Clients that fetch hundreds of caption segments at once must not be refused.
    request_queue_size = 1024

    def handle_error(self, request, client_address):
        error = sys.exc_info()[1]
        if isinstance(error, (ConnectionError, socket.timeout)):
            return
        super().handle_error(request, client_address)


class FixtureServer:
    """The server running on a thread of the current Python process."""

    def __init__(self, root=None, host="127.0.0.1", port=0, verbose=False):
        self.state = ServerState(root)
        self._httpd = _HTTPServer((host, port), Handler)
        self._httpd.state = self.state
        self._httpd.verbose = verbose
        self._thread = None

    @property
    def port(self):
        return self._httpd.server_address[1]

    @property
    def base_url(self):
        return "http://127.0.0.1:%d" % self.port

    def url(self, path):
        return self.base_url + path

    def start(self):
        self._thread = threading.Thread(target=self.serve_forever, daemon=True)
        self._thread.start()
        return self

    def serve_forever(self):
        # A short poll interval: stopping waits for the next poll.
        self._httpd.serve_forever(poll_interval=0.05)

    def stop(self):
        if self._thread is not None:
            self._httpd.shutdown()
            self._thread.join()
            self._thread = None
        self._httpd.server_close()

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()

    # The same operations as the control API.
    def requests(self, path=None):
        return [r for r in self.state.requests() if path is None or r["path"] == path]

    def clear_log(self):
        self.state.clear_log()

    def stats(self):
        return self.state.stats()

    def add_fault(self, path, **spec):
        return self.state.add_fault(dict(spec, path=path))

    def clear_faults(self):
        self.state.clear_faults()

    def release_fault(self, fault_id):
        self.state.release_fault(fault_id)

    def add_route(self, path, **spec):
        self.state.add_route(dict(spec, path=path))

    def clear_routes(self):
        self.state.clear_routes()

    def reset(self):
        self.state.reset()


def _exit_on_stdin_eof(server):
    try:
        while sys.stdin.buffer.read(4096):
            pass
    except OSError:
        pass
    threading.Thread(target=server._httpd.shutdown, daemon=True).start()


def main(argv=None):
    parser = argparse.ArgumentParser(description="Loopback HTTP server for tests.")
    parser.add_argument("--root", help="folder whose files are served")
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--watch-stdin", action="store_true",
                        help="exit when stdin reaches end of file")
    parser.add_argument("--verbose", action="store_true", help="log each request on stderr")
    args = parser.parse_args(argv)
    if args.root and not os.path.isdir(args.root):
        parser.error("--root is not a folder: %s" % args.root)
    server = FixtureServer(args.root, args.host, args.port, args.verbose)
    if args.watch_stdin:
        threading.Thread(target=_exit_on_stdin_eof, args=(server,), daemon=True).start()
    sys.stdout.write("PORT %d\n" % server.port)
    sys.stdout.flush()
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    server._httpd.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
