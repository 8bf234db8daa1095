#!/usr/bin/python3
"""A scripted stand-in for the resolver engine's two scripts, for the tests
of the application's side of the engine protocol.

A test builds an engine folder holding python/bin/python3 (a link to this
interpreter) and this file under the names resolverd.py and
update_engine.py. Which role it plays follows from the name it runs under.
Everything it learns goes into files beside it, one JSON object per line:

  launches.jsonl   per server start: pid, argv (the interpreter's whole
                   command line), environ (as the process received it)
  requests.jsonl   per request read: pid, the request object
  updates.jsonl    per update-script run: pid, argv, environ

Server (resolverd.py)
  Startup follows fake_engine.json beside it, when present:
    {"launches": [startup, startup, ...]}   one per launch (the last repeats)
  or a single startup object, with the keys
    readyDelay   seconds before the ready line (default 0)
    version      the version text of the ready line (default "2024.01.01");
                 null leaves the key out, any other JSON value is sent as is
    noReady      never send the ready line, nor answer what is sent
    before       list of raw texts written, each on its own, before it
    stderr       text written to standard error at start
    exit         exit with this status instead of becoming ready
    reportsVersion  answer a "version" request that nothing else answers,
                 as the real server does, with {"version": <its version>}
    overlaySettings  an object written as update-settings.json into the
                 overlay (ORVANE_ENGINE_OVERLAY) when that holds none yet,
                 so the real update script beside it finds a test channel
  As the real server, it runs with the overlay's release when the overlay
  holds one (state.json names it and versions/<it>/yt_dlp is there): that
  release's name is then its version, in the ready line and the answer to
  "version".
  Then every request line is answered on its own thread, as its "fake" key
  asks (all optional):
    delay        seconds before answering
    until        a path: answer only once a file is there (after the delay),
                 so that a test holds a request for as long as it needs
    result       the result (default {"echo": <request>, "pid": <pid>})
    error        answer with "ok": false and this error text
    noResult     answer "ok": true without a "result"
    ms           the "ms" to send (default: the time taken); null: none
    before       raw texts written, each on its own, before the reply
    split        write the reply line in this many pieces, 30 ms apart
    hold         keep the reply back until a request with "release"
    release      write every reply held back and this one in one write
    raw          write this text instead of a reply
    hang         never answer
    exit         exit with this status at once
    stderr       text written to standard error
  A request without a "fake" key is answered from catalogue.json beside the
  engine, when present (read afresh for every request, so a test can change
  its answers between requests). All its keys are optional:
    {"ops":          {"<op>": instructions, ...},
     "links":        {"<link>": instructions, ...},
     "linkPrefixes": {"<start of a link>": instructions, ...},
     "matchRules":   {"<text>": row, ...}}
  where instructions are what a request's "fake" key holds; those of a link
  may also hold "byOp": {"<op>": instructions}, which answer that op on the
  link in their place (a video's "comments" beside its "resolve"). A request
  is answered by, in this order:
    1. links[its "url"], when the catalogue holds that link, else the
       first of linkPrefixes (in the object's order) its "url" starts with;
    2. ops[its "op"], when the catalogue holds that op;
    3. for "match", with matchRules: every link of the request's "urls" in
       turn gets {"url": <link>} plus the keys of the first rule (in the
       object's order) whose text occurs in the link; when none does, the
       real engine's row for a link only its generic extractor takes:
       {"url": <link>, "extractor": "Generic"} for an http or https
       address, {"url": <link>} alone for anything else. The rows are the
       result {"matches": [...]}, unless ops["match"] answers otherwise
       itself (result, error, noResult, raw). Its other instructions
       (delay, ...) still apply;
    4. for "peek", with "links" and no ops["peek"]: every link of "urls" in
       turn gets the row the real engine makes of it: from the information
       object of links[<link>]["result"] (its extractor_key, id, title,
       duration, thumbnail, channel or uploader, webpage_url as page, and
       live), or {"url": <link>, "error": <text>} when links[<link>] has an
       "error", or the error "ERROR: Unsupported URL: <link>" when the
       catalogue does not hold the link; the result is {"videos": [...]};
    5. a request with a "url" when the catalogue has "links": fails as the
       real engine does for a link no extractor takes,
       "ERROR: Unsupported URL: <link>";
    6. otherwise as a request with no instructions is (the echo).
  A catalogue of the wrong shape fails the request with an error that says
  so. Without catalogue.json every request is answered by its "fake" alone.
  End of file on standard input ends the server with status 0.

Update script (update_engine.py)
  Follows fake_update.json beside it: {"runs": [run, run, ...]} (one per
  run, the last repeats) or a single run object, with the keys
    stdout       text printed (default {"updated": false, "version": "2024.01.01"})
    exit         exit status (default 0)
    delay        seconds before printing
    stderr       text written to standard error
"""

import json
import os
import re
import sys
import threading
import time
import urllib.parse

HERE = os.path.dirname(os.path.abspath(sys.argv[0]))
_record_lock = threading.Lock()


def initial_environment():
    """The environment exactly as the process was started with it (Python
    itself may add variables, such as a coerced locale, to os.environ)."""
    try:
        with open("/proc/self/environ", "rb") as handle:
            raw = handle.read()
    except OSError:
        return dict(os.environ)
    result = {}
    for item in raw.split(b"\0"):
        if not item:
            continue
        name, _, value = item.partition(b"=")
        result[name.decode("utf-8", "replace")] = value.decode("utf-8", "replace")
    return result


def record(name, entry):
    with _record_lock:
        with open(os.path.join(HERE, name), "a", encoding="utf-8") as handle:
            handle.write(json.dumps(entry) + "\n")


def count_lines(name):
    try:
        with open(os.path.join(HERE, name), encoding="utf-8") as handle:
            return sum(1 for _ in handle)
    except FileNotFoundError:
        return 0


def scenario(name, list_key, index):
    try:
        with open(os.path.join(HERE, name), encoding="utf-8") as handle:
            script = json.load(handle)
    except FileNotFoundError:
        return {}
    if isinstance(script, dict) and list_key in script:
        items = script[list_key]
        return items[min(index, len(items) - 1)] if items else {}
    return script


class Output:
    """Standard output, written in whole pieces under one lock."""

    def __init__(self):
        self.lock = threading.Lock()
        self.held = []

    def write(self, data):
        with self.lock:
            os.write(1, data)

    def write_pieces(self, data, pieces):
        size = max(1, -(-len(data) // pieces))
        with self.lock:
            for start in range(0, len(data), size):
                os.write(1, data[start:start + size])
                time.sleep(0.03)

    def hold(self, data):
        with self.lock:
            self.held.append(data)

    def release(self, data):
        with self.lock:
            batch = b"".join(self.held) + data
            self.held = []
            os.write(1, batch)


def encode(obj):
    return json.dumps(obj, separators=(",", ":")).encode("utf-8") + b"\n"


class CatalogueError(Exception):
    pass


# Instructions that give the reply themselves, so "match" rows are not made.
_ANSWERING = ("result", "error", "noResult", "raw")


def read_catalogue():
    """catalogue.json beside the engine, or None when there is none."""
    try:
        with open(os.path.join(HERE, "catalogue.json"), encoding="utf-8") as handle:
            book = json.load(handle)
    except FileNotFoundError:
        return None
    except (OSError, ValueError) as error:
        raise CatalogueError("catalogue.json: %s" % error) from None
    if not isinstance(book, dict):
        raise CatalogueError("catalogue.json must hold an object")
    for key in ("ops", "links", "linkPrefixes", "matchRules"):
        if not isinstance(book.get(key, {}), dict):
            raise CatalogueError('catalogue.json: "%s" must be an object' % key)
    return book


def entry(book, key, name):
    instructions = book.get(key, {}).get(name)
    if instructions is not None and not isinstance(instructions, dict):
        raise CatalogueError('catalogue.json: %s["%s"] must be an object' % (key, name))
    return instructions


def is_web_address(link):
    try:
        parts = urllib.parse.urlsplit(link)
    except ValueError:
        return False
    return parts.scheme.lower() in ("http", "https") and bool(parts.netloc)


def match_rows(rules, links):
    rows = []
    for link in links if isinstance(links, list) else []:
        row = {"url": link}
        for text, keys in rules.items():
            if isinstance(link, str) and text in link:
                if not isinstance(keys, dict):
                    raise CatalogueError('catalogue.json: matchRules["%s"] must be an object' % text)
                row.update(keys)
                break
        else:
            if isinstance(link, str) and is_web_address(link):
                row["extractor"] = "Generic"
        rows.append(row)
    return {"matches": rows}


def peek_row(book, link):
    """The real engine's peek row of link, made from the catalogue's answer
    to a resolve of it."""
    instructions = entry(book, "links", link) if isinstance(link, str) else None
    if instructions is None:
        return {"url": link, "error": "ERROR: Unsupported URL: %s" % link}
    if "error" in instructions:
        return {"url": link, "error": instructions["error"]}
    info = instructions.get("result")
    if not isinstance(info, dict):
        raise CatalogueError('catalogue.json: links["%s"] has no result to peek at' % link)
    thumbnail = info.get("thumbnail")
    if not thumbnail and isinstance(info.get("thumbnails"), list) and info["thumbnails"]:
        thumbnail = info["thumbnails"][-1].get("url")
    duration = info.get("duration")
    row = {
        "url": link,
        "extractor": info.get("extractor_key"),
        "id": info.get("id"),
        "title": info.get("title"),
        "duration": None if isinstance(duration, str) else duration,
        "thumbnail": thumbnail,
        "channel": info.get("channel") or info.get("uploader"),
        "page": info.get("webpage_url"),
        "live": info.get("live_status") == "is_live" or info.get("is_live") is True,
    }
    return {key: value for key, value in row.items() if value is not None}


def peek_rows(book, links):
    return {"videos": [peek_row(book, link) for link in links]}


def link_instructions(book, link):
    """The catalogue's instructions for link: its own, else those of the
    first prefix it starts with; None when neither."""
    own = entry(book, "links", link)
    if own is not None:
        return own
    for prefix in book.get("linkPrefixes", {}):
        if link.startswith(prefix):
            return entry(book, "linkPrefixes", prefix)
    return None


def catalogue_instructions(request):
    """How the catalogue answers request: instructions, or None to answer
    it as a request without any."""
    book = read_catalogue()
    if book is None:
        return None
    op, link = request.get("op"), request.get("url")
    found = link_instructions(book, link) if isinstance(link, str) else None
    if found is not None:
        by_op = found.get("byOp", {})
        if not isinstance(by_op, dict):
            raise CatalogueError('catalogue.json: "byOp" must be an object')
        chosen = by_op.get(op, found) if isinstance(op, str) else found
        if not isinstance(chosen, dict):
            raise CatalogueError('catalogue.json: byOp["%s"] must be an object' % op)
        return {key: value for key, value in chosen.items() if key != "byOp"}
    instructions = entry(book, "ops", op) if isinstance(op, str) else None
    if op == "match" and "matchRules" in book:
        if instructions is None or not any(key in instructions for key in _ANSWERING):
            rows = match_rows(book["matchRules"], request.get("urls"))
            instructions = dict(instructions or {}, result=rows)
    if op == "peek" and instructions is None and "links" in book:
        links = request.get("urls")
        if isinstance(links, list):
            instructions = {"result": peek_rows(book, links)}
    if instructions is None and "links" in book and "url" in request:
        instructions = {"error": "ERROR: Unsupported URL: %s" % link}
    return instructions


_startup = {}
_RELEASE_NAME = re.compile(r"\d{4}\.\d{2}\.\d{2}(\.\d+)*")


def overlay_release():
    """The name of the overlay's release in use, as the real server finds
    it; None when the overlay holds none."""
    overlay = os.environ.get("ORVANE_ENGINE_OVERLAY")
    if not overlay:
        return None
    try:
        with open(os.path.join(overlay, "state.json"), encoding="utf-8") as handle:
            current = json.load(handle).get("current")
    except (OSError, ValueError, AttributeError):
        return None
    if not isinstance(current, str) or not _RELEASE_NAME.fullmatch(current):
        return None
    if not os.path.isfile(os.path.join(overlay, "versions", current, "yt_dlp", "__init__.py")):
        return None
    return current


def running_version():
    return overlay_release() or _startup.get("version", "2024.01.01")


def plant_overlay_settings(settings):
    overlay = os.environ.get("ORVANE_ENGINE_OVERLAY")
    if not overlay or not isinstance(settings, dict):
        return
    os.makedirs(overlay, mode=0o700, exist_ok=True)
    try:
        fd = os.open(os.path.join(overlay, "update-settings.json"),
                     os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_NOFOLLOW, 0o600)
    except FileExistsError:
        return
    with os.fdopen(fd, "w", encoding="utf-8") as handle:
        json.dump(settings, handle)


def instructions_for(request):
    if "fake" in request:
        fake = request["fake"]
        return fake if isinstance(fake, dict) else {}
    try:
        found = catalogue_instructions(request)
    except CatalogueError as error:
        return {"error": "fake_engine: %s" % error}
    if not found and request.get("op") == "version" and _startup.get("reportsVersion"):
        return {"result": {"version": running_version()}}
    return found or {}


def answer(out, request):
    started = time.monotonic()
    fake = instructions_for(request)
    if "stderr" in fake:
        os.write(2, fake["stderr"].encode("utf-8"))
    if "exit" in fake:
        os._exit(int(fake["exit"]))
    if fake.get("hang"):
        return
    time.sleep(float(fake.get("delay", 0)))
    if "until" in fake:
        while not os.path.exists(fake["until"]):
            time.sleep(0.02)
    for text in fake.get("before", []):
        out.write(text.encode("utf-8"))
    if "raw" in fake:
        out.write(fake["raw"].encode("utf-8"))
        return
    reply = {"id": request.get("id")}
    if "error" in fake:
        reply.update(ok=False, error=fake["error"])
    elif fake.get("noResult"):
        reply["ok"] = True
    else:
        reply.update(ok=True, result=fake.get("result", {"echo": request, "pid": os.getpid()}))
    ms = fake.get("ms", int((time.monotonic() - started) * 1000))
    if ms is not None:
        reply["ms"] = ms
    data = encode(reply)
    if fake.get("hold"):
        out.hold(data)
    elif fake.get("release"):
        out.release(data)
    elif fake.get("split"):
        out.write_pieces(data, int(fake["split"]))
    else:
        out.write(data)


def serve():
    launch = count_lines("launches.jsonl")
    record("launches.jsonl", {"pid": os.getpid(), "argv": list(sys.orig_argv),
                              "environ": initial_environment()})
    startup = scenario("fake_engine.json", "launches", launch)
    if isinstance(startup, dict):
        _startup.update(startup)
    out = Output()
    if "stderr" in startup:
        os.write(2, startup["stderr"].encode("utf-8"))
    for text in startup.get("before", []):
        out.write(text.encode("utf-8"))
    if "exit" in startup:
        os._exit(int(startup["exit"]))
    if "overlaySettings" in startup:
        plant_overlay_settings(startup["overlaySettings"])
    time.sleep(float(startup.get("readyDelay", 0)))
    if not startup.get("noReady"):
        ready = {"ready": True}
        version = startup.get("version", "2024.01.01")
        if version is not None and isinstance(version, str):
            version = overlay_release() or version
        if version is not None:
            ready["version"] = version
        out.write(encode(ready))
    else:
        # As the real server, which reads its input only once it is ready:
        # what was sent waits in the pipe until the end of input.
        for _ in sys.stdin.buffer:
            pass
        os._exit(0)
    for line in sys.stdin.buffer:
        try:
            request = json.loads(line)
        except ValueError:
            continue
        if not isinstance(request, dict):
            continue
        record("requests.jsonl", {"pid": os.getpid(), "request": request})
        threading.Thread(target=answer, args=(out, request), daemon=True).start()
    os._exit(0)


def update():
    run = count_lines("updates.jsonl")
    record("updates.jsonl", {"pid": os.getpid(), "argv": list(sys.orig_argv),
                             "environ": initial_environment()})
    step = scenario("fake_update.json", "runs", run)
    time.sleep(float(step.get("delay", 0)))
    if "stderr" in step:
        sys.stderr.write(step["stderr"])
    sys.stdout.write(step.get("stdout", '{"updated": false, "version": "2024.01.01"}'))
    sys.stdout.flush()
    sys.exit(int(step.get("exit", 0)))


if __name__ == "__main__":
    if os.path.basename(sys.argv[0]) == "update_engine.py":
        update()
    else:
        serve()
