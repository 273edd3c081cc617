#!/usr/bin/env python3
"""Writes the empty-folder benchmark's tree: 11,110 folders, four levels of ten, with a file in
about one folder in twenty of the lowest level and in a few folders higher up, so that some
chains stay and most of the tree goes.

usage: make_tree.py FOLDER
"""
import os
import random
import sys

root = sys.argv[1]
rng = random.Random(5)
folders = 0
for a in range(10):
    for b in range(10):
        for c in range(10):
            for d in range(10):
                os.makedirs(os.path.join(root, f"a{a}", f"b{b}", f"c{c}", f"d{d}"))
            folders += 10
            if rng.random() < 0.05:
                open(os.path.join(root, f"a{a}", f"b{b}", f"c{c}", "note.txt"), "w").close()
        folders += 10
    folders += 10
folders += 10
for _ in range(500):
    leaf = os.path.join(root, *(f"{level}{rng.randrange(10)}" for level in "abcd"))
    open(os.path.join(leaf, "picture.jpg"), "wb").close()
print(f"{folders} folders below {root}")
