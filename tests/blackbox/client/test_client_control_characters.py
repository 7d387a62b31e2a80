"""File names that hold control characters, as a person's terminal and a script see the
client's output: on a terminal they never become commands or rows of their own; CSV and
JSON carry them exactly."""
import csv
import io
import json
import os
import pty
import shutil
import subprocess

import pytest

from conftest import PHOTOS, read_terminal
from test_client import CLIENT, own_service, run_client

# Each a photo that scores: a name that retitles the terminal, one that clears it, one
# that forges a row of the table, and one with a C1 control (CSI) in UTF-8.
NAMES = {
    "title": b"\x1b]0;owned\x07.jpg",
    "clear": b"\x1b[2J.jpg",
    "forged": b"forged\n  9.99  yes     fake.jpg",
    "c1": b"\xc2\x9b31m.jpg",
}
ESCAPED = {
    "title": b"\\x1b]0;owned\\x07.jpg",
    "clear": b"\\x1b[2J.jpg",
    "forged": b"forged\\x0a  9.99  yes     fake.jpg",
    "c1": b"\\u009b31m.jpg",
}


@pytest.fixture
def hostile(tmp_path):
    folder = tmp_path / "hostile"
    folder.mkdir()
    for name in NAMES.values():
        shutil.copy(PHOTOS / "album" / "one.jpg", os.fsencode(folder) + b"/" + name)
    return folder


def controls(data):
    """The control characters in `data` other than line ends: C0, DEL and C1 in UTF-8."""
    found = [bytes([b]) for b in data if (b < 0x20 and b not in b"\r\n") or b == 0x7F]
    text = data.decode("utf-8", "replace")
    return found + [c for c in text if 0x80 <= ord(c) <= 0x9F]


def test_table_shows_names_with_control_characters_escaped_one_row_each(hostile, tmp_path):
    done = subprocess.run([str(CLIENT), *map(str, own_service(tmp_path / "c.sqlite")), hostile],
                          stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
    assert done.returncode == 0, done.stderr
    assert controls(done.stdout) == []
    rows = done.stdout.split(b"\n")[1:-2]
    assert len(rows) == len(NAMES)
    folder = os.fsencode(hostile.resolve())
    assert sorted(row[row.index(b"/"):] for row in rows) == sorted(
        folder + b"/" + escaped for escaped in ESCAPED.values())


def test_csv_and_json_carry_the_names_exactly(hostile, tmp_path):
    folder = os.fsencode(hostile.resolve())
    args = own_service(tmp_path / "c.sqlite")
    done = subprocess.run([str(CLIENT), *map(str, args), "--format", "csv", hostile],
                          stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
    assert done.returncode == 0, done.stderr
    # Quoted as RFC 4180 has it: a field with a line break or quote is enclosed in quotes.
    assert b'"' + folder + b"/" + NAMES["forged"] + b'"' in done.stdout
    rows = list(csv.DictReader(io.StringIO(done.stdout.decode("utf-8", "surrogateescape"),
                                           newline="")))
    assert sorted(os.fsencode(r["path"]) for r in rows) == sorted(
        folder + b"/" + name for name in NAMES.values())

    code, out, err = run_client([*args, "--format", "json", hostile])
    assert code == 0, err
    paths = [p["path"].encode() for p in json.loads(out)["photos"]]
    assert sorted(paths) == sorted(folder + b"/" + name for name in NAMES.values())


def test_terminal_gets_no_control_character_from_a_name(hostile, tmp_path):
    # A missing path, a sidecar that is a link and the dry run's lines all name photos.
    missing = os.fsencode(tmp_path) + b"/gone" + NAMES["clear"]
    os.symlink(tmp_path / "elsewhere.xmp", os.fsencode(hostile) + b"/" + NAMES["title"] + b".xmp")
    controller, terminal = pty.openpty()
    client = subprocess.Popen(
        [CLIENT, *map(os.fsencode, own_service(tmp_path / "c.sqlite")), b"--write-xmp",
         b"--dry-run", os.fsencode(hostile), missing],
        stdin=subprocess.DEVNULL, stdout=terminal, stderr=terminal)
    os.close(terminal)
    try:
        shown = read_terminal(controller)
    finally:
        client.wait(timeout=60)
        os.close(controller)
    assert client.returncode == 1, shown
    # The progress bar's own "clear to the end of the line" is the only command.
    assert controls(shown.replace(b"\x1b[K", b"")) == [], shown
    folder = os.fsencode(hostile.resolve())
    assert (b"photo-scorer-client: cannot access '" + os.fsencode(tmp_path) + b"/gone" +
            ESCAPED["clear"] + b"': No such file or directory") in shown
    assert (b"photo-scorer-client: sidecar '" + folder + b"/" + ESCAPED["title"] +
            b".xmp': a symbolic link (photo '" + folder + b"/" + ESCAPED["title"] + b"')") in shown
    assert b"dry run: " + folder + b"/" + ESCAPED["forged"] + b": rating none -> 5" in shown
