#!/usr/bin/env python3
"""Writes one of the duplicate benchmark's trees of JPEG-named files.

usage: make_tree.py KIND FOLDER [FILES]

  photos      FILES (20,009) photo-sized files, about 2.3 GB: 1,902 sets of exact copies (some of
              three), the rest single pictures, many of which share their size with another one
              and differ from it within their first bytes, as pictures of one camera do
  nearcopies  2,000 files of 256 KiB equal but for their last byte, which repeats every 256
              files, and five files of 160 MiB equal but for their last byte (two pairs)
  small       FILES (100,000) files of 0.5 to 16 KiB, a tenth of them copies of another file

No empty files, links or hidden names: the other tools treat those differently by default.
"""
import os
import random
import sys

kind, folder = sys.argv[1], sys.argv[2]
rng = random.Random(20240601)
counter = 0


def make_folders(count):
    folders = [os.path.join(folder, f"album{a:03d}") for a in range(count)]
    for f in folders:
        os.makedirs(f, exist_ok=True)
    return folders


def write(folders, content):
    global counter
    counter += 1
    ext = ".jpeg" if counter % 5 == 0 else ".jpg"
    path = os.path.join(rng.choice(folders), f"img_{counter:06d}{ext}")
    with open(path, "wb") as out:
        out.write(content)


def photos(total):
    folders = make_folders(200)
    # Pictures of one camera begin alike: the same markers and tables, then their own data.
    header = rng.randbytes(600)
    sizes = lambda: rng.randint(40_000, 190_000)
    for index in range(1902):
        content = header + rng.randbytes(sizes() - len(header))
        for _ in range(3 if index % 7 == 0 else 2):
            write(folders, content)
    while counter < total:
        write(folders, header + rng.randbytes(sizes() - len(header)))


def nearcopies():
    folders = make_folders(20)
    common = rng.randbytes(256 * 1024 - 1)
    for index in range(2000):
        write(folders, common + bytes([index % 256]))
    large = rng.randbytes(160 * 1024 * 1024 - 1)
    for last in (0, 1, 2, 0, 1):
        write(folders, large + bytes([last]))


def small(total):
    folders = make_folders(max(10, total // 400))
    copies = total // 10
    while counter < 2 * copies:
        content = rng.randbytes(rng.randint(512, 16 * 1024))
        write(folders, content)
        write(folders, content)
    while counter < total:
        write(folders, rng.randbytes(rng.randint(512, 16 * 1024)))


if kind == "photos":
    photos(int(sys.argv[3]) if len(sys.argv) > 3 else 20009)
elif kind == "nearcopies":
    nearcopies()
elif kind == "small":
    small(int(sys.argv[3]) if len(sys.argv) > 3 else 100_000)
else:
    sys.exit(f"unknown kind {kind}")
print(f"{counter} files below {folder}")
