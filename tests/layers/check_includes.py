#!/usr/bin/env python3
"""The include rules of src/, checked from the sources: every #include "a/b.h"
in a file of src/F/ is an arrow from F to a, and each arrow must be one that
tests/layers/arrows.txt allows. A file directly in src/ (main.cpp) belongs to
"main". Includes without a folder (same folder, or a library's own header) are
not arrows.

  check_includes.py SRC_DIR ARROWS_FILE"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
SOURCES = (".h", ".hpp", ".cpp", ".cc", ".inc")


def read_arrows(path):
    allowed, order = {}, []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            folder, sep, targets = line.partition(":")
            folder = folder.strip()
            if not sep or not folder or folder in allowed:
                sys.exit(f"{path}:{number}: expected 'folder: folders it may include', once per folder")
            allowed[folder] = set(targets.split())
            order.append(folder)
    # The table itself runs one way: every arrow points at a folder listed before.
    for i, folder in enumerate(order):
        for target in allowed[folder]:
            if target not in order[:i]:
                sys.exit(f"{path}: {folder} -> {target}: the target must be listed before {folder}")
    return allowed


def arrows_of(src):
    found = {}
    for directory, _, files in os.walk(src):
        relative = os.path.relpath(directory, src)
        folder = "main" if relative == "." else relative.split(os.sep)[0]
        for name in sorted(files):
            if not name.endswith(SOURCES):
                continue
            path = os.path.join(directory, name)
            with open(path, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m or "/" not in m.group(1):
                        continue
                    target = m.group(1).split("/")[0]
                    if target != folder and os.path.isdir(os.path.join(src, target)):
                        found.setdefault((folder, target), []).append(f"{os.path.relpath(path, src)}:{number}")
    return found


def main():
    src, arrows_file = sys.argv[1], sys.argv[2]
    allowed = read_arrows(arrows_file)
    failures = []
    folders = sorted({e.name for e in os.scandir(src) if e.is_dir()} | {"main"})
    for folder in folders:
        if folder not in allowed:
            failures.append(f"src/{folder}: not placed in {arrows_file}: give it its line (what it may include)")
    found = arrows_of(src)
    for (folder, target), places in sorted(found.items()):
        if folder in allowed and target not in allowed[folder]:
            failures.append(f"{folder} -> {target} is not allowed ({', '.join(places[:3])}"
                            f"{' and %d more' % (len(places) - 3) if len(places) > 3 else ''})")
    for failure in failures:
        print("FAIL: " + failure)
    print(f"{len(found)} arrows between {len(folders)} folders of src/; {len(failures)} against the rules")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
