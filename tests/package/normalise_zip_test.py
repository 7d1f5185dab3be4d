#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Karvosk developers
# SPDX-License-Identifier: MIT

# packaging/normalise_zip.py, each of its steps on its own: a zip written
# as a builder's tools write one (members out of order, the builder's own
# times, owner and time fields, DOS attributes, some members stored) comes
# out with its members in name order, each stamped with SOURCE_DATE_EPOCH
# in UTC (1980 at the earliest), with its Unix mode and nothing else, no
# extra fields in either header, deflated at level 9, the same data; the same files in
# another order give the same bytes.
#   normalise_zip_test.py NORMALISE_ZIP.py
import os
import struct
import subprocess
import sys
import tempfile
import zipfile
import zlib


# COUNT words drawn from a few, by a fixed sequence: text that zlib packs
# tighter at level 9 than at its default level.
def prose(count, seed):
    words = b"goblin alcove tavern Orvel health attack swap look the a wind whistling \r\n".split(b" ")
    drawn = []
    for _ in range(count):
        seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
        drawn.append(words[(seed >> 16) % len(words)])
    return b" ".join(drawn)


# Each member: name, mode, data, its time, how it is stored.
MEMBERS = [
    ("karvosk.exe", 0o100755, b"MZ" + bytes(range(256)) * 8 + prose(4000, 1), (2031, 5, 6, 7, 8, 10),
     zipfile.ZIP_STORED),
    ("README.txt", 0o100644, prose(4000, 2), (2024, 1, 2, 3, 4, 6), zipfile.ZIP_DEFLATED),
    ("LICENSE.txt", 0o100600, b"MIT License\r\n" * 30, (1999, 12, 31, 23, 59, 58), zipfile.ZIP_STORED),
]
# Owner (Info-ZIP's "ux": uid and gid 1000) and time ("UT") fields.
EXTRA = struct.pack("<HHBBIBI", 0x7875, 11, 1, 4, 1000, 4, 1000) + struct.pack("<HHBI", 0x5455, 5, 3, 1767225600)

failures = 0


def check(ok, what):
    global failures
    print(("ok " if ok else "FAIL ") + what)
    if not ok:
        failures += 1


def write(path, members):
    with zipfile.ZipFile(path, "w") as archive:
        for name, mode, data, stamp, kind in members:
            info = zipfile.ZipInfo(name, date_time=stamp)
            info.create_system = 3
            info.external_attr = mode << 16 | 0x20  # the DOS archive bit too
            info.extra = EXTRA
            info.compress_type = kind
            archive.writestr(info, data)


def normalise(script, path, epoch):
    # A time zone far from UTC, so a local time shows.
    env = dict(os.environ, SOURCE_DATE_EPOCH=str(epoch), TZ="Pacific/Kiritimati")
    subprocess.run([sys.executable, script, path], env=env, check=True)


# The extra field's length in each member's local header.
def local_extras(path):
    with open(path, "rb") as raw, zipfile.ZipFile(path) as archive:
        data = raw.read()
        return [struct.unpack_from("<28xH", data, info.header_offset)[0] for info in archive.infolist()]


def main():
    script = sys.argv[1]
    epoch = 1798761600 + 3 * 3600 + 25 * 60 + 7  # 2027-01-01 03:25:07 UTC
    with tempfile.TemporaryDirectory() as work:
        path = os.path.join(work, "first.zip")
        write(path, MEMBERS)
        normalise(script, path, epoch)
        with zipfile.ZipFile(path) as archive:
            infos = archive.infolist()
            names = [info.filename for info in infos]
            check(names == sorted(name for name, *_ in MEMBERS), "members in name order: %s" % names)
            check(all(info.date_time == (2027, 1, 1, 3, 25, 6) for info in infos),
                  "every member stamped with SOURCE_DATE_EPOCH in UTC: %s" % [info.date_time for info in infos])
            modes = {name: mode << 16 for name, mode, *_ in MEMBERS}
            check(all(info.external_attr == modes[info.filename] and info.create_system == 3 for info in infos),
                  "each member with its Unix mode alone: %s" % [oct(info.external_attr >> 16) for info in infos])
            check(all(info.extra == b"" for info in infos), "no extra field in the central directory")
            data = {name: content for name, _, content, *_ in MEMBERS}

            def deflated(content):
                packer = zlib.compressobj(9, zlib.DEFLATED, -15)
                return len(packer.compress(content) + packer.flush())

            check(all(info.compress_type == zipfile.ZIP_DEFLATED and info.compress_size == deflated(data[info.filename])
                      for info in infos), "every member deflated at level 9")
            check(all(archive.read(info) == data[info.filename] for info in infos), "every member's data kept")
        check(local_extras(path) == [0] * len(MEMBERS), "no extra field in the local headers")

        # The same files in another order, at other times, give the same bytes.
        other = os.path.join(work, "other.zip")
        write(other, [(name, mode, content, (2020, 2, 3, 4, 5, 6), kind) for name, mode, content, _, kind in MEMBERS[::-1]])
        normalise(script, other, epoch)
        with open(path, "rb") as first, open(other, "rb") as second:
            check(first.read() == second.read(), "the same files in another order give the same bytes")

        # A zip holds no time before 1980.
        early = os.path.join(work, "early.zip")
        write(early, MEMBERS)
        normalise(script, early, 0)
        with zipfile.ZipFile(early) as archive:
            check(all(info.date_time == (1980, 1, 1, 0, 0, 0) for info in archive.infolist()),
                  "a time before 1980 becomes 1980-01-01")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
