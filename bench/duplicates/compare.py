#!/usr/bin/env python3
"""Runs the engine's duplicate search side by side with jdupes -r, jdupes -rQ, fdupes -r and
rdfind on one tree, in interleaved rounds (the first only warms the page cache), checks that all
find the same sets of identical files, and prints a table of their median times, their ratio to
jdupes -r and their peak memory, with the floor of reading every byte once beside it.

usage: compare.py DUPLICATE_BENCH TREE [RUNS [TARGET]]
  TARGET: the highest ratio of the engine's time to that of jdupes -r the tree may show
Ends with the summary lines for bench/run: time against jdupes -r, peak memory against its limit.
"""
import atexit
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from duplicate_sets import blocks  # noqa: E402
from summary import result  # noqa: E402

bench, tree = sys.argv[1], sys.argv[2].rstrip("/")
runs = int(sys.argv[3]) if len(sys.argv) > 3 else 5
target = float(sys.argv[4]) if len(sys.argv) > 4 else None
work = tempfile.mkdtemp(prefix="morvalen-bench-duplicates-")
atexit.register(shutil.rmtree, work, True)
result_file = os.path.join(work, "engine.txt")
rdfind_file = os.path.join(work, "rdfind.txt")
memory_file = os.path.join(work, "memory")


def engine_sets(_):
    with open(result_file, encoding="utf-8", errors="surrogateescape") as f:
        return blocks(f.read())


def rdfind_sets(_):
    groups = {}
    with open(rdfind_file, encoding="utf-8", errors="surrogateescape") as f:
        for line in f:
            if line.startswith("DUPTYPE_"):
                fields = line.rstrip("\n").split(" ", 7)
                groups.setdefault(abs(int(fields[1])), set()).add(os.path.normpath(fields[7]))
    return {frozenset(g) for g in groups.values() if len(g) > 1}


tools = {
    "Morvalen": ([bench, tree, result_file], engine_sets),
    "jdupes -r": (["jdupes", "-r", "-q", tree], blocks),
    "jdupes -rQ": (["jdupes", "-rQ", "-q", tree], blocks),
    "fdupes -r": (["fdupes", "-r", "-q", tree], blocks),
    "rdfind": (["rdfind", "-dryrun", "true", "-outputname", rdfind_file, tree], rdfind_sets),
}
times = {name: [] for name in tools}
memory = {name: [] for name in tools}
found = {}
for round_ in range(runs + 1):
    for name, (command, sets_of) in tools.items():
        start = time.perf_counter()
        out = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", memory_file] + command,
                             check=True, capture_output=True, text=True, errors="surrogateescape")
        elapsed = time.perf_counter() - start
        found[name] = sets_of(out.stdout)
        if round_ == 0:
            continue
        times[name].append(elapsed)
        with open(memory_file) as f:
            memory[name].append(int(f.read().split()[-1]) / 1024)

floor = {}
for threads in (1, 8):
    values = []
    for _ in range(runs):
        out = subprocess.run([bench, "--read", tree, str(threads)], check=True,
                             capture_output=True, text=True)
        values.append(float(out.stdout.split()[1]))
    floor[threads] = statistics.median(values)

reference = found["Morvalen"]
for name, sets in found.items():
    if sets != reference:
        sys.exit(f"{name} found {len(sets)} sets, Morvalen {len(reference)}: results differ")

files = sum(1 for _, _, names in os.walk(tree) for _ in names)
size = sum(os.path.getsize(os.path.join(d, n)) for d, _, names in os.walk(tree) for n in names)
copies = sum(len(s) - 1 for s in reference)
print(f"tree {tree}: {files} files, {size / 1e9:.2f} GB, {len(reference)} sets, {copies} copies; "
      f"median of {runs} interleaved runs, wall clock per process")
jdupes = statistics.median(times["jdupes -r"])
print(f"{'tool':12} {'median s':>9} {'best s':>8} {'x jdupes -r':>12} {'peak MiB':>9}")
for name in tools:
    median = statistics.median(times[name])
    print(f"{name:12} {median:9.3f} {min(times[name]):8.3f} {median / jdupes:12.2f} "
          f"{max(memory[name]):9.1f}")
print(f"{'read once':12} {floor[1]:9.3f} {'':8} {floor[1] / jdupes:12.2f}   (8 threads "
      f"{floor[8]:.3f} s)")
ratio = statistics.median(times["Morvalen"]) / jdupes
limit = 2 * max(memory["jdupes -r"]) + 16
peak = max(memory["Morvalen"])
verdicts = [f"memory {peak:.1f} MiB, limit {limit:.1f}: {'ok' if peak <= limit else 'OVER'}"]
if target is not None:
    verdicts.insert(0, f"Morvalen {ratio:.2f} x jdupes -r, target {target:.2f}: "
                       f"{'ok' if ratio <= target else 'OVER'}")
print("; ".join(verdicts))
job = f"duplicates {os.path.basename(tree)}"
result(job, f"time, median of {runs}", f"{statistics.median(times['Morvalen']):.3f} s",
       f"jdupes -r {jdupes:.3f} s", ratio, target)
result(job, "peak memory", f"{peak:.1f} MiB", f"2 x jdupes -r + 16 = {limit:.1f} MiB",
       peak / limit, 1.0)
