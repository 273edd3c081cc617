#!/usr/bin/env python3
"""Runs the engine's duplicate search, jdupes -r and fdupes -r on one tree, checks that all three
find the same sets of identical files and prints a table of their times.

usage: compare.py DUPLICATE_BENCH TREE [RUNS]
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

bench, tree = sys.argv[1], sys.argv[2].rstrip("/")
runs = int(sys.argv[3]) if len(sys.argv) > 3 else 5
result_file = os.path.join(tempfile.gettempdir(), "morvalen-bench-duplicates.txt")


def sets_of(text):
    """The sets of identical files in output made of blocks separated by empty lines."""
    sets, block = set(), []
    for line in text.splitlines() + [""]:
        if line:
            block.append(os.path.normpath(line))
        elif block:
            sets.add(frozenset(block))
            block = []
    return sets


def run_engine():
    out = subprocess.run([bench, tree, result_file], check=True, capture_output=True, text=True)
    phases = {name: float(value) for name, value in (l.split() for l in out.stdout.splitlines())}
    with open(result_file, encoding="utf-8", errors="surrogateescape") as f:
        return f.read(), phases


def run_tool(command):
    out = subprocess.run(command, check=True, capture_output=True, text=True)
    return out.stdout, {}


tools = {
    "engine (SearchDuplicates)": run_engine,
    "jdupes -r": lambda: run_tool(["jdupes", "-r", "-q", tree]),
    "fdupes -r": lambda: run_tool(["fdupes", "-r", "-q", tree]),
}
times = {name: [] for name in tools}
phases = []
found = {}
for round_ in range(runs + 1):  # the first round only warms the page cache
    for name, tool in tools.items():
        start = time.perf_counter()
        text, engine_phases = tool()
        elapsed = time.perf_counter() - start
        found[name] = sets_of(text)
        if round_ == 0:
            continue
        times[name].append(elapsed)
        if engine_phases:
            phases.append(engine_phases)

reference = found["engine (SearchDuplicates)"]
for name, sets in found.items():
    if sets != reference:
        sys.exit(f"{name} found {len(sets)} sets, the engine {len(reference)}: results differ")

files = sum(1 for _, _, names in os.walk(tree) for _ in names)
copies = sum(len(s) - 1 for s in reference)
print(f"tree: {files} files, {len(reference)} sets of identical files, {copies} copies; "
      f"median of {runs} runs, wall clock per process")
engine = statistics.median(times["engine (SearchDuplicates)"])
print(f"{'tool':28} {'median s':>9} {'best s':>8} {'vs engine':>10}")
for name, values in times.items():
    median = statistics.median(values)
    print(f"{name:28} {median:9.3f} {min(values):8.3f} {median / engine:9.2f}x")
print("engine phases (median s):",
      ", ".join(f"{p} {statistics.median(r[p] for r in phases):.3f}"
                for p in ("collection", "sizing", "comparing", "total")))
sort = subprocess.run([bench, "--sort", tree], check=True, capture_output=True, text=True)
print("of the sizing phase, the sort alone:", sort.stdout.split()[1], "s")
