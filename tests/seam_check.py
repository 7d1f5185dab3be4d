#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Karvosk developers
# SPDX-License-Identifier: MIT
"""The include rules between the game core and its layers.

    seam_check.py SRC            checks the tree under SRC, naming every
                                 include that breaks a rule
    seam_check.py --breaks SRC   puts each break of the table below into a
                                 copy of SRC, one at a time, and fails unless
                                 the check names every one

The core (src/*, platform/platform.h, platform/box_store.*) includes its
own headers, platform/platform.h and the standard C++ library, nothing
else. A layer's folder, src/platform/NAME/, includes its own files,
platform.h, box_store.h and error.h; the Linux layers (line mode and the
terminal) also the shared POSIX services. A system's own headers belong
to the one folder that speaks to that system.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')

LAYER_SHARED = {"platform/platform.h", "platform/box_store.h", "error.h"}
LINUX_LAYERS = {"line_mode", "terminal"}
POSIX_FOLDERS = {"posix", "line_mode", "terminal"}

# System headers by the one folder that may include them.
SYSTEM_OWNERS = [
    (re.compile(r"^(windows|winuser|io)\.h$"), {"windows"}),
    (re.compile(r"^n?curses(w)?(/.*)?\.h$|^term\.h$"), {"terminal"}),
    (re.compile(r"^emscripten(/.*)?(\.h)?$"), {"web"}),
    # The C runtime's own, which mingw-w64 has too (for binary mode).
    (re.compile(r"^fcntl\.h$"), POSIX_FOLDERS | {"windows"}),
    (re.compile(r"^(unistd|poll|termios|langinfo|signal)\.h$|^sys/"), POSIX_FOLDERS),
]

CORE_HEADERS_IN_PLATFORM = {"platform.h", "box_store.h", "box_store.cpp"}


def folder_of(relative):
    """'core', a layer folder's name, or None for a file in src/platform
    that is neither, for a path relative to src."""
    parts = relative.split("/")
    if parts[0] != "platform":
        return "core"
    if len(parts) == 2:
        return "core" if parts[1] in CORE_HEADERS_IN_PLATFORM else None
    return parts[1]


def quoted_allowed(folder, name, core_headers):
    if folder == "core":
        return name in core_headers or name in ("platform/platform.h", "platform/box_store.h")
    if name in LAYER_SHARED:
        return True
    if name.startswith("platform/%s/" % folder):
        return True
    return folder in LINUX_LAYERS and name.startswith("platform/posix/")


def system_allowed(folder, name):
    for pattern, owners in SYSTEM_OWNERS:
        if pattern.search(name):
            return folder in owners
    if folder in ("core", "headless"):
        # The standard C++ library only: no ".h", no folders.
        return "." not in name and "/" not in name
    return True


def check(src):
    core_headers = {f for f in os.listdir(src) if f.endswith(".h")}
    broken = []
    for root, _, files in os.walk(src):
        for file in sorted(files):
            if not file.endswith((".cpp", ".h")):
                continue
            path = os.path.join(root, file)
            relative = os.path.relpath(path, src).replace(os.sep, "/")
            folder = folder_of(relative)
            if folder is None:
                broken.append("src/%s: a layer's file belongs in its folder, src/platform/NAME/" % relative)
                continue
            with open(path, encoding="utf-8", errors="replace") as source:
                for number, line in enumerate(source, 1):
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    kind, name = match.groups()
                    if kind == '"':
                        allowed = quoted_allowed(folder, name, core_headers)
                    else:
                        allowed = system_allowed(folder, name)
                    if not allowed:
                        broken.append("src/%s:%d: %s may not include %s%s%s" %
                                      (relative, number, "the core" if folder == "core" else folder, kind, name,
                                       ">" if kind == "<" else '"'))
    return broken


# Each break, and the file it is put into.
BREAKS = [
    ("main.cpp", '#include "platform/terminal/terminal.h"'),
    ("command.cpp", "#include <unistd.h>"),
    ("platform/box_store.cpp", '#include "platform/posix/services.h"'),
    ("platform/line_mode/layer.cpp", '#include "platform/terminal/terminal.h"'),
    ("platform/web/layer.cpp", '#include "platform/posix/services.h"'),
    ("platform/headless/layer.cpp", '#include "command.h"'),
    ("platform/posix/services.cpp", "#include <curses.h>"),
    ("platform/terminal/layer.cpp", "#include <emscripten.h>"),
    ("platform/loose.cpp", "// a layer's file outside any folder"),
]


def check_breaks(src):
    failed = 0
    for file, include in BREAKS:
        with tempfile.TemporaryDirectory() as scratch:
            copy = os.path.join(scratch, "src")
            shutil.copytree(src, copy)
            path = os.path.join(copy, file)
            with open(path, "a", encoding="utf-8") as source:
                source.write("\n" + include + "\n")
            result = subprocess.run([sys.executable, __file__, copy], capture_output=True, text=True, check=False)
            if result.returncode != 1 or ("src/" + file) not in result.stdout:
                print("FAIL not caught: %s in src/%s" % (include, file))
                failed += 1
            else:
                print("ok   caught: %s in src/%s" % (include, file))
    return 1 if failed else 0


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--breaks":
        return check_breaks(sys.argv[2])
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    broken = check(sys.argv[1])
    for line in broken:
        print(line)
    return 1 if broken else 0


if __name__ == "__main__":
    sys.exit(main())
