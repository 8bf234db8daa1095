#!/usr/bin/python3
"""The fixture kit's fake engine answering links from a catalogue.

The resolution tests link this file into an engine folder as resolverd.py,
beside a link to the kit's fake_engine.py and a catalogue.json:

  {"<link>": <answer>, ...}

where an answer takes the keys of the fake engine's per-request "fake"
object (result, error, delay, ...). A request carrying its own "fake" key
is answered as the fake engine answers it; one naming a link the catalogue
does not hold fails as the real engine does for a link no extractor takes.
Everything the fake engine records (launches.jsonl, requests.jsonl) is
recorded the same way.
"""

import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(sys.argv[0]))
sys.path.insert(0, HERE)  # the interpreter runs isolated (-I): no script folder on the path

import fake_engine  # noqa: E402

_answer_as_scripted = fake_engine.answer


def catalogue():
    try:
        with open(os.path.join(HERE, "catalogue.json"), encoding="utf-8") as handle:
            return json.load(handle)
    except FileNotFoundError:
        return {}


def answer(out, request):
    if "fake" not in request:
        link = request.get("url")
        entry = catalogue().get(link) if isinstance(link, str) else None
        if not isinstance(entry, dict):
            entry = {"error": "ERROR: Unsupported URL: %s" % link}
        request = dict(request, fake=entry)
    _answer_as_scripted(out, request)


fake_engine.answer = answer

if __name__ == "__main__":
    fake_engine.serve()
