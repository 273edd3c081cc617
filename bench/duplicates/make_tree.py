#!/usr/bin/env python3
"""Writes the duplicate benchmark's tree of JPEG-named files.

usage: make_tree.py FOLDER [FILES]

About a tenth of the files are exact copies of another file (some sets of three), a good part
share their size with files they differ from (early in the file or only in its last bytes), and a
few large files of one size differ only in their last byte. No empty files, links or hidden
names: the other tools treat those differently by default.
"""
import os
import random
import sys

folder = sys.argv[1]
total = int(sys.argv[2]) if len(sys.argv) > 2 else 24000
rng = random.Random(20240601)
folders = [os.path.join(folder, f"album{a:02d}", f"roll{b:02d}") for a in range(24) for b in range(10)]
for f in folders:
    os.makedirs(f, exist_ok=True)
counter = 0


def write(content):
    global counter
    counter += 1
    ext = ".jpeg" if counter % 5 == 0 else ".jpg"
    path = os.path.join(rng.choice(folders), f"img_{counter:06d}{ext}")
    with open(path, "wb") as out:
        out.write(content)


def size():
    return rng.randint(1024, 96 * 1024)


large = 8 * 1024 * 1024
large_content = rng.randbytes(large - 1)
for last in range(4):
    write(large_content + bytes([last]))

copies = total // 10
sets_of_three = copies // 5
for index in range(copies - sets_of_three):
    content = rng.randbytes(size())
    for _ in range(3 if index < sets_of_three else 2):
        write(content)

# Same size, different bytes: half of the sets differ at the start, half only at the end.
while counter < total * 6 // 10:
    content = bytearray(rng.randbytes(size()))
    for member in range(rng.randint(2, 4)):
        variant = bytearray(content)
        where = rng.randrange(16) if len(variant) % 2 else len(variant) - 1 - rng.randrange(4)
        variant[where] = (variant[where] + member + 1) % 256
        write(bytes(variant))

while counter < total:
    write(rng.randbytes(size()))
print(f"{counter} files in {len(folders)} folders below {folder}")
