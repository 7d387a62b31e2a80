#!/usr/bin/python3
"""What the page (--html) and the groups (--group) cost the client, measured on the
real client binary, which starts its own service:

- a cold run over the photos of PHOTOS (fresh score and thumbnail caches), as a
  plain list and with --group --html; the median of ROUNDS runs of each, and the
  second over the first;
- a second run over 1,000 photos (copies of those of PHOTOS, every score and
  thumbnail already cached) writing the page with --group --html; the median of
  ROUNDS runs.

Each figure is printed with the 1-minute load average when it was taken.

Usage: contact_sheet_bench.py CLIENT MODEL ORT_LIBRARY PHOTOS SCRATCH [ROUNDS]"""
import os
import shutil
import statistics
import subprocess
import sys
import time

CACHED_PHOTOS = 1000


def load():
    with open("/proc/loadavg") as f:
        return f.read().split()[0]


def timed_run(client, model, library, cache, photos, extra):
    started = time.monotonic()
    done = subprocess.run([client, "--model", model, "--lib", library, "--cache", cache,
                           "-o", os.devnull, *extra, photos],
                          stdin=subprocess.DEVNULL, capture_output=True)
    elapsed = time.monotonic() - started
    if done.returncode != 0:
        sys.exit(f"the client failed: {done.stderr.decode()}")
    return elapsed


def cold(client, model, library, photos, scratch, extra, rounds):
    times, loads = [], []
    for _ in range(rounds):
        caches = os.path.join(scratch, "cold")
        shutil.rmtree(caches, ignore_errors=True)
        os.makedirs(caches)
        loads.append(load())
        times.append(timed_run(client, model, library, os.path.join(caches, "scores.sqlite"),
                               photos, extra))
    return statistics.median(times), loads


def main():
    client, model, library, photos, scratch = sys.argv[1:6]
    rounds = int(sys.argv[6]) if len(sys.argv) > 6 else 3
    os.makedirs(scratch, exist_ok=True)
    page = ["--group", "--html", os.path.join(scratch, "sheet.html")]
    count = len(os.listdir(photos))

    plain, plain_loads = cold(client, model, library, photos, scratch, [], rounds)
    sheet, sheet_loads = cold(client, model, library, photos, scratch, page, rounds)
    print(f"cold run over {count} photos, list only: {plain:.2f} s (load {', '.join(plain_loads)})")
    print(f"cold run over {count} photos, --group --html: {sheet:.2f} s "
          f"(load {', '.join(sheet_loads)})")
    print(f"  thumbnails and grouping add {100 * (sheet / plain - 1):.0f} % (aim: at most 25 %)")

    many = os.path.join(scratch, "many")
    shutil.rmtree(many, ignore_errors=True)
    os.makedirs(many)
    sources = sorted(os.listdir(photos))
    for i in range(CACHED_PHOTOS):
        shutil.copy(os.path.join(photos, sources[i % len(sources)]), os.path.join(many, f"p{i:04}.jpg"))
    caches = os.path.join(scratch, "warm")
    shutil.rmtree(caches, ignore_errors=True)
    os.makedirs(caches)
    cache = os.path.join(caches, "scores.sqlite")
    timed_run(client, model, library, cache, many, page)
    times, loads = [], []
    for _ in range(rounds):
        loads.append(load())
        times.append(timed_run(client, model, library, cache, many, page))
    size = os.path.getsize(os.path.join(scratch, "sheet.html")) / 1e6
    print(f"second run over {CACHED_PHOTOS} cached photos, --group --html: "
          f"{statistics.median(times):.2f} s (load {', '.join(loads)}); page {size:.1f} MB")


if __name__ == "__main__":
    main()
