#!/usr/bin/python3
"""Photos per second of one all-cached "/score" request of 10,000 photos, sent
over HTTP to a service binary whose cache file sits in FOLDER, written there
beforehand by Python's sqlite3. Prints the median and best of ROUNDS requests,
each on a connection of its own, and the 1-minute load average.

Usage: cache_hits.py SERVICE_BINARY MODEL ORT_LIBRARY FOLDER ids|tiny [ROUNDS]
(ids: no photo bytes; tiny: a 22-byte JPEG in each photo)."""
import base64
import http.client
import json
import os
import re
import sqlite3
import subprocess
import sys
import time

PHOTOS = 10000
MTIME = 1700000000123456789
TINY_JPEG = bytes.fromhex("ffd8ffe000104a46494600010100000100010000ffd9")


def main():
    binary, model, library, folder, kind = sys.argv[1:6]
    rounds = int(sys.argv[6]) if len(sys.argv) > 6 else 5
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, "scores.sqlite")
    if os.path.exists(path):
        os.remove(path)
    ids = [f"/home/user/Pictures/2026/holiday/IMG_{i:05d}.jpg" for i in range(PHOTOS)]
    with sqlite3.connect(path) as db:
        db.execute("CREATE TABLE scores (lr_uuid TEXT NOT NULL, file_mtime INTEGER NOT NULL, "
                   "score REAL NOT NULL, scored_at INTEGER NOT NULL, PRIMARY KEY (lr_uuid))")
        db.executemany("INSERT INTO scores VALUES (?, ?, 5.5, 0)", [(i, MTIME) for i in ids])
    photos = [{"id": i, "file_mtime": MTIME} for i in ids]
    if kind == "tiny":
        for photo in photos:
            photo["jpeg_b64"] = base64.b64encode(TINY_JPEG).decode()
    body = json.dumps({"photos": photos}).encode()
    service = subprocess.Popen([binary, "--port", "0", "--model", model, "--lib", library,
                                "--cache", path],
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    try:
        port = next(int(m.group(1)) for line in service.stdout
                    if (m := re.search(r"127\.0\.0\.1:(\d+)", line)))

        def post():
            connection = http.client.HTTPConnection("127.0.0.1", port)
            start = time.perf_counter()
            connection.request("POST", "/score", body, {"Content-Type": "application/json"})
            reply = connection.getresponse()
            data = reply.read()
            seconds = time.perf_counter() - start
            connection.close()
            if reply.status != 200 or data.count(b'"cached":true') != PHOTOS:
                sys.exit("the service did not answer every photo from the cache")
            return seconds

        post()
        seconds = sorted(post() for _ in range(rounds))
    finally:
        service.terminate()
        service.wait()
    print(f"{kind}: median {PHOTOS / seconds[len(seconds) // 2] / 1e3:.1f} k photos/s, "
          f"best {PHOTOS / seconds[0] / 1e3:.1f} k, load {os.getloadavg()[0]:.2f}")


main()
