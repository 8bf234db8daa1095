#!/usr/bin/python3
"""The fixture kit's fake engine, answering each request by its operation.

Linked into a test's engine folder as resolverd.py. Before a request is
answered, catalogue.json beside the link is read (afresh each time): an
object from an "op" to the instructions the fake engine takes under a
request's "fake" key ({"result": ...}, {"error": "..."}, {"delay": ...}).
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


def answer(out, request):
    if "fake" not in request:
        entry = catalogue().get(request.get("op"))
        if isinstance(entry, dict):
            request = dict(request, fake=entry)
    _plain_answer(out, request)


if __name__ == "__main__":
    fake_engine.answer = answer
    fake_engine.serve()
