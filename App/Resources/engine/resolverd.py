#!/usr/bin/python3
"""Orvane's resolver engine server, on the system's yt-dlp.

Run as  python3 -I -B resolverd.py  with the environment
  ORVANE_ENGINE_OVERLAY  the folder where update_engine.py installs newer
                         yt-dlp releases; the version it names comes before
                         the system's on the import path
  ORVANE_JS_RUNTIME      orvane-jsc, named to yt-dlp as its JavaScript
                         runtime when the yt-dlp in use supports one
  HOME, TMPDIR, PATH     as usual

Protocol: one JSON object per line on standard input, each with "op" and an
integer "id". Standard output first carries {"ready": true, "version": v},
then one line per request, in any order: {"id", "ok", "result" | "error",
"ms"}. Requests are answered concurrently by a small pool of threads over a
single long-lived YoutubeDL. Errors are yt-dlp's own message texts. End of
file on standard input ends the server. Standard error is free text.

  op          keys                 result
  resolve     url                  yt-dlp's information object of one video
  list        url, limit           {title, channel, uploader, ..., entries}
  search      query, limit         {entries}: flat entries of a site search
  match       urls                 {matches: [{url, extractor, type}]}
  peek        urls                 {videos: [{url, extractor, id, title,
                                     duration, thumbnail, channel, page,
                                     live} or {url, error}]}
  comments    url, limit           {comments: [...]}
  version                          {version}

Extractors are named by yt-dlp's extractor key ("Youtube", "YoutubeTab",
"Generic"), the name information objects carry as "extractor_key". A match
row's type is the extractor's kind of answer ("video", "playlist" or "any");
the generic extractor takes every web address, so its row says only that
and has no type: whether a video lies behind the link is known only by
fetching it. A link that is no web address gets a row with its url alone.

Resolving a list (a playlist, a feed, a page of several videos) answers its
first video; no other entry is resolved.

Numbers the application cannot read are sent as null: non-finite ones, and
integers beyond 64 bits, which any page can put into a count.

Every request line with a readable integer id is answered, with an error
when the line is no request the server can carry out. A line without one
(not JSON, no integer id) is logged and dropped: the protocol has no reply
without an id.

What every start would otherwise learn again is kept in the overlay folder,
in extractor-index.json, for the yt-dlp and the extractors it was made of:
the texts each extractor's address pattern needs a link to hold, and which
extractors find nothing on a web page. A link then goes only past the
patterns that can take it, and a page is searched for embeds only by the
extractors that have any and whose embed patterns could match it, so that a
fresh engine's first link does not wait for some two thousand patterns to
compile and a thousand modules to load.
The server makes the file in the background when it is missing or was made
of other extractors. Beside it, pattern-cache.json keeps the compiled form of
the regular expressions a start and its first answer compiled, for this
interpreter, so that the next start does not compile them again.
"""

import base64
import concurrent.futures
import contextlib
import hashlib
import itertools
import json
import math
import os
import re
import stat
import sys
import tempfile
import threading
import time
import urllib.parse
import zlib

WORKERS = 6
PEEK_WORKERS = 4
MAX_LIMIT = 5000
SEARCH_LIMIT = 200
# How many url results a listing or a peek follows before it gives up.
MAX_REDIRECTS = 5
GENERIC = "Generic"
# A web address under a name that can never be registered (RFC 2606), so no
# site's extractor takes it and a match looks at every one of them. It is
# never fetched.
WARM_LINK = "https://warm-up.invalid/"
WARM_HTTP_DATE = "Thu, 01 Jan 2026 00:00:00 GMT"
RETURN_TYPES = ("video", "playlist", "any")
LIST_TYPES = ("playlist", "multi_video")
_VERSION_FOLDER = re.compile(r"\d{4}\.\d{2}\.\d{2}(\.\d+)*")


def overlay_folder():
    """The folder of the overlay's current yt-dlp release, or None.

    update_engine.py keeps the name of the release in use in state.json and
    the release itself in versions/<name>/yt_dlp; it verified the release
    before it named it there."""
    overlay = os.environ.get("ORVANE_ENGINE_OVERLAY")
    if not overlay:
        return None
    try:
        with open(os.path.join(overlay, "state.json"), encoding="utf-8") as handle:
            current = json.load(handle).get("current")
    except (OSError, ValueError, AttributeError):
        return None
    if not isinstance(current, str) or not _VERSION_FOLDER.fullmatch(current):
        return None
    folder = os.path.join(overlay, "versions", current)
    if not os.path.isfile(os.path.join(folder, "yt_dlp", "__init__.py")):
        return None
    return folder


def answer_architecture_in_process():
    """Makes platform.architecture() answer for this interpreter without
    running the file command on it, as it does each time it is asked: the
    cryptography library yt-dlp loads asks at import, which costs a start
    some 40 ms. Other files are still asked of the command."""
    import platform
    import struct
    original = platform.architecture
    if getattr(original, "_orvane_in_process", False) or not sys.platform.startswith("linux"):
        return

    def architecture(executable=sys.executable, bits="", linkage=""):
        if executable == sys.executable and not bits and not linkage:
            return f"{struct.calcsize('P') * 8}bit", "ELF"
        return original(executable, bits, linkage)

    architecture._orvane_in_process = True
    platform.architecture = architecture


def load_yt_dlp():
    """Imports yt-dlp, the overlay's release first; a release that fails to
    import leaves the system's in charge rather than no engine at all.

    The release folder goes first on the import path as a whole, so the
    packages the release ships beside yt_dlp (its JavaScript solver
    yt_dlp_ejs) are imported from the same release."""
    folder = overlay_folder()
    if folder:
        sys.path.insert(0, folder)
    try:
        import yt_dlp
        return yt_dlp
    except Exception as error:  # noqa: BLE001 - any failure of the overlay
        if not folder:
            raise
        log(f"the engine release in {folder} does not load ({error}); using the system's yt-dlp")
        sys.path.remove(folder)
        forget_modules_from(folder)
        import yt_dlp
        return yt_dlp


def forget_modules_from(folder):
    """Drops every module imported from folder (yt_dlp and whatever it
    pulled in from the release), so that none of it is used later."""
    inside = os.path.realpath(folder) + os.sep
    for name, module in list(sys.modules.items()):
        origin = getattr(module, "__file__", None) or ""
        locations = list(getattr(module, "__path__", None) or [])
        if any(os.path.realpath(path).startswith(inside) for path in [origin, *locations] if path):
            del sys.modules[name]


def log(text):
    try:
        sys.stderr.write(text.rstrip("\n") + "\n")
        sys.stderr.flush()
    except (OSError, ValueError):
        pass


class StderrLogger:
    """yt-dlp's messages: progress and debug chatter are dropped, warnings and
    errors go to standard error (the application logs them)."""

    def debug(self, message):
        pass

    def info(self, message):
        pass

    def warning(self, message):
        log(message)

    def error(self, message):
        log(message)


class BadRequest(Exception):
    pass


def javascript_runtime_params(yt_dlp, runner):
    """yt-dlp's options naming orvane-jsc as its JavaScript runtime, or {}
    when the yt-dlp in use has no such option (older releases evaluate the
    site's JavaScript in Python). orvane-jsc answers like QuickJS."""
    if not runner or not os.access(runner, os.X_OK):
        return {}
    try:
        from yt_dlp.options import create_parser
        if not create_parser().has_option("--js-runtimes"):
            return {}
        parsed = yt_dlp.parse_options(["--ignore-config", "--js-runtimes", "quickjs:" + runner])
        runtimes = parsed.ydl_opts.get("js_runtimes")
        return {"js_runtimes": runtimes} if runtimes else {}
    except Exception as error:  # noqa: BLE001 - an option we cannot use is no option
        log(f"cannot name the JavaScript runtime to yt-dlp: {error}")
        return {}


def list_default_extractors_in_linear_time(yt_dlp):
    """Makes a YoutubeDL list its default extractors without comparing each
    name with every other: yt-dlp's own option reader does, which takes
    some 120 ms of each start for two thousand names. Only that one request
    (the "default" alias of names that are no aliases and no removals, as
    a YoutubeDL makes when no extractors are chosen) takes the short way,
    with the same answer; any other goes to yt-dlp's reader."""
    module = sys.modules.get(yt_dlp.YoutubeDL.__module__)
    original = getattr(module, "orderedSet_from_options", None)
    if not callable(original) or getattr(original, "_orvane_linear", False):
        return

    def ordered_set_from_options(options, alias_dict, *, use_regex=False, start=None):
        if not start and isinstance(options, list) and options == ["default"] \
                and isinstance(alias_dict, dict):
            names, every = alias_dict.get("default"), alias_dict.get("all")
            if isinstance(names, list) and isinstance(every, list) and all(
                    isinstance(name, str) for name in every):
                known = set(every)
                if all(isinstance(name, str) and name in known and name not in alias_dict
                       and not name.startswith("-") for name in names):
                    return list(dict.fromkeys(names))
        return original(options, alias_dict, use_regex=use_regex, start=start)

    ordered_set_from_options._orvane_linear = True
    module.orderedSet_from_options = ordered_set_from_options


# ---- The extractor index ----

INDEX_FILE = "extractor-index.json"
INDEX_FORMAT = 2
# Far above what two thousand extractors take (some 200 KB).
MAX_INDEX_BYTES = 8 << 20
# Texts nearly every web address holds: needing them tells nothing.
_UBIQUITOUS = frozenset({"http", "https", "://", "//", "www.", ".com"})
# How many of a pattern's needs are kept: the most telling ones do the work.
MAX_NEEDS = 4
# Set on an extractor class by the index, read from that class alone (a
# subclass inherits the methods, never the facts).
_NEEDS = "_orvane_needs"
_NO_EMBEDS = "_orvane_no_embeds"
_PAGE_NEEDS = "_orvane_page_needs"
# The only letters beyond ASCII that a case-blind pattern matches to ASCII
# ones (KELVIN SIGN, LONG S, dotted and dotless I): a page is folded with
# them before it is lowered, so that no needed text is missed.
_ASCII_FOLDS = str.maketrans({"\u212a": "k", "\u017f": "s", "\u0130": "i", "\u0131": "i"})


def _regex_parser():
    try:
        from re import _constants as constants, _parser as parser
    except ImportError:  # before Python 3.11
        import sre_constants as constants
        import sre_parse as parser
    return parser, constants


def pattern_needs(pattern):
    """What any text the pattern matches at its start must hold, as
    clauses: each clause lists lower-case texts of which the text holds at
    least one. Only what the pattern cannot match without is listed (a
    literal run the match must pass through, a group it must enter, each
    branch's own needs), so a text lacking one is never matched; anything
    doubtful adds no clause. Texts with letters beyond ASCII are left out:
    case-blind matching of those does not follow lower-casing."""
    parser, constants = _regex_parser()
    literal, subpattern, branch = constants.LITERAL, constants.SUBPATTERN, constants.BRANCH
    repeats = (constants.MAX_REPEAT, constants.MIN_REPEAT)

    def needs_of(sequence):
        clauses, run = [], []

        def end_run():
            text = "".join(run)
            if text and text.isascii():
                clauses.append([text.lower()])
            run.clear()

        for op, argument in sequence:
            if op is literal:
                run.append(chr(argument))
                continue
            end_run()
            if op is subpattern:
                clauses.extend(needs_of(argument[-1]))
            elif op in repeats and argument[0] >= 1:
                clauses.extend(needs_of(argument[2]))
            elif op is branch:
                # One branch matches: the text holds what that branch
                # needs, so at least one text of the clause each branch
                # needs most.
                either = set()
                for alternative in argument[1]:
                    needs = needs_of(alternative)
                    own = telling_needs(needs) or needs
                    if not own:
                        either = None
                        break
                    either.update(own[0])
                if either:
                    clauses.append(sorted(either))
        end_run()
        return clauses

    return needs_of(parser.parse(pattern, 0))


def telling_needs(clauses):
    """The few clauses that tell most about a link: none of whose texts
    every address holds, the longest shortest text first, then the fewest
    texts."""
    useful = [clause for clause in clauses
              if not any(text in _UBIQUITOUS or len(text) < 3 for text in clause)]
    useful.sort(key=lambda clause: (-min(map(len, clause)), len(clause)))
    unique = []
    for clause in useful:
        if clause not in unique:
            unique.append(clause)
    return unique[:MAX_NEEDS]


def link_lacks(needs, url):
    """Whether url lacks what a pattern with these needs must match."""
    return lowered_lacks(needs, url.lower())


def lowered_lacks(needs, lowered):
    return not all(any(text in lowered for text in clause) for clause in needs)


class _LoweredPage:
    """The lowered text of the page being searched for embeds: some hundred
    extractors look at one page in turn, and it is lowered once for them
    all. The one page kept is replaced as a whole, so threads searching
    pages of their own never see another's."""

    def __init__(self):
        self._last = (None, "")

    def of(self, webpage):
        page, lowered = self._last
        if page is not webpage:
            lowered = webpage.translate(_ASCII_FOLDS).lower()
            self._last = (webpage, lowered)
        return lowered


_lowered_page = _LoweredPage()


def is_lazy(extractor):
    return type(extractor).__name__ == "LazyLoadMetaClass"


def _owner(cls, name):
    return next((klass for klass in cls.__mro__ if name in klass.__dict__), None)


def _is_base(klass):
    """yt-dlp's own base of every extractor (or of every lazy one)."""
    return klass is not None and klass.__qualname__ in ("InfoExtractor", "LazyLoadExtractor") \
        and klass.__module__.startswith("yt_dlp.extractor.")


def _takes_only_through_super(function):
    """Whether an extractor's own suitable can answer yes only when its
    parent's suitable, asked of the same link, does: every return gives
    False, or the parent's answer, or needs it (an `and` holding it, an
    `if` whose both sides do), and the link is never rebound. Read from the
    source; what cannot be read is no."""
    import ast
    import inspect
    import textwrap
    try:
        tree = ast.parse(textwrap.dedent(inspect.getsource(function)))
    except (OSError, TypeError, SyntaxError, ValueError):
        return False
    definition = tree.body[0] if tree.body else None
    if not isinstance(definition, ast.FunctionDef) or len(definition.args.args) != 2:
        return False
    link = definition.args.args[1].arg

    def asks_parent(node):
        return (isinstance(node, ast.Call) and isinstance(node.func, ast.Attribute)
                and node.func.attr == "suitable" and isinstance(node.func.value, ast.Call)
                and isinstance(node.func.value.func, ast.Name)
                and node.func.value.func.id == "super" and not node.keywords
                and len(node.args) == 1 and isinstance(node.args[0], ast.Name)
                and node.args[0].id == link)

    def needs_parent(node):
        if node is None or (isinstance(node, ast.Constant) and node.value in (False, None)):
            return True
        if asks_parent(node):
            return True
        if isinstance(node, ast.IfExp):
            return needs_parent(node.body) and needs_parent(node.orelse)
        if isinstance(node, ast.BoolOp) and isinstance(node.op, ast.And):
            return any(needs_parent(value) for value in node.values)
        if isinstance(node, ast.BoolOp) and isinstance(node.op, ast.Or):
            return all(needs_parent(value) for value in node.values)
        return False

    for node in ast.walk(definition):
        if node is not definition and isinstance(
                node, (ast.FunctionDef, ast.AsyncFunctionDef, ast.ClassDef, ast.Lambda)):
            return False
        if isinstance(node, ast.Name) and node.id == link and not isinstance(node.ctx, ast.Load):
            return False
        if isinstance(node, ast.Return) and not needs_parent(node.value):
            return False
    return True


def _decides_by_own_pattern(cls):
    """Whether cls's suitable is yes only for links its own address
    pattern matches: each override on its way takes only through its
    parent, down to yt-dlp's own, which matches the pattern of cls."""
    if not _is_base(_owner(cls, "_match_valid_url")):
        return False
    for klass in cls.__mro__:
        function = klass.__dict__.get("suitable")
        if function is None or _is_base(klass):
            continue
        function = getattr(function, "__func__", None)
        if function is None or not _takes_only_through_super(function):
            return False
    return True


def extractor_facts(extractor):
    """The index entry of one extractor: the needs of its address pattern
    when it takes only links that pattern matches (else none), and whether
    it can find anything on a web page. Loads the extractor's module."""
    real = extractor.real_class if is_lazy(extractor) else extractor
    pattern = getattr(real, "_VALID_URL", None)
    by_pattern = isinstance(pattern, str) and extractor._VALID_URL == pattern and all(
        _decides_by_own_pattern(cls) for cls in {extractor, real})
    needs = None
    if by_pattern:
        try:
            needs = telling_needs(pattern_needs(pattern)) or None
        except Exception:  # noqa: BLE001 - a pattern the parser refuses is asked as it is
            needs = None
    own_search = not all(_is_base(_owner(real, name)) for name in
                         ("extract_from_webpage", "_extract_from_webpage", "_extract_embed_urls"))
    embed_patterns = getattr(real, "_EMBED_REGEX", None)
    embeds = own_search or bool(embed_patterns)
    page_needs = None if own_search or not embeds else embed_pattern_needs(embed_patterns)
    return {"needs": needs, "embeds": embeds, "page_needs": page_needs}


def embed_pattern_needs(patterns):
    """The needs of each of an extractor's embed patterns, when every one of
    them has needs that tell something (else None: the page is always
    searched). yt-dlp finds embeds by searching the page with each pattern,
    so a page lacking the needs of all of them holds no embed."""
    if not isinstance(patterns, (list, tuple)) or not patterns:
        return None
    every = []
    for pattern in patterns:
        if not isinstance(pattern, str):
            return None
        try:
            needs = telling_needs(pattern_needs(pattern))
        except Exception:  # noqa: BLE001 - a pattern the parser refuses is searched with
            return None
        if not needs:
            return None
        every.append(needs)
    return every


def page_lacks(page_needs, webpage):
    """Whether the page lacks what each of these embed patterns needs."""
    lowered = _lowered_page.of(webpage)
    return all(lowered_lacks(needs, lowered) for needs in page_needs)


def extractors_identity(yt_dlp, extractors):
    """What an index is valid for: this Python, this yt-dlp and exactly
    these extractors, each from its module (read without loading it)."""
    digest = hashlib.sha256()
    for extractor in extractors:
        module = extractor.__dict__.get("_module") or extractor.__module__
        digest.update(f"{extractor.ie_key()}={module}\n".encode("utf-8", "replace"))
    return {
        "python": sys.version,
        "yt_dlp": yt_dlp.version.__version__,
        "location": os.path.dirname(os.path.abspath(yt_dlp.__file__)),
        "extractors": digest.hexdigest(),
    }


def build_extractor_index(extractors, before_each=None):
    index = {}
    for extractor in extractors:
        if before_each:
            before_each()
        try:
            index[extractor.ie_key()] = extractor_facts(extractor)
        except Exception as error:  # noqa: BLE001 - an extractor left out is asked as it is
            log(f"cannot index extractor {extractor!r}: {error!r}")
    return index


def _prefiltered_suitable(original):
    """A suitable of its own for each class: an override reaches its
    parent's through super(), which must then ask the parent's original."""
    def suitable(cls, url):
        needs = cls.__dict__.get(_NEEDS)
        if needs and isinstance(url, str) and url.isascii() and link_lacks(needs, url):
            return False
        return original(cls, url)
    return classmethod(suitable)


def _embeds_unless_known_none(cls, ydl, url, webpage):
    if cls.__dict__.get(_NO_EMBEDS):
        return iter(())
    page_needs = cls.__dict__.get(_PAGE_NEEDS)
    if page_needs and isinstance(webpage, str) and page_lacks(page_needs, webpage):
        return iter(())
    return cls.real_class.extract_from_webpage(ydl, url, webpage)


_EMBEDS_UNLESS_KNOWN_NONE = classmethod(_embeds_unless_known_none)


def apply_extractor_index(extractors, index):
    """Lets each indexed extractor turn away the links its pattern cannot
    take before compiling it, and lets the lazily loaded extractors that
    find nothing on a page, or nothing on a page lacking what their embed
    patterns need, say so without loading their module. What an extractor
    answers is unchanged."""
    # Taken before any is replaced: a subclass would find its parent's.
    facts_of = {extractor: index.get(extractor.ie_key()) for extractor in extractors}
    originals = {extractor: extractor.suitable.__func__ for extractor, facts in facts_of.items()
                 if isinstance(facts, dict) and facts.get("needs")}
    for extractor, facts in facts_of.items():
        if extractor in originals:
            setattr(extractor, _NEEDS, facts["needs"])
            extractor.suitable = _prefiltered_suitable(originals[extractor])
        if is_lazy(extractor) and isinstance(facts, dict) and facts.get("embeds") is False:
            # A subclass that has embeds inherits this and is handed on to
            # its own module.
            setattr(extractor, _NO_EMBEDS, True)
            extractor.extract_from_webpage = _EMBEDS_UNLESS_KNOWN_NONE
        elif is_lazy(extractor) and isinstance(facts, dict) and facts.get("page_needs"):
            setattr(extractor, _PAGE_NEEDS, facts["page_needs"])
            extractor.extract_from_webpage = _EMBEDS_UNLESS_KNOWN_NONE


def _valid_page_needs(page_needs):
    return page_needs is None or (
        isinstance(page_needs, list) and page_needs and
        all(needs and _valid_needs(needs) for needs in page_needs))


def _valid_needs(needs):
    return needs is None or (
        isinstance(needs, list) and all(
            isinstance(clause, list) and clause and
            all(isinstance(text, str) and text for text in clause) for clause in needs))


def read_json_file(path, max_bytes):
    """The JSON value stored at path, or None: a missing, oversized or
    malformed file, or one nested past any reader, is no value. Only a
    regular file is read, never through a link."""
    try:
        descriptor = os.open(path, os.O_RDONLY | os.O_NOFOLLOW | os.O_CLOEXEC)
    except OSError:
        return None
    try:
        status = os.fstat(descriptor)
        if not stat.S_ISREG(status.st_mode) or status.st_size > max_bytes:
            return None
        with os.fdopen(descriptor, "rb") as handle:
            descriptor = None
            return json.loads(handle.read(max_bytes + 1))
    except (OSError, ValueError, RecursionError):
        return None
    finally:
        if descriptor is not None:
            os.close(descriptor)


def write_json_atomically(path, value):
    """Writes value in one piece: a new file renamed over the old name, so
    a reader finds the old file or the new one, and a link at the name is
    replaced, never written through."""
    folder = os.path.dirname(path)
    os.makedirs(folder, exist_ok=True)
    data = json.dumps(value, separators=(",", ":")).encode("utf-8")
    descriptor, temporary = tempfile.mkstemp(prefix="." + os.path.basename(path) + "-", dir=folder)
    try:
        with os.fdopen(descriptor, "wb") as handle:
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


def read_extractor_index(path, identity):
    """The index stored at path for these extractors, or None: a missing,
    foreign, oversized or malformed file is no index."""
    stored = read_json_file(path, MAX_INDEX_BYTES)
    if not isinstance(stored, dict) or stored.get("format") != INDEX_FORMAT \
            or stored.get("identity") != identity:
        return None
    index = stored.get("extractors")
    if not isinstance(index, dict):
        return None
    for facts in index.values():
        if not isinstance(facts, dict) or not _valid_needs(facts.get("needs")) \
                or not isinstance(facts.get("embeds"), bool) \
                or "page_needs" not in facts or not _valid_page_needs(facts["page_needs"]):
            return None
    return index


def write_extractor_index(path, identity, index):
    write_json_atomically(path, {"format": INDEX_FORMAT, "identity": identity, "extractors": index})


# ---- The pattern cache ----

PATTERN_CACHE_FILE = "pattern-cache.json"
PATTERN_CACHE_FORMAT = 1
MAX_PATTERN_CACHE_BYTES = 16 << 20
# Twice the some 500 patterns a start and its first answer compile: the
# file then holds the newest ones and is read in a few tens of milliseconds
# at most, however many sites were opened over the years.
MAX_CACHED_PATTERNS = 1000
MAX_PROGRAM_BYTES = 64 << 20
# How long the cache waits for a first answer before it stores what the
# start compiled without one.
PATTERN_CACHE_WAIT = 60


class PatternCache:
    """The compiled form of the regular expressions a start compiles, kept
    in the overlay folder between starts: yt-dlp compiles some 500 address,
    embed and page patterns before its first link is answered, which is two
    thirds of that answer's time, and Python compiles a pattern the same
    way each time. The file holds each pattern's program for this very
    interpreter's matcher (its version and the matcher's own format are the
    file's identity; any other file is ignored), and a start hands the
    programs to the matcher, which checks each one, instead of compiling
    the patterns. A pattern is matched exactly as it would be compiled."""

    def __init__(self, path):
        self.path = path
        self.entries = []
        self.known = set()
        # Patterns compiled since the start, in order, but those compiled
        # while recording is paused on their thread (the index's visit of
        # every extractor module, which later starts never make).
        self.compiled = []
        self.recording = False
        self.paused_here = threading.local()
        self.programs = []

    @staticmethod
    def identity():
        import _sre
        return {"python": sys.version, "matcher": [_sre.MAGIC, _sre.CODESIZE]}

    def start(self):
        """Puts the stored patterns into the re module's cache and records
        the patterns compiled from then on; how many were stored."""
        loaded = self.load()
        self.record()
        return loaded

    def record(self):
        from re import _compiler as compiler
        if self.path is None:
            return
        # One cache records at a time: a later one takes the recording over.
        original = getattr(compiler.compile, "_orvane_original", compiler.compile)

        def compile(pattern, flags=0):
            if self.recording and len(self.compiled) < MAX_CACHED_PATTERNS \
                    and isinstance(pattern, str) and isinstance(flags, int) \
                    and not getattr(self.paused_here, "paused", False):
                self.compiled.append((pattern, flags))
            return original(pattern, flags)

        compile._orvane_original = original
        compiler.compile = compile
        self.recording = True

    def stop_recording(self):
        self.recording = False

    @contextlib.contextmanager
    def paused(self):
        """A context in which this thread's compiles are not recorded."""
        self.paused_here.paused = True
        try:
            yield
        finally:
            self.paused_here.paused = False

    def load(self):
        """Puts the stored patterns into the re module's cache; how many."""
        stored = read_json_file(self.path, MAX_PATTERN_CACHE_BYTES) if self.path else None
        if not isinstance(stored, dict) or stored.get("format") != PATTERN_CACHE_FORMAT \
                or stored.get("identity") != self.identity() \
                or not isinstance(stored.get("patterns"), list) \
                or not isinstance(stored.get("code"), str):
            return 0
        cache = getattr(re, "_cache", None)
        words = program_words()
        if not isinstance(cache, dict) or words is None:
            return 0
        try:
            words.frombytes(unpacked_programs(stored["code"]))
        except (ValueError, zlib.error):
            return 0
        code = words.tolist()
        at = 0
        for entry in stored["patterns"][:MAX_CACHED_PATTERNS]:
            length = entry.get("words") if isinstance(entry, dict) else None
            if not isinstance(length, int) or isinstance(length, bool) \
                    or not 0 < length <= len(code) - at:
                break
            program = code[at:at + length]
            at += length
            try:
                compiled = compiled_from_entry(entry, program)
            except Exception:  # noqa: BLE001 - an entry the matcher refuses is compiled as usual
                continue
            key = (entry["pattern"], entry["flags"])
            cache.setdefault((str, *key), compiled)
            self.entries.append(entry)
            self.programs.append(program)
            self.known.add(key)
        return len(self.entries)

    def store_new(self, before_each=None):
        """Adds the patterns compiled since the start to the file; how many.
        Nothing is written when none is new."""
        self.stop_recording()
        if not self.path or program_words() is None:
            return 0
        added = 0
        for pattern, flags in self.compiled:
            if (pattern, flags) in self.known or flags & re.DEBUG:
                continue
            if before_each:
                before_each()
            try:
                entry, program = entry_for_pattern(pattern, flags)
            except Exception:  # noqa: BLE001 - a pattern that will not compile is left out
                continue
            self.entries.append(entry)
            self.programs.append(program)
            self.known.add((pattern, flags))
            added += 1
        # The oldest go first.
        while len(self.entries) > MAX_CACHED_PATTERNS:
            old = self.entries.pop(0)
            self.programs.pop(0)
            self.known.discard((old["pattern"], old["flags"]))
        if added:
            words = program_words()
            for program in self.programs:
                words.fromlist(program)
            write_json_atomically(self.path, {
                "format": PATTERN_CACHE_FORMAT, "identity": self.identity(),
                "patterns": self.entries, "code": packed_programs(words.tobytes())})
        return added


def packed_programs(data):
    # The programs are mostly small numbers and repeat much: compressed,
    # the file is a tenth of their size and is read in a few milliseconds.
    return base64.b64encode(zlib.compress(data, 6)).decode("ascii")


def unpacked_programs(text):
    inflater = zlib.decompressobj()
    data = inflater.decompress(base64.b64decode(text, validate=True), MAX_PROGRAM_BYTES)
    if inflater.unconsumed_tail or not inflater.eof:
        raise ValueError("the programs are cut off or larger than any start compiles")
    return data


def program_words():
    """An empty array of the matcher's program words, or None when no
    array type has their size."""
    import array
    import _sre
    for typecode in ("I", "L", "H"):
        if array.array(typecode).itemsize == _sre.CODESIZE:
            return array.array(typecode)
    return None


def entry_for_pattern(pattern, flags):
    """What the matcher is handed for pattern with flags, made as the re
    module makes it: the entry and the program."""
    from re import _compiler as compiler, _parser as parser
    parsed = parser.parse(pattern, flags)
    program = [int(word) for word in compiler._code(parsed, flags)]
    entry = {
        "pattern": pattern,
        "flags": flags,
        "own_flags": int(parsed.state.flags),
        "groups": int(parsed.state.groups),
        "group_index": {str(name): int(number) for name, number in parsed.state.groupdict.items()},
        "words": len(program),
    }
    return entry, program


def compiled_from_entry(entry, program):
    """The compiled pattern of a stored entry and its program; raises when
    the entry is not sound or the matcher refuses the program."""
    import _sre
    pattern, flags, own = entry["pattern"], entry["flags"], entry["own_flags"]
    groups, group_index = entry["groups"], entry["group_index"]
    if not isinstance(pattern, str) or not all(
            isinstance(value, int) and not isinstance(value, bool) and value >= 0
            for value in (flags, own, groups)) or groups < 1:
        raise ValueError("not a pattern entry")
    if not isinstance(group_index, dict) or not all(
            isinstance(number, int) and 0 < number < groups for number in group_index.values()):
        raise ValueError("not a group index")
    index_group = [None] * groups
    for name, number in group_index.items():
        index_group[number] = name
    # The matcher checks the program itself, and refuses one it could not run.
    return _sre.compile(pattern, flags | own, program, groups - 1, group_index, tuple(index_group))


# The widest integers the application reads; a page can put any number of
# digits into a count, and one longer number would make it refuse the line.
INT_MIN, INT_MAX = -(2 ** 63), 2 ** 63 - 1
# A run of digits as long as the widest integer: only then can the text
# hold an integer out of range, and only then is the reply looked through.
_LONG_DIGITS = re.compile(r"[0-9]{19}")


def readable(value):
    """value with every number the application cannot read replaced by
    None: non-finite numbers (JSON has none) and integers beyond 64 bits."""
    if isinstance(value, float) and not math.isfinite(value):
        return None
    if isinstance(value, int) and not isinstance(value, bool) and not INT_MIN <= value <= INT_MAX:
        return None
    if isinstance(value, dict):
        return {key: readable(item) for key, item in value.items()}
    if isinstance(value, (list, tuple)):
        return [readable(item) for item in value]
    return value


def encode_line(obj):
    # Objects JSON has no form for are written as their repr, as yt-dlp's
    # own sanitising does; unreadable numbers become null.
    options = dict(ensure_ascii=False, separators=(",", ":"), allow_nan=False, default=repr)
    try:
        text = json.dumps(obj, **options)
    except ValueError:
        text = None
    if text is None or _LONG_DIGITS.search(text):
        text = json.dumps(readable(obj), **options)
    # A lone surrogate from a broken page must not make the line unreadable.
    return text.encode("utf-8", "replace") + b"\n"


_WHITESPACE = re.compile(r"[ \t\n\r]*")
_SCALAR = re.compile(r"-?(?:0|[1-9][0-9]*)(?:\.[0-9]+)?(?:[eE][-+]?[0-9]+)?|true|false|null")


class _Unreadable(Exception):
    pass


def _skip_space(text, position):
    return _WHITESPACE.match(text, position).end()


def _skip_value(text, position):
    """The position after the JSON value at position, found without building
    it, so that no depth of nesting exhausts the stack; the inside of arrays
    and objects is not checked."""
    if position >= len(text):
        raise _Unreadable()
    first = text[position]
    if first == '"':
        return json.decoder.scanstring(text, position + 1)[1]
    if first not in "[{":
        found = _SCALAR.match(text, position)
        if not found:
            raise _Unreadable()
        return found.end()
    depth = 0
    while position < len(text):
        character = text[position]
        if character == '"':
            position = json.decoder.scanstring(text, position + 1)[1]
            continue
        if character in "[{":
            depth += 1
        elif character in "]}":
            depth -= 1
            if depth == 0:
                return position + 1
        position += 1
    raise _Unreadable()


def readable_id(line):
    """The integer "id" of the object on a request line that the parser
    refused, read at the top level only; None when it cannot be read. The
    reading stops at the first flaw, so an id before it still counts."""
    try:
        text = line.decode("utf-8") if isinstance(line, bytes) else line
    except UnicodeDecodeError:
        return None
    found = None
    try:
        position = _skip_space(text, 0)
        if text[position:position + 1] != "{":
            return None
        position += 1
        while True:
            position = _skip_space(text, position)
            if text[position:position + 1] != '"':
                break
            key, position = json.decoder.scanstring(text, position + 1)
            position = _skip_space(text, position)
            if text[position:position + 1] != ":":
                break
            start = _skip_space(text, position + 1)
            position = _skip_value(text, start)
            if key == "id":
                value = json.loads(text[start:position]) if text[start] not in "[{" else None
                found = value if isinstance(value, int) and not isinstance(value, bool) else None
            position = _skip_space(text, position)
            if text[position:position + 1] != ",":
                break
            position += 1
    except (_Unreadable, ValueError, IndexError):
        pass
    return found


def parse_request(line):
    """(request, id, problem) of one request line: the request object when
    the line holds one with an integer id; else its id when one can be read,
    and what is wrong with the line."""
    try:
        request = json.loads(line)
    except RecursionError:
        return None, readable_id(line), "the request is nested too deeply"
    except ValueError as error:
        return None, readable_id(line), f"the request is not JSON: {error}"
    if not isinstance(request, dict):
        return None, None, "the request is not a JSON object"
    request_id = request.get("id")
    if isinstance(request_id, bool) or not isinstance(request_id, int):
        return None, None, "the request has no integer id"
    return request, request_id, None


def text_key(request, key):
    value = request.get(key)
    if not isinstance(value, str) or not value:
        raise BadRequest(f'"{key}" must be a non-empty text')
    return value


def limit_key(request, maximum):
    value = request.get("limit")
    if isinstance(value, bool) or not isinstance(value, int) or value < 1:
        raise BadRequest('"limit" must be a positive integer')
    return min(value, maximum)


def urls_key(request):
    value = request.get("urls")
    if not isinstance(value, list) or not all(isinstance(url, str) for url in value):
        raise BadRequest('"urls" must be an array of texts')
    return value


class Engine:
    def __init__(self, yt_dlp):
        self.yt_dlp = yt_dlp
        self.version = yt_dlp.version.__version__
        self.params = {
            "quiet": True,
            "no_warnings": False,
            "noprogress": True,
            "no_color": True,
            "skip_download": True,
            "noplaylist": True,
            # A resolve answers one video: of a list, only the first entry
            # is resolved (listings and peeks do not resolve entries).
            "playlist_items": "1",
            "socket_timeout": 30,
            "logger": StderrLogger(),
        }
        self.params.update(javascript_runtime_params(yt_dlp, os.environ.get("ORVANE_JS_RUNTIME")))
        list_default_extractors_in_linear_time(yt_dlp)
        self.ydl = yt_dlp.YoutubeDL(dict(self.params))
        self.extractors = list(yt_dlp.extractor.gen_extractor_classes())
        self.peek_pool = concurrent.futures.ThreadPoolExecutor(PEEK_WORKERS)
        overlay = os.environ.get("ORVANE_ENGINE_OVERLAY")
        self.index_path = os.path.join(overlay, INDEX_FILE) if overlay else None
        self.index_identity = extractors_identity(yt_dlp, self.extractors)
        self.indexed = self.use_stored_index()

    def use_stored_index(self):
        if not self.index_path:
            return False
        index = read_extractor_index(self.index_path, self.index_identity)
        if index is None:
            return False
        try:
            apply_extractor_index(self.extractors, index)
        except Exception as error:  # noqa: BLE001 - unindexed is slower, not wrong
            log(f"the extractor index could not be used: {error!r}")
            return False
        return True

    def make_index(self, before_each):
        """Learns the index of these extractors, uses it and stores it for
        the next start; a failure leaves the extractors as they are."""
        started = time.monotonic()
        index = build_extractor_index(self.extractors, before_each)
        apply_extractor_index(self.extractors, index)
        self.indexed = True
        try:
            write_extractor_index(self.index_path, self.index_identity, index)
        except OSError as error:
            log(f"the extractor index was not stored: {error}")
            return
        log(f"indexed {len(index)} extractors in {int((time.monotonic() - started) * 1000)} ms")

    # The operations.

    def resolve(self, request):
        url = text_key(request, "url")
        info = first_video(self.ydl.extract_info(url, download=False))
        if info is None:
            raise BadRequest(f"ERROR: No video found at {url}")
        return self.ydl.sanitize_info(info)

    def list(self, request):
        return self.listing(text_key(request, "url"), limit_key(request, MAX_LIMIT))

    def search(self, request):
        query = text_key(request, "query")
        limit = limit_key(request, SEARCH_LIMIT)
        return self.listing(f"ytsearch{limit}:{query}", limit)

    def match(self, request):
        return {"matches": [self.match_one(url) for url in urls_key(request)]}

    def peek(self, request):
        urls = urls_key(request)
        return {"videos": list(self.peek_pool.map(self.peek_one, urls))}

    def comments(self, request):
        url = text_key(request, "url")
        limit = limit_key(request, MAX_LIMIT)
        # Comments need options of their own; a short-lived instance keeps
        # them away from the shared one that other requests use meanwhile.
        params = dict(self.params, getcomments=True,
                      extractor_args={"youtube": {"max_comments": [str(limit)]}})
        with self.yt_dlp.YoutubeDL(params) as ydl:
            info = ydl.extract_info(url, download=False, process=False)
            if info is None:
                raise BadRequest(f"ERROR: No video found at {url}")
            post_extract = info.pop("__post_extractor", None)
            extra = post_extract() if callable(post_extract) else None
            found = (extra or {}).get("comments") or info.get("comments") or []
            return {"comments": ydl.sanitize_info({"comments": found[:limit]})["comments"]}

    def version_op(self, request):
        return {"version": self.version}

    def warm(self, wait_until_idle, unrecorded=contextlib.nullcontext):
        """Does once, off the request path, what the first request would do
        by itself: a match compiles the address pattern of every extractor
        that could take a link no site takes (with the index, a few dozen;
        without, all of them), and the generic extractor, which answers
        every plain web link, is loaded with the date formats it reads a
        direct link's Last-Modified with. Later requests find it all
        compiled. Without a stored index, the index is made first.

        It steps aside while requests are in flight (wait_until_idle before
        every extractor): a request compiles what it needs itself, and two
        threads compiling the same patterns under one interpreter lock
        would only make the first link opened wait longer."""
        started = time.monotonic()
        if not self.indexed and self.index_path:
            try:
                # Its visit of every extractor module is no start's work.
                with unrecorded():
                    self.make_index(wait_until_idle)
            except Exception as error:  # noqa: BLE001 - unindexed is slower, not wrong
                log(f"the extractors were not indexed: {error!r}")
        try:
            self.match_one(WARM_LINK, before_each=wait_until_idle)
            wait_until_idle()
            self.ydl.get_info_extractor(GENERIC)
            self.yt_dlp.utils.unified_timestamp(WARM_HTTP_DATE)
        except Exception as error:  # noqa: BLE001 - a cold engine still answers
            log(f"warming the extractors failed: {error!r}")
            return
        log(f"warmed the extractors in {int((time.monotonic() - started) * 1000)} ms")

    # Helpers.

    def shallow(self, url):
        """The extractor's answer for url without format processing, after
        following the links it hands on."""
        info = self.ydl.extract_info(url, download=False, process=False)
        for _ in range(MAX_REDIRECTS):
            if not info or info.get("_type") not in ("url", "url_transparent"):
                break
            info = self.ydl.extract_info(info["url"], download=False, process=False,
                                         ie_key=info.get("ie_key"))
        if info is None:
            raise BadRequest(f"ERROR: No video found at {url}")
        return info

    def listing(self, url, limit):
        info = self.shallow(url)
        if info.get("_type") in ("playlist", "multi_video"):
            entries = list(itertools.islice(info.get("entries") or [], limit))
        else:
            entries = [info]
        listing = {key: value for key, value in info.items()
                   if key != "entries" and not key.startswith("__")}
        listing["entries"] = entries
        return self.ydl.sanitize_info(listing)

    def match_one(self, url, before_each=None):
        """The row of the first extractor that takes url, in yt-dlp's order.
        The generic extractor, which takes anything, only answers for web
        addresses that no other extractor takes, and with no type.
        before_each, when given, is called before each extractor is asked."""
        row = {"url": url}
        for extractor in self.extractors:
            if before_each:
                before_each()
            try:
                key = extractor.ie_key()
                if key == GENERIC or not extractor.suitable(url):
                    continue
            except Exception:  # noqa: BLE001 - a broken pattern skips the extractor
                continue
            row["extractor"] = key
            try:
                kind = extractor._RETURN_TYPE
            except Exception:  # noqa: BLE001 - unknown is an answer too
                kind = None
            if kind in RETURN_TYPES:
                row["type"] = kind
            return row
        if is_web_address(url):
            row["extractor"] = GENERIC
        return row

    def peek_one(self, url):
        try:
            info = self.shallow(url)
        except Exception as error:  # noqa: BLE001 - reported in the row
            return {"url": url, "error": error_text(error)}
        thumbnail = info.get("thumbnail")
        if not thumbnail and isinstance(info.get("thumbnails"), list) and info["thumbnails"]:
            thumbnail = info["thumbnails"][-1].get("url")
        live = info.get("live_status") == "is_live" or info.get("is_live") is True
        row = {
            "url": url,
            "extractor": info.get("extractor_key"),
            "id": info.get("id"),
            "title": info.get("title"),
            "duration": info.get("duration"),
            "thumbnail": thumbnail,
            "channel": info.get("channel") or info.get("uploader"),
            "page": info.get("webpage_url"),
            "live": live,
        }
        if isinstance(row["duration"], str):
            row["duration"] = None
        return readable({key: value for key, value in row.items() if value is not None})


# The engine's method for each op.
OPS = {
    "resolve": "resolve",
    "list": "list",
    "search": "search",
    "match": "match",
    "peek": "peek",
    "comments": "comments",
    "version": "version_op",
}


def is_web_address(link):
    try:
        parts = urllib.parse.urlsplit(link)
    except ValueError:
        return False
    return parts.scheme.lower() in ("http", "https") and bool(parts.netloc)


def first_video(info):
    """The video a resolved information object stands for: itself, or the
    first entry of a list (of a list ...); None when a list is empty."""
    while info is not None and info.get("_type") in LIST_TYPES:
        info = next((entry for entry in info.get("entries") or [] if entry), None)
    return info


def error_text(error):
    try:
        text = str(error)
    except Exception:  # noqa: BLE001 - an error without a text still gets a reply
        text = ""
    if isinstance(error, BadRequest):
        return text
    if not text:
        return type(error).__name__
    return text


class Server:
    def __init__(self, engine, stdin, stdout, patterns=None):
        self.engine = engine
        self.patterns = patterns
        self.stdin = stdin
        self.stdout = stdout
        self.write_lock = threading.Lock()
        self.pool = concurrent.futures.ThreadPoolExecutor(WORKERS)
        # Requests taken and not yet answered; the warm-up waits for none.
        self.in_flight = 0
        self.answered = 0
        self.idle = threading.Condition()

    def send(self, obj):
        self.write(encode_line(obj))

    def write(self, data):
        with self.write_lock:
            self.stdout.write(data)
            self.stdout.flush()

    def perform(self, request):
        op = request.get("op")
        name = OPS.get(op) if isinstance(op, str) else None
        if name is None:
            raise BadRequest(f"Unknown op: {op!r}")
        return getattr(self.engine, name)(request)

    def wait_until_idle(self):
        with self.idle:
            self.idle.wait_for(lambda: self.in_flight == 0)

    def answer(self, request):
        """Carries out one request and writes its reply, whatever happens;
        it runs on the pool, where nothing it raised would be seen."""
        try:
            self.answer_now(request)
        finally:
            with self.idle:
                self.in_flight -= 1
                self.answered += 1
                self.idle.notify_all()

    def answer_now(self, request):
        started = time.monotonic()
        try:
            reply = {"id": request["id"], "ok": True, "result": self.perform(request)}
        except BaseException as error:  # noqa: BLE001 - every failure is a reply
            reply = {"id": request["id"], "ok": False, "error": error_text(error)}
        reply["ms"] = int((time.monotonic() - started) * 1000)
        try:
            data = encode_line(reply)
        except Exception as error:  # noqa: BLE001 - a result JSON cannot carry
            log(f"cannot encode the reply to request {request['id']}: {error!r}")
            data = encode_line({"id": request["id"], "ok": False,
                                "error": f"Cannot encode the result: {error_text(error)}",
                                "ms": reply["ms"]})
        try:
            self.write(data)
        except (OSError, ValueError):
            pass  # the application has gone; end of input follows

    def refuse(self, request_id, problem):
        log(f"refused request {request_id}: {problem}")
        try:
            self.send({"id": request_id, "ok": False, "error": f"Bad request: {problem}", "ms": 0})
        except (OSError, ValueError):
            pass  # the application has gone; end of input follows

    def take(self, line):
        request, request_id, problem = parse_request(line)
        if request is not None:
            with self.idle:
                self.in_flight += 1
            self.pool.submit(self.answer, request)
        elif request_id is not None:
            self.refuse(request_id, problem)
        else:
            log(f"ignored a request line: {problem}")

    def warm_up(self):
        # A start without the extractor index compiles the patterns of
        # every extractor for its first link, which no later start does:
        # the cache is made by the next one.
        caching = self.patterns is not None and self.engine.indexed
        if self.patterns is not None and not caching:
            self.patterns.stop_recording()
        if not caching:
            self.engine.warm(self.wait_until_idle)
            return
        self.engine.warm(self.wait_until_idle, self.patterns.paused)
        # What the first answer compiled is kept too: most of it is what
        # every first link needs.
        with self.idle:
            self.idle.wait_for(lambda: self.answered > 0, timeout=PATTERN_CACHE_WAIT)
        try:
            stored = self.patterns.store_new(self.wait_until_idle)
        except Exception as error:  # noqa: BLE001 - uncached is slower, not wrong
            log(f"the compiled patterns were not stored: {error!r}")
            return
        if stored:
            log(f"stored {stored} compiled patterns")

    def run(self):
        threading.Thread(target=self.warm_up, name="warm", daemon=True).start()
        self.send({"ready": True, "version": self.engine.version})
        for line in self.stdin:
            if not line.strip():
                continue
            try:
                self.take(line)
            except Exception as error:  # noqa: BLE001 - one line never ends the server
                log(f"dropped a request line: {error!r}")


def main():
    answer_architecture_in_process()
    overlay = os.environ.get("ORVANE_ENGINE_OVERLAY")
    # Before yt-dlp is imported: its modules compile patterns as they load.
    patterns = PatternCache(os.path.join(overlay, PATTERN_CACHE_FILE) if overlay else None)
    patterns.start()
    yt_dlp = load_yt_dlp()
    server = Server(Engine(yt_dlp), sys.stdin.buffer, sys.stdout.buffer, patterns)
    try:
        server.run()
    except KeyboardInterrupt:
        pass
    # End of input: the application wants the engine gone, whatever is
    # still running.
    try:
        sys.stdout.flush()
    finally:
        os._exit(0)


if __name__ == "__main__":
    main()
