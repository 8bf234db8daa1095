#!/usr/bin/env python3
"""A phone of the sync folder, for tests of the desktop's sync engine.

It writes what a phone or tablet writes there, by its own code, in the
folder's file form (keys sorted, two-space indentation, "/" written "\\/",
instants "YYYY-MM-DDThh:mm:ss.sssZ"), each file replaced in one step under
an exclusive flock of the area's directory itself, and reads the desktop's
answers under the same lock, shared.

  fake_phone.py request FOLDER --kind add|rules|send|unsend [--id UUID]
        [--url U] [--collection C] [--up-next] [--video V] [--rules JSON]
        [--device D] [--name N] [--created ISO]
      writes Requests/<UUID>.json and prints the UUID
  fake_phone.py positions FOLDER --device D [--name N] ID=POS[,finished][@ISO] ...
      writes Positions/<D>.json
  fake_phone.py device FOLDER --device D [--name N] [--kind iphone] [ID ...]
      writes Devices/<D>.json
  fake_phone.py wait FOLDER UUID --state S[,S...] [--timeout SECONDS]
      waits until Status/<UUID>.json holds one of the states; prints the
      record; exit status 1 on time-out
"""

import argparse
import datetime
import fcntl
import json
import os
import sys
import tempfile
import time
import uuid

def now_text():
    moment = datetime.datetime.now(datetime.timezone.utc)
    return moment.strftime("%Y-%m-%dT%H:%M:%S.") + "%03dZ" % (moment.microsecond // 1000)


def file_form(record):
    return json.dumps(record, sort_keys=True, indent=2, ensure_ascii=False).replace("/", "\\/")


class Locked:
    def __init__(self, area, exclusive):
        self.area, self.exclusive = area, exclusive

    def __enter__(self):
        self.fd = os.open(self.area, os.O_RDONLY | os.O_DIRECTORY)
        fcntl.flock(self.fd, fcntl.LOCK_EX if self.exclusive else fcntl.LOCK_SH)
        return self

    def __exit__(self, *_):
        os.close(self.fd)


def write(area, name, record):
    os.makedirs(area, mode=0o700, exist_ok=True)
    with Locked(area, True):
        handle, temporary = tempfile.mkstemp(prefix=".phone-", dir=area)
        with os.fdopen(handle, "w", encoding="utf-8") as out:
            out.write(file_form(record))
            out.flush()
            os.fsync(out.fileno())
        os.rename(temporary, os.path.join(area, name))


def read(area, name):
    try:
        with Locked(area, False):
            with open(os.path.join(area, name), encoding="utf-8") as source:
                return json.load(source)
    except (OSError, ValueError):
        return None


def request(args):
    record = {
        "id": (args.id or str(uuid.uuid4())).upper(),
        "kind": args.kind,
        "upNext": args.up_next,
        "device": args.device,
        "deviceName": args.name,
        "created": args.created or now_text(),
    }
    for key, value in (("url", args.url), ("collection", args.collection), ("video", args.video)):
        if value is not None:
            record[key] = value
    if args.rules is not None:
        record["rules"] = json.loads(args.rules)
    write(os.path.join(args.folder, "Requests"), record["id"] + ".json", record)
    print(record["id"])


def positions(args):
    items, latest = {}, None
    for item in args.items:
        video, _, rest = item.partition("=")
        rest, _, at = rest.partition("@")
        position, _, flag = rest.partition(",")
        at = at or now_text()
        items[video] = {"position": float(position), "finished": flag == "finished", "at": at}
        latest = max(latest or at, at)
    record = {"device": args.device, "name": args.name, "items": items,
              "updated": latest or "0001-01-01T00:00:00.000Z"}
    write(os.path.join(args.folder, "Positions"), args.device + ".json", record)


def device(args):
    record = {"id": args.device, "name": args.name, "kind": args.kind, "seen": now_text(),
              "downloaded": args.videos}
    write(os.path.join(args.folder, "Devices"), args.device + ".json", record)


def wait(args):
    states = set(args.state.split(","))
    deadline = time.monotonic() + args.timeout
    while True:
        record = read(os.path.join(args.folder, "Status"), args.id.upper() + ".json")
        if record is not None and record.get("state") in states:
            print(json.dumps(record, sort_keys=True))
            return 0
        if time.monotonic() > deadline:
            print(json.dumps(record, sort_keys=True) if record else "no status", file=sys.stderr)
            return 1
        time.sleep(0.05)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    commands = parser.add_subparsers(dest="command", required=True)

    one = commands.add_parser("request")
    one.add_argument("folder")
    one.add_argument("--kind", required=True, choices=["add", "rules", "send", "unsend"])
    one.add_argument("--id")
    one.add_argument("--url")
    one.add_argument("--collection")
    one.add_argument("--up-next", action="store_true")
    one.add_argument("--video")
    one.add_argument("--rules")
    one.add_argument("--device", default="phone-1")
    one.add_argument("--name", default="Phone")
    one.add_argument("--created")
    one.set_defaults(run=request)

    one = commands.add_parser("positions")
    one.add_argument("folder")
    one.add_argument("--device", default="phone-1")
    one.add_argument("--name", default="Phone")
    one.add_argument("items", nargs="*")
    one.set_defaults(run=positions)

    one = commands.add_parser("device")
    one.add_argument("folder")
    one.add_argument("--device", default="phone-1")
    one.add_argument("--name", default="Phone")
    one.add_argument("--kind", default="iphone", choices=["mac", "iphone", "ipad"])
    one.add_argument("videos", nargs="*")
    one.set_defaults(run=device)

    one = commands.add_parser("wait")
    one.add_argument("folder")
    one.add_argument("id")
    one.add_argument("--state", required=True)
    one.add_argument("--timeout", type=float, default=30)
    one.set_defaults(run=wait)

    args = parser.parse_args()
    return args.run(args) or 0


if __name__ == "__main__":
    sys.exit(main())
