#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Karvosk developers
# SPDX-License-Identifier: MIT

# Writes a zip again so that the same files give the same bytes, whoever
# builds it and wherever: its members in name order, each stamped with
# SOURCE_DATE_EPOCH (in UTC), with its Unix mode and nothing else of the
# builder's (no owner, no extra time fields).
#   normalise_zip.py ZIP
import os
import sys
import time
import zipfile


def main():
    if len(sys.argv) != 2 or "SOURCE_DATE_EPOCH" not in os.environ:
        sys.exit("usage: SOURCE_DATE_EPOCH=SECONDS normalise_zip.py ZIP")
    path = sys.argv[1]
    # A zip cannot hold a time before 1980.
    stamp = time.gmtime(max(int(os.environ["SOURCE_DATE_EPOCH"]), 315532800))[:6]
    with zipfile.ZipFile(path) as source:
        members = [(info, source.read(info)) for info in source.infolist()]
    members.sort(key=lambda member: member[0].filename)
    written = path + ".normalised"
    with zipfile.ZipFile(written, "w") as target:
        for info, data in members:
            entry = zipfile.ZipInfo(info.filename, date_time=stamp)
            entry.create_system = 3
            entry.external_attr = (info.external_attr >> 16 & 0o170777) << 16
            entry.compress_type = zipfile.ZIP_DEFLATED
            target.writestr(entry, data, compresslevel=9)
    os.replace(written, path)


if __name__ == "__main__":
    main()
