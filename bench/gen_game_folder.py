#!/usr/bin/env python3
"""Writes a synthetic game folder for the sync benchmark, the same bytes for the same seed.

Folder mode: --files N --mib M spreads M MiB over N files; a hundredth of the files are
large (2 to 8 MiB at full scale) and hold two thirds of the bytes, the rest are small
(a few hundred bytes to a few hundred KiB); with --mid, every file is 1 to 200 KiB. Single
mode: --single MIB writes one file.

Content is built from 16 KiB blocks, chosen like the mix found in game archives:
incompressible (already packed textures and sounds), low-entropy (tables, meshes),
a repeat of the block before, and zero padding. gzip -6 keeps a little over half.
"""

import argparse
import math
import os
import random

BLOCK = 16 * 1024
MIB = 1024 * 1024
TOPS = ["system", "maps", "textures", "animations", "sounds", "music", "staticmeshes", "voice"]
EXTS = {"system": "dat", "maps": "unr", "textures": "utx", "animations": "ukx",
        "sounds": "uax", "music": "ogg", "staticmeshes": "usx", "voice": "uax"}
FILES_PER_FOLDER = 100
# Maps every byte onto one of 16 values: random input becomes 4 bits of entropy a byte.
LOW_ENTROPY = bytes((b % 16) * 7 + 32 for b in range(256))


class Content:
    def __init__(self, rng):
        self.rng = rng
        self.previous = b""

    def block(self, size):
        r = self.rng.random()
        if r < 0.40:
            data = self.rng.randbytes(size)
        elif r < 0.70:
            data = self.rng.randbytes(size).translate(LOW_ENTROPY)
        elif r < 0.90 and len(self.previous) >= size:
            data = self.previous[:size]
        else:
            data = bytes(size)
        self.previous = data
        return data

    def write(self, path, size):
        self.previous = b""
        os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
        with open(path, "wb") as f:
            left = size
            while left > 0:
                chunk = min(left, BLOCK)
                f.write(self.block(chunk))
                left -= chunk


def sizes(rng, files, total):
    """N sizes summing to total: large files two thirds of it, small ones log-uniform."""
    large = max(1, files // 100)
    small = files - large
    large_total = total * 2 // 3 if small else total
    weights = [rng.uniform(0.4, 1.6) for _ in range(large)]
    out = [int(large_total * w / sum(weights)) for w in weights]
    if small:
        raw = [math.exp(rng.uniform(math.log(256), math.log(256 * 1024))) for _ in range(small)]
        scale = (total - large_total) / sum(raw)
        out += [max(1, int(s * scale)) for s in raw]
    out[0] += total - sum(out)  # exact total
    rng.shuffle(out)
    return out


def mid_sizes(rng, files, total):
    """N sizes of 1 to 200 KiB summing to about total, most of them below the mean."""
    low, high = 1024, 200 * 1024
    mean = total / files
    # u ** k has the mean 1 / (k + 1): k chosen so that the sizes' mean is total / files.
    k = max(0.0, (high - low) / max(1.0, mean - low) - 1)
    out = [int(low + (high - low) * rng.random() ** k) for _ in range(files)]
    scale = total / sum(out)
    return [min(high, max(low, int(s * scale))) for s in out]


def write_folder(root, files, mib, seed, mid=False):
    rng = random.Random(seed)
    content = Content(random.Random(seed + 1))
    for i, size in enumerate((mid_sizes if mid else sizes)(rng, files, mib * MIB)):
        top = TOPS[i % len(TOPS)]
        folder = f"{top}/{i // (FILES_PER_FOLDER * len(TOPS)):03d}"
        content.write(os.path.join(root, folder, f"{top}{i:05d}.{EXTS[top]}"), size)


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--files", type=int, default=20000)
    p.add_argument("--mib", type=int, default=1536)
    p.add_argument("--single", type=int, metavar="MIB", help="write one file of this size at OUT")
    p.add_argument("--mid", action="store_true", help="every file 1 to 200 KiB (a folder of mid-sized files)")
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("out")
    a = p.parse_args()
    if a.single:
        Content(random.Random(a.seed)).write(a.out, a.single * MIB)
    else:
        write_folder(a.out, a.files, a.mib, a.seed, a.mid)


if __name__ == "__main__":
    main()
