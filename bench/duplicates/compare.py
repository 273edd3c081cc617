#!/usr/bin/env python3
"""Runs the engine's duplicate search side by side with other duplicate finders on one tree, in
interleaved rounds (the first only warms the page cache), checks that all find the same sets of
identical files, and prints a table of their median times, their ratio to the peer the target is
set against and their peak memory, with the floors of reading every byte once beside it.

usage: compare.py DUPLICATE_BENCH TREE [RUNS [TARGET]] [options]
  TARGET               the highest ratio of the engine's time to that of the peer (--against)
  --peers A,B          the peers (default: jdupes -r, jdupes -rQ, fdupes -r, rdfind; also
                       rmlint -a paranoid)
  --against NAME       the peer of the ratio and target (default: jdupes -rQ)
  --cold               every run on a cold page cache (drop_caches before each; needs root)
  --cpus LIST          every run, floors included, on these processors only (taskset -c LIST)
  --floor-target X     also the highest ratio to the read-once floor on 8 threads
  --stat-floor-target X
                       also the highest ratio to the floor of walking the tree and one lstat, one
                       open and one read of each file, on as many threads as --cpus gives, timed
                       as the tools are
  --memory-target X    the highest ratio of the engine's peak memory to that of the peer
  --per-file           also the time per file, in microseconds, as a summary line
  --no-floors          leaves out the read-once floors (a tree of a million files)
  --job NAME           the case named in the summary lines (default: the tree's name)
Ends with the summary lines for bench/run: time against the peer, peak memory against the peer
(by --memory-target; else against a limit of twice the peer's and 16 MiB, for warm runs on every
processor), the time per file where asked, and each floor asked for.
"""
import argparse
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

parser = argparse.ArgumentParser()
parser.add_argument("bench")
parser.add_argument("tree")
parser.add_argument("runs", nargs="?", type=int, default=5)
parser.add_argument("target", nargs="?", type=float)
parser.add_argument("--peers", default="jdupes -r,jdupes -rQ,fdupes -r,rdfind")
parser.add_argument("--against", default="jdupes -rQ")
parser.add_argument("--cold", action="store_true")
parser.add_argument("--cpus")
parser.add_argument("--floor-target", type=float)
parser.add_argument("--stat-floor-target", type=float)
parser.add_argument("--memory-target", type=float)
parser.add_argument("--per-file", action="store_true")
parser.add_argument("--no-floors", action="store_true")
parser.add_argument("--job")
args = parser.parse_args()
bench, tree = os.path.abspath(args.bench), os.path.abspath(args.tree)
runs, target = args.runs, args.target
work = tempfile.mkdtemp(prefix="morvalen-bench-duplicates-")
atexit.register(shutil.rmtree, work, True)
result_file = os.path.join(work, "engine.txt")
rdfind_file = os.path.join(work, "rdfind.txt")
memory_file = os.path.join(work, "memory")
pinned = ["taskset", "-c", args.cpus] if args.cpus else []


def drop_caches():
    subprocess.run(["sync"], check=True)
    with open("/proc/sys/vm/drop_caches", "w") as f:
        f.write("3\n")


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


peers = {
    "jdupes -r": (["jdupes", "-r", "-q", tree], blocks),
    "jdupes -rQ": (["jdupes", "-rQ", "-q", tree], blocks),
    "fdupes -r": (["fdupes", "-r", "-q", tree], blocks),
    "rdfind": (["rdfind", "-dryrun", "true", "-outputname", rdfind_file, tree], rdfind_sets),
    "rmlint -a paranoid": (["rmlint", "-a", "paranoid", "-o", "fdupes", tree], blocks),
}
def processors(cpu_list):
    """How many processors a taskset list such as "0,1" or "0-3,8" names."""
    count = 0
    for item in cpu_list.split(","):
        first, _, last = item.partition("-")
        count += int(last or first) - int(first) + 1
    return count


cpus = processors(args.cpus) if args.cpus else len(os.sched_getaffinity(0))
tools = {"Morvalen": ([bench, tree, result_file], engine_sets)}
for name in args.peers.split(","):
    tools[name] = peers[name]
# The search is timed from the start of its process to its end, walk included: so is this floor,
# in the same rounds as the tools, so that a machine busy for a while slows all alike.
STAT_FLOOR = "walk+stat+open+read"
if args.stat_floor_target is not None:
    tools[STAT_FLOOR] = ([bench, "--stat-read", tree, str(cpus)], None)
times = {name: [] for name in tools}
memory = {name: [] for name in tools}
found = {}
# A cold series needs no round to warm the cache.
for round_ in range(runs + (0 if args.cold else 1)):
    for name, (command, sets_of) in tools.items():
        if args.cold:
            drop_caches()
        start = time.perf_counter()
        # rmlint writes nothing beside its output this way, but it runs in the work folder all
        # the same, so that nothing it might leave lands in the caller's.
        out = subprocess.run(pinned + ["/usr/bin/time", "-f", "%M", "-o", memory_file] + command,
                             check=True, capture_output=True, text=True, errors="surrogateescape",
                             cwd=work)
        elapsed = time.perf_counter() - start
        if sets_of is not None:
            found[name] = sets_of(out.stdout)
        if round_ == 0 and not args.cold:
            continue
        times[name].append(elapsed)
        with open(memory_file) as f:
            memory[name].append(int(f.read().split()[-1]) / 1024)


def floor_time(mode, threads):
    """The median of the floor's own figure."""
    values = []
    for _ in range(runs):
        if args.cold:
            drop_caches()
        out = subprocess.run(pinned + [bench, mode, tree, str(threads)],
                             check=True, capture_output=True, text=True)
        values.append(float(out.stdout.split()[1]))
    return statistics.median(values)


floor = {} if args.no_floors else {threads: floor_time("--read", threads) for threads in (1, 8)}
stat_floor = statistics.median(times.pop(STAT_FLOOR)) if STAT_FLOOR in times else None
tools.pop(STAT_FLOOR, None)


reference = found["Morvalen"]
for name, sets in found.items():
    if sets != reference:
        sys.exit(f"{name} found {len(sets)} sets, Morvalen {len(reference)}: results differ")

files = sum(1 for _, _, names in os.walk(tree) for _ in names)
size = sum(os.path.getsize(os.path.join(d, n)) for d, _, names in os.walk(tree) for n in names)
copies = sum(len(s) - 1 for s in reference)
conditions = ", ".join(["cold cache" if args.cold else "warm cache"] +
                       ([f"processors {args.cpus}"] if args.cpus else []))
print(f"tree {tree}: {files} files, {size / 1e9:.2f} GB, {len(reference)} sets, {copies} copies; "
      f"median of {runs} interleaved runs, wall clock per process, {conditions}")
against = statistics.median(times[args.against])
morvalen = statistics.median(times["Morvalen"])
print(f"{'tool':19} {'median s':>9} {'best s':>8} {'x ' + args.against:>21} {'peak MiB':>9}")
for name in tools:
    median = statistics.median(times[name])
    print(f"{name:19} {median:9.3f} {min(times[name]):8.3f} {median / against:21.2f} "
          f"{max(memory[name]):9.1f}")
if floor:
    print(f"{'read once':19} {floor[1]:9.3f} {'':8} {floor[1] / against:21.2f}   (8 threads "
          f"{floor[8]:.3f} s)")
if stat_floor is not None:
    print(f"{'walk+stat+open+read':19} {stat_floor:9.3f} {'':8} {stat_floor / against:21.2f}   "
          f"({cpus} threads)")
ratio = morvalen / against
verdicts = []
if target is not None:
    verdicts.append(f"Morvalen {ratio:.2f} x {args.against}, target {target:.2f}: "
                    f"{'ok' if ratio <= target else 'OVER'}")
job = f"duplicates {args.job or os.path.basename(tree)}"
measure = f"time, median of {runs}" + (", cold" if args.cold else "") + (
    f", cpus {args.cpus}" if args.cpus else "")
result(job, measure, f"{morvalen:.3f} s", f"{args.against} {against:.3f} s", ratio, target)
if args.floor_target is not None:
    result(job, measure, f"{morvalen:.3f} s", f"read once, 8 threads {floor[8]:.3f} s",
           morvalen / floor[8], args.floor_target)
if stat_floor is not None:
    result(job, measure, f"{morvalen:.3f} s", f"walk+lstat+open+read each {stat_floor:.3f} s",
           morvalen / stat_floor, args.stat_floor_target)
peak = max(memory["Morvalen"])
peer_peak = max(memory[args.against])
if args.memory_target is not None:
    share = peak / peer_peak
    verdicts.append(f"memory {peak:.1f} MiB, {share:.2f} x {args.against}, target "
                    f"{args.memory_target:.2f}: {'ok' if share <= args.memory_target else 'OVER'}")
    result(job, "peak memory", f"{peak:.1f} MiB", f"{args.against} {peer_peak:.1f} MiB", share,
           args.memory_target)
elif not args.cold and not args.cpus:
    limit = 2 * peer_peak + 16
    verdicts.append(f"memory {peak:.1f} MiB, limit {limit:.1f}: "
                    f"{'ok' if peak <= limit else 'OVER'}")
    result(job, "peak memory", f"{peak:.1f} MiB", f"2 x {args.against} + 16 = {limit:.1f} MiB",
           peak / limit, 1.0)
if args.per_file:
    per_file = morvalen / files * 1e6
    print(f"time per file: Morvalen {per_file:.2f} us, {args.against} "
          f"{against / files * 1e6:.2f} us")
    result(job, "time per file", f"{per_file:.2f} us", f"{args.against} "
           f"{against / files * 1e6:.2f} us")
print("; ".join(verdicts))
