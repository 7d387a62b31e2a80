#!/usr/bin/python3
"""Checks the include rules of src/: each folder is a part with one public header,
FOLDER/FOLDER.h, and the parts are layered.

- A file includes, from another folder, only that folder's public header; the
  folder's own files and tests may include any of its headers.
- A header for harnesses, FOLDER/FOLDER_harness.h, opens a folder's insides to
  what must drive them from there: the tests of other folders (NAME_test.cpp) may
  include it, the program's own files may not.
- The benchmarks and fuzzing harnesses, bench/ and fuzz/, include from src/ only
  public headers and headers for harnesses.
- No folder reaches, through the headers it includes, a folder that reaches back
  to it: the folders form layers without cycles.

Prints each broken rule with the file and line, and exits 1 when there is one.
Usage: check_includes.py [SOURCE_DIR]
"""
import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
SUFFIXES = (".h", ".cpp", ".inc")
# The folders of benchmarks and fuzzing harnesses, beside src/.
HARNESS_FOLDERS = ("bench", "fuzz")


def sources(top, src):
    """Each C++ file to check, with the folder of src/ it belongs to (None for the
    files at the top of src/ and outside it) and whether it drives code from
    outside the program: a test, a benchmark or a fuzzing harness."""
    for path in sorted(src.rglob("*")):
        if path.suffix in SUFFIXES and path.is_file():
            relative = path.relative_to(src)
            own = relative.parts[0] if len(relative.parts) > 1 else None
            yield path, own, path.name.endswith("_test.cpp")
    for outside in HARNESS_FOLDERS:
        for path in sorted((top / outside).rglob("*")):
            if path.suffix in SUFFIXES and path.is_file():
                yield path, None, True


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

    for path, own, harness in sources(top, src):
        shown = path.relative_to(top).as_posix()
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
            public = f"{folder}/{folder}.h"
            if name == f"{folder}.h" or (harness and name == f"{folder}_harness.h"):
                continue
            if name == f"{folder}_harness.h":
                problems.append(f"{shown}:{number}: includes {included}, a header for "
                                f"harnesses; include {public}")
            elif harness:
                problems.append(f"{shown}:{number}: includes {included}, a private header of "
                                f"src/{folder}; include {public} or {folder}/{folder}_harness.h")
            else:
                problems.append(f"{shown}:{number}: includes {included}, a private "
                                f"header of src/{folder}; include {public}")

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
    print(f"include rules kept by {len(folders)} folders of src/ and by "
          + " and ".join(f"{folder}/" for folder in HARNESS_FOLDERS))
    return 0


if __name__ == "__main__":
    sys.exit(main())
