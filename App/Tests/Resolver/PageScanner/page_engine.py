#!/usr/bin/python3
"""The fixture kit's fake engine, answering "match" link by link.

Linked into a test's engine folder as resolverd.py. Before a request is
answered, catalogue.json beside the link is read (afresh each time): an
object from an "op" to the instructions the fake engine takes under a
request's "fake" key ({"result": ...}, {"error": "..."}, {"delay": ...}).

For "match" the entry may also hold "rules": an object from a text to a row.
Each link of the request's "urls" is answered, in order, by the first rule
(in the object's order) whose text occurs in the link: {"url": <link>}
together with that row's keys ("extractor", "type"); a link no rule names
gets {"url": <link>} alone, as the engine answers a link no extractor takes.
The answer is the engine's match reply {"matches": [...]}; rules that are
not such an object fail the request.

A request of an op the catalogue does not name, or one carrying its own
"fake", is answered as the fake engine answers it. Requests are recorded in
requests.jsonl exactly as they were sent.
"""

import json
import os
import sys

# The engine runs isolated (-I): its own folder is not on the module path.
HERE = os.path.dirname(os.path.realpath(__file__))
sys.path.insert(0, os.path.normpath(os.path.join(HERE, "..", "..", "..", "..", "Tests", "Fixtures")))

import fake_engine  # noqa: E402

_plain_answer = fake_engine.answer


def catalogue():
    try:
        with open(os.path.join(fake_engine.HERE, "catalogue.json"), encoding="utf-8") as handle:
            entries = json.load(handle)
    except (FileNotFoundError, ValueError):
        return {}
    return entries if isinstance(entries, dict) else {}


def matches(rules, links):
    rows = []
    for link in links:
        row = {"url": link}
        for text, extra in rules.items():
            if text in link:
                row.update(extra)
                break
        rows.append(row)
    return {"matches": rows}


def answer(out, request):
    if "fake" not in request:
        entry = catalogue().get(request.get("op"))
        if isinstance(entry, dict):
            entry = dict(entry)
            rules = entry.pop("rules", None)
            if not isinstance(rules, (dict, type(None))):
                entry = {"error": "page_engine: rules must be an object"}
            elif rules is not None and "error" not in entry:
                entry["result"] = matches(rules, request.get("urls") or [])
            request = dict(request, fake=entry)
    _plain_answer(out, request)


if __name__ == "__main__":
    fake_engine.answer = answer
    fake_engine.serve()
