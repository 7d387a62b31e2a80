#!/usr/bin/python3
"""Checks the include rules of src/: each folder is a part with one public header,
FOLDER/FOLDER.h, and the parts are layered.

- A file includes, from another folder, only that folder's public header; the
  folder's own files and tests may include any of its headers.
- No folder reaches, through the public headers it includes, a folder that
  reaches back to it: the folders form layers without cycles.

Prints each broken rule with the file and line, and exits 1 when there is one.
Usage: check_includes.py [SOURCE_DIR]
"""
import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def main():
    top = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parent.parent)
    src = top / "src"
    folders = {p.name for p in src.iterdir() if p.is_dir()}
    problems = []
    uses = {folder: set() for folder in folders}

    for folder in sorted(folders):
        public = src / folder / f"{folder}.h"
        if not public.is_file():
            problems.append(f"src/{folder}: no public header {folder}/{folder}.h")

    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp", ".inc") or not path.is_file():
            continue
        relative = path.relative_to(src)
        own = relative.parts[0] if len(relative.parts) > 1 else None
        for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            included = match.group(1)
            parts = included.split("/")
            if len(parts) != 2 or parts[0] not in folders or parts[0] == own:
                continue
            folder, name = parts
            if own is not None:
                uses[own].add(folder)
            if name != f"{folder}.h":
                problems.append(f"src/{relative}:{number}: includes {included}, a private "
                                f"header of src/{folder}; include {folder}/{folder}.h")

    # A cycle among the folders: a depth-first walk that meets a folder on its path.
    state = {}

    def walk(folder, path):
        state[folder] = "open"
        for used in sorted(uses[folder]):
            if state.get(used) == "open":
                cycle = path[path.index(used):] + [used]
                problems.append("folders include each other: " + " -> ".join(cycle))
            elif used not in state:
                walk(used, path + [used])
        state[folder] = "done"

    for folder in sorted(folders):
        if folder not in state:
            walk(folder, [folder])

    for problem in problems:
        print(problem)
    if problems:
        return 1
    print(f"include rules kept by {len(folders)} folders of src/")
    return 0


if __name__ == "__main__":
    sys.exit(main())
