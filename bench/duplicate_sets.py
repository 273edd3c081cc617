"""Reads the sets of identical files that duplicate finders print, for the benchmarks that
check every tool found the same sets."""
import os


def blocks(text):
    """The sets of identical files in output made of blocks separated by empty lines."""
    sets, block = set(), []
    for line in text.splitlines() + [""]:
        if line:
            block.append(os.path.normpath(line))
        elif block:
            sets.add(frozenset(block))
            block = []
    return sets
