"""Makes the benchmark's photos: seeded synthetic scenes with smooth regions,
edges, texture and sensor-like noise, saved as camera-like JPEGs (quality 90,
4:2:0). Usage: make_photos.py FOLDER"""
import os
import sys

import numpy as np
from PIL import Image

SIZES = {"photo_2mp": (1728, 1152), "photo_12mp": (4240, 2832), "photo_24mp": (6000, 4000)}


def scene(width, height, seed):
    rng = np.random.default_rng(seed)
    # Large smooth shapes: a coarse random field enlarged.
    coarse = rng.integers(0, 256, (height // 64 + 2, width // 64 + 2, 3), dtype=np.uint8)
    base = np.asarray(Image.fromarray(coarse).resize((width, height), Image.BICUBIC), np.int16)
    # Mid-scale structure with hard edges: a blocky field enlarged without smoothing.
    blocks = rng.integers(-40, 40, (height // 24 + 1, width // 24 + 1), dtype=np.int16)
    edges = np.repeat(np.repeat(blocks, 24, axis=0), 24, axis=1)[:height, :width]
    # Fine texture: a wavy stripe pattern.
    x = np.arange(width, dtype=np.float32)
    y = np.arange(height, dtype=np.float32)[:, None]
    texture = (18 * np.sin(x / 5.0 + 3 * np.sin(y / 17.0))).astype(np.int16)
    noise = rng.integers(-12, 13, (height, width, 3), dtype=np.int16)
    image = base + (edges + texture)[..., None] + noise
    return Image.fromarray(np.clip(image, 0, 255).astype(np.uint8))


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for seed, (name, (width, height)) in enumerate(SIZES.items()):
        scene(width, height, seed).save(os.path.join(folder, name + ".jpg"), quality=90, subsampling=2)


if __name__ == "__main__":
    main()
