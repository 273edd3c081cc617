#!/usr/bin/env python3
"""Times the similarity search on camera-sized pictures side by side with a full decode of each
by djpeg on every core (xargs -P), with djpeg's grey decode at 1/8 (the floor of a scaled decode:
every Huffman code of a sequential file is still read), and a rescan of the unchanged tree against
the first scan; then the search and djpeg on progressive copies of the same pictures. All in
interleaved rounds (the first only warms the page cache); then the memory per picture on a tree
of 100,000 small pictures. The machine may be shared: the figures are medians.

usage: speed.py SIMILAR_BENCH WORK PICTURES RUNS
  WORK      the folder the trees are kept in (made again when their size changed)
  PICTURES  camera-sized pictures in the timed tree
"""
import os
import shutil
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from summary import result  # noqa: E402

bench, work, count, runs = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
SOURCES = 24
SMALL = 100_000
# The grain of a camera's sensor: at this strength a 12-megapixel picture at quality 90 takes
# about 3.5 MB, as a phone's does. The more grain, the more of a decode is spent reading the
# entropy-coded data, which a scaled decode reads as a full one does.
GRAIN = "0.3"
cores = os.cpu_count() or 1


def camera_tree():
    """`count` pictures of 4000 x 3000 with a camera's grain, copies of SOURCES distinct ones."""
    tree = os.path.join(work, f"camera-{count}-grain{GRAIN}")
    if os.path.isdir(tree) and len(os.listdir(tree)) == count:
        return tree
    shutil.rmtree(tree, ignore_errors=True)
    os.makedirs(tree)
    originals = sorted(os.path.join(work, "set", "pictures", name)
                       for name in os.listdir(os.path.join(work, "set", "pictures"))
                       if name.endswith("-original.jpg"))[:SOURCES]
    made = []
    for i, original in enumerate(originals):
        target = os.path.join(tree, f"source-{i:02d}.jpg")
        subprocess.run(["convert", original, "-resize", "4000x3000!", "-attenuate", GRAIN,
                        "+noise", "Gaussian", "-quality", "90", target], check=True)
        made.append(target)
    for n in range(len(made), count):
        shutil.copyfile(made[n % len(made)], os.path.join(tree, f"copy-{n:06d}.jpg"))
    return tree


def progressive_tree(camera):
    """A quarter as many pictures as the camera tree, progressive copies of its sources."""
    wanted = max(SOURCES, count // 4)
    tree = os.path.join(work, f"progressive-{wanted}-grain{GRAIN}")
    if os.path.isdir(tree) and len(os.listdir(tree)) == wanted:
        return tree
    shutil.rmtree(tree, ignore_errors=True)
    os.makedirs(tree)
    made = []
    for i in range(SOURCES):
        target = os.path.join(tree, f"source-{i:02d}.jpg")
        with open(target, "wb") as out:
            subprocess.run(["jpegtran", "-progressive", "-copy", "all",
                            os.path.join(camera, f"source-{i:02d}.jpg")], stdout=out, check=True)
        made.append(target)
    for n in range(len(made), wanted):
        shutil.copyfile(made[n % len(made)], os.path.join(tree, f"copy-{n:06d}.jpg"))
    return tree


def small_tree():
    tree = os.path.join(work, f"small-{SMALL}")
    if not (os.path.isdir(tree) and len(os.listdir(tree)) == SMALL):
        shutil.rmtree(tree, ignore_errors=True)
        subprocess.run([bench, "make-small", tree, str(SMALL)], check=True)
    return tree


def timed(command):
    start = time.perf_counter()
    out = subprocess.run(command, check=True, stdout=subprocess.PIPE, text=True).stdout
    return time.perf_counter() - start, out


def scan(cache, tree):
    seconds, out = timed([bench, "scan", cache, tree])
    return seconds, [float(field) for field in out.split()]


def djpeg_all(tree, options=""):
    command = (f"find {tree} -name '*.jpg' -print0 | "
               f"xargs -0 -P {cores} -n 1 djpeg {options} -outfile /dev/null")
    return timed(["sh", "-c", command])[0]


def first_scan(cache, tree):
    if os.path.exists(cache):
        os.unlink(cache)
    return scan(cache, tree)


tree = camera_tree()
progressive = progressive_tree(tree)
cache = os.path.join(work, "hashes.sqlite")
progressive_cache = os.path.join(work, "progressive-hashes.sqlite")
size = sum(os.path.getsize(os.path.join(tree, name)) for name in os.listdir(tree))
print(f"{count} pictures of 4000 x 3000, {size / 1e9:.2f} GB, {cores} cores (shared machine)")
# Read once, so that every tool finds the files in the page cache.
subprocess.run(["sh", "-c", f"cat {tree}/*.jpg {progressive}/*.jpg > /dev/null"], check=True)
series = {name: [] for name in ("djpeg", "floor", "first", "rescan", "djpeg prog", "first prog")}
for round_ in range(runs + 1):
    times = {"djpeg": djpeg_all(tree), "floor": djpeg_all(tree, "-scale 1/8 -grayscale")}
    times["first"], _ = first_scan(cache, tree)
    times["rescan"], rescan_line = scan(cache, tree)
    if rescan_line[1] != 0 or rescan_line[2] != count:
        sys.exit(f"the rescan hashed {rescan_line[1]:.0f} pictures, {rescan_line[2]:.0f} cached")
    times["djpeg prog"] = djpeg_all(progressive)
    times["first prog"], _ = first_scan(progressive_cache, progressive)
    if round_ == 0:
        continue
    for name, seconds in times.items():
        series[name].append(seconds)
    print(f"round {round_}: " + ", ".join(f"{name} {seconds:.3f} s" for name, seconds in times.items()))
m = {name: statistics.median(values) for name, values in series.items()}
d, f, r = m["djpeg"], m["first"], m["rescan"]
print(f"medians: djpeg {d:.2f} s, djpeg -scale 1/8 -grayscale {m['floor']:.2f} s "
      f"({m['floor'] / d:.3f} x), first scan {f:.2f} s ({f / d:.3f} x, {f / m['floor']:.3f} x the "
      f"1/8 decode), rescan {r:.3f} s ({r / f:.3f} x the first scan)")
print(f"progressive copies: djpeg {m['djpeg prog']:.2f} s, first scan {m['first prog']:.2f} s "
      f"({m['first prog'] / m['djpeg prog']:.3f} x)")
result("similar hashing", f"{count} camera pictures, median of {runs}", f"{f:.2f} s",
       f"djpeg -P {cores} {d:.2f} s", f / d, 0.15)
result("similar hashing", f"the same against djpeg -scale 1/8 -grayscale, median of {runs}",
       f"{f:.2f} s", f"{m['floor']:.2f} s", f / m["floor"])
result("similar hashing", f"progressive copies, median of {runs}", f"{m['first prog']:.2f} s",
       f"djpeg -P {cores} {m['djpeg prog']:.2f} s", m["first prog"] / m["djpeg prog"], 0.15)
result("similar rescan", f"unchanged tree, median of {runs}", f"{r:.3f} s",
       f"first scan {f:.2f} s", r / f, 0.05)

small = small_tree()
small_cache = os.path.join(work, "small-hashes.sqlite")
if os.path.exists(small_cache):
    os.unlink(small_cache)
_, first_small = scan(small_cache, small)
_, rescan_small = scan(small_cache, small)
print(f"memory per picture beyond its path, {SMALL} pictures: first scan {first_small[4]:.0f} "
      f"bytes, rescan {rescan_small[4]:.0f} bytes")
result("similar memory", f"per picture beyond its path, {SMALL} pictures, rescan",
       f"{rescan_small[4]:.0f} B", "goal 200 B", rescan_small[4] / 200, 1.0)
result("similar memory", f"per picture beyond its path, {SMALL} pictures, first scan",
       f"{first_small[4]:.0f} B", "goal 200 B", first_small[4] / 200, 1.0)
