#!/usr/bin/python3
"""A whole library answered from the cache: the client run end to end over PHOTOS
tiny JPEG files whose scores are already in its cache.

The files (22 bytes each, 1,000 to a folder) are made once in FOLDER/photos and kept
for later runs; the cache FOLDER/scores.sqlite is written afresh by Python's sqlite3,
one row per file under its canonical path and modification time, as the service
would have stored it. Then the client scores FOLDER/photos with its own service on
that cache, its list going to a file. Prints the run's wall time, the client's peak
resident memory (VmHWM, from the kernel's accounting of the waited-for process), the
summary line, and the 1-minute load average. The peak is the higher of the client's
and the service's it started, which the client waits for.

Usage: library_run.py CLIENT_BINARY MODEL ORT_LIBRARY FOLDER [PHOTOS] [ROUNDS]
(PHOTOS defaults to 500000, ROUNDS to 3)."""
import os
import sqlite3
import subprocess
import sys
import time

TINY_JPEG = bytes.fromhex("ffd8ffe000104a46494600010100000100010000ffd9")
PER_FOLDER = 1000


def make_photos(root, count):
    marker = os.path.join(root, f".made-{count}")
    if os.path.exists(marker):
        return
    for i in range(count):
        folder = os.path.join(root, f"roll-{i // PER_FOLDER:04d}")
        if i % PER_FOLDER == 0:
            os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, f"IMG_{i % PER_FOLDER:04d}.jpg"), "wb") as photo:
            photo.write(TINY_JPEG)
    open(marker, "w").close()


def write_cache(path, root):
    if os.path.exists(path):
        os.remove(path)
    rows = []
    for folder, _, names in os.walk(root):
        for name in names:
            if name.endswith(".jpg"):
                full = os.path.realpath(os.path.join(folder, name))
                rows.append((full, os.stat(full).st_mtime_ns))
    with sqlite3.connect(path) as db:
        db.execute("CREATE TABLE scores (lr_uuid TEXT NOT NULL, file_mtime INTEGER NOT NULL, "
                   "score REAL NOT NULL, scored_at INTEGER NOT NULL, PRIMARY KEY (lr_uuid))")
        db.executemany("INSERT INTO scores VALUES (?, ?, 5.5, 0)", rows)
    return len(rows)


def run_client(command):
    start = time.perf_counter()
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(process.pid, 0)
    seconds = time.perf_counter() - start
    summary = process.stderr.read().decode().strip().splitlines()
    process.stderr.close()
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"the client failed: {summary}")
    return seconds, usage.ru_maxrss / 1024, summary[-1] if summary else ""


def main():
    client, model, library, folder = sys.argv[1:5]
    count = int(sys.argv[5]) if len(sys.argv) > 5 else 500000
    rounds = int(sys.argv[6]) if len(sys.argv) > 6 else 3
    photos = os.path.join(folder, "photos")
    os.makedirs(photos, exist_ok=True)
    make_photos(photos, count)
    cache = os.path.join(folder, "scores.sqlite")
    rows = write_cache(cache, photos)
    output = os.path.join(folder, "list.csv")
    command = [client, "--model", model, "--lib", library, "--cache", cache, "--format", "csv",
               "-o", output, photos]
    for _ in range(rounds):
        seconds, peak, summary = run_client(command)
        print(f"{rows} photos: {seconds:.1f} s, client peak {peak:.0f} MiB, "
              f"load {os.getloadavg()[0]:.2f}; {summary}", flush=True)


main()
