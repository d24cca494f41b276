#!/usr/bin/env python3
"""The include rules of src/, checked from the sources: every #include "a/b.h"
in a file of src/F/ is an arrow from F to a, and each arrow must be one that
tests/layers/arrows.txt allows. A file directly in src/ (main.cpp) belongs to
"main". Includes without a folder (same folder, or a library's own header) are
not arrows.

The working format's header (numeric/working_format.h) is included, directly
or through other headers, by files of the engine and the number code alone,
and only they test PIPEVAL_SOFT_FLOAT: the libraries above them are compiled
once and linked into the programs of both formats (the software-format
twins), so a file of theirs holding the format's code would put one format's
code into the other's program.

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


WORKING_FORMAT = "numeric/working_format.h"
FORMAT_FOLDERS = ("numeric", "engine")


def includes_of(src, path):
    """The files of src/ that PATH includes: "a/b.h" from src/, a bare name from PATH's folder."""
    found = []
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            m = INCLUDE.match(line)
            if not m:
                continue
            name = m.group(1)
            candidate = os.path.join(src, name) if "/" in name else os.path.join(os.path.dirname(path), name)
            if os.path.isfile(candidate):
                found.append(os.path.normpath(candidate))
    return found


def working_format_chains(src):
    """For each file of src/ outside the engine and the number code that includes the
    working format's header, directly or not: the chain of includes that reaches it."""
    target = os.path.normpath(os.path.join(src, WORKING_FORMAT))
    includes = {}

    def chain_from(start):
        came_from, queue = {start: None}, [start]  # breadth first: the shortest chain
        while queue:
            path = queue.pop(0)
            if path == target:
                chain = []
                while path:
                    chain.insert(0, path)
                    path = came_from[path]
                return chain
            if path not in includes:
                includes[path] = includes_of(src, path)
            for included in includes[path]:
                if included not in came_from:
                    came_from[included] = path
                    queue.append(included)
        return None

    failures = []
    for directory, _, files in os.walk(src):
        folder = os.path.relpath(directory, src).split(os.sep)[0]
        for name in sorted(files):
            if not name.endswith(SOURCES) or folder in FORMAT_FOLDERS:
                continue
            path = os.path.normpath(os.path.join(directory, name))
            chain = chain_from(path)
            if chain:
                failures.append(" -> ".join(os.path.relpath(p, src) for p in chain))
            with open(path, encoding="utf-8", errors="replace") as f:
                if "PIPEVAL_SOFT_FLOAT" in f.read():
                    failures.append(f"{os.path.relpath(path, src)} tests PIPEVAL_SOFT_FLOAT")
    return sorted(failures)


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
    for chain in working_format_chains(src):
        failures.append(f"{chain}: only the engine and the number code may hold the working format "
                        "(give the file an engine function of doubles, as engine/double_formulas.h)")
    for failure in failures:
        print("FAIL: " + failure)
    print(f"{len(found)} arrows between {len(folders)} folders of src/; {len(failures)} against the rules")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
