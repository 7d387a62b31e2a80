"""Makes the photo set of the performance table from real photographs: each
photo as it is, a copy in the other JPEG mode (progressive for a baseline
photo, baseline for a progressive one, both by jpegtran, so that the pixels stay
the same), a 4:4:4 and a grey copy of one photo, and a photo of more than 20
megapixels (the largest one enlarged) in both modes.

Usage: make_corpus.py SAMPLES_FOLDER OUTPUT_FOLDER
"""
import glob
import os
import shutil
import subprocess
import sys

from PIL import Image

# 6528 x 3672: 24 megapixels, the size of a current camera's photo.
LARGE_SIDE = 6528


def jpegtran(args, source, target):
    with open(target, "wb") as out:
        subprocess.run(["jpegtran", "-copy", "none", *args, source], stdout=out, check=True)


def is_progressive(path):
    with Image.open(path) as image:
        return bool(image.info.get("progressive"))


def pixels(path):
    with Image.open(path) as image:
        return image.size[0] * image.size[1]


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    samples, out = sys.argv[1], sys.argv[2]
    photos = sorted(glob.glob(os.path.join(samples, "*.jpg")))
    if not photos:
        sys.exit(f"make_corpus.py: no photos in {samples}")
    os.makedirs(out, exist_ok=True)

    for path in photos:
        name = os.path.splitext(os.path.basename(path))[0]
        shutil.copyfile(path, os.path.join(out, name + ".jpg"))
        if is_progressive(path):
            jpegtran(["-optimize"], path, os.path.join(out, name + "_baseline.jpg"))
        else:
            jpegtran(["-progressive"], path, os.path.join(out, name + "_progressive.jpg"))

    first = photos[0]
    name = os.path.splitext(os.path.basename(first))[0]
    with Image.open(first) as image:
        image.convert("RGB").save(os.path.join(out, name + "_444.jpg"), quality=92, subsampling=0)
    jpegtran(["-grayscale"], first, os.path.join(out, name + "_grey.jpg"))

    largest = max(photos, key=pixels)
    with Image.open(largest) as image:
        width, height = image.size
        size = (LARGE_SIDE, round(height * LARGE_SIDE / width))
        large = os.path.join(out, "large_24mp.jpg")
        image.convert("RGB").resize(size, Image.LANCZOS).save(large, quality=92, subsampling=2)
    jpegtran(["-progressive"], large, os.path.join(out, "large_24mp_progressive.jpg"))


if __name__ == "__main__":
    main()
