#!/usr/bin/env python3
"""The lossless re-encode of morvalen-cli strip --optimize beside jpegoptim on the two sets of
sets.sh: total bytes after each tool (the same segments cut, and none cut), pixels changed by
each (djpeg before and after, every file), and the time on all cores and on two, the tools
interleaved in one series, the median of RUNS. Ends with the summary lines for bench/run.

usage: compare.py MORVALEN_CLI SETS_FOLDER WORK_FOLDER [RUNS]
"""
import hashlib
import os
import shutil
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from summary import result  # noqa: E402

cli, sets, work = sys.argv[1], sys.argv[2], sys.argv[3]
runs = int(sys.argv[4]) if len(sys.argv) > 4 else 3
TWO_CORES = ["taskset", "-c", "0,1"]
# The memory the pictures in flight may take together: ReductionRunSettings::recodeBudgetBytes.
BUDGET_MIB = 1024

# What each variant runs on a folder, and the commands it is compared with.
OURS = {
    "strip --optimize": [cli, "strip", "--no-progress", "--optimize"],
    "strip --optimize --no-cut": [cli, "strip", "--no-progress", "--optimize", "--no-cut"],
    "strip --optimize=thorough": [cli, "strip", "--no-progress", "--optimize=thorough"],
}
THEIRS = {
    "jpegoptim --strip-all --all-progressive": ["jpegoptim", "-q", "--strip-all",
                                                "--all-progressive"],
    "jpegoptim --strip-none --all-progressive": ["jpegoptim", "-q", "--strip-none",
                                                 "--all-progressive"],
}


def files_of(folder):
    return sorted(os.path.join(folder, name) for name in os.listdir(folder))


def fresh_copy(source, name):
    copy = os.path.join(work, name)
    shutil.rmtree(copy, ignore_errors=True)
    shutil.copytree(source, copy)
    subprocess.run(["sync"], check=True)
    return copy


def command_on(command, folder):
    """jpegoptim takes files, morvalen-cli the folder."""
    if "jpegoptim" in command:
        return command + files_of(folder)
    return command + [folder]


def timed(command, folder):
    """Seconds and peak KiB of the command on the folder."""
    rss = os.path.join(work, "rss")
    start = time.monotonic()
    done = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", rss] + command_on(command, folder),
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    seconds = time.monotonic() - start
    if done.returncode not in (0, 1):
        sys.exit(f"{command[0]} failed: {done.stderr}")
    with open(rss) as f:
        return seconds, int(f.read().split()[-1])


def pixels(path):
    """The djpeg output of a file, as a digest; None where djpeg cannot decode it."""
    done = subprocess.run(["djpeg", path], capture_output=True)
    return hashlib.sha256(done.stdout).hexdigest() if done.returncode == 0 else None


def total_bytes(folder):
    return sum(os.path.getsize(path) for path in files_of(folder))


def size_run(set_name, variant, command, before):
    """Bytes after one run of the command on a fresh copy, and the files whose pixels changed."""
    copy = fresh_copy(os.path.join(sets, set_name), "size-" + variant.replace(" ", "_"))
    timed(command, copy)
    changed = [os.path.basename(path) for path in files_of(copy)
               if pixels(path) != before[os.path.basename(path)]]
    return total_bytes(copy), changed


def has_restart_interval(path):
    """Whether a DRI segment comes before the first scan."""
    with open(path, "rb") as f:
        data = f.read()
    scan = data.find(b"\xff\xda")
    return scan >= 0 and b"\xff\xdd" in data[:scan]


def where_larger(set_name, ours, theirs):
    """The files that come out larger from ours than from theirs (the copies size_run left), and
    the ratio of the totals over the files without a restart interval, which jpegoptim drops and
    the re-encode keeps."""
    source = os.path.join(sets, set_name)
    copy_of = {variant: os.path.join(work, "size-" + variant.replace(" ", "_"))
               for variant in (ours, theirs)}
    plain = {ours: 0, theirs: 0}
    for name in sorted(os.listdir(source)):
        size = {variant: os.path.getsize(os.path.join(copy_of[variant], name))
                for variant in (ours, theirs)}
        restart = has_restart_interval(os.path.join(source, name))
        if size[ours] > size[theirs]:
            print(f"    larger: {name} {size[ours]} B against {size[theirs]} B"
                  f"{', restart interval' if restart else ''}")
        if not restart:
            for variant in plain:
                plain[variant] += size[variant]
    return plain[ours] / plain[theirs] if plain[theirs] else None


def sizes(set_name, variants):
    source = os.path.join(sets, set_name)
    before = {os.path.basename(path): pixels(path) for path in files_of(source)}
    undecodable = sum(1 for digest in before.values() if digest is None)
    original = total_bytes(source)
    print(f"{set_name}: {len(before)} files, {original} bytes"
          f" ({undecodable} that djpeg cannot decode, compared as its refusal)")
    figures = {}
    for variant, command in variants.items():
        after, changed = size_run(set_name, variant, command, before)
        figures[variant] = after
        print(f"  {variant:45s} {after:12d} bytes  {100 * (original - after) / original:6.2f} %"
              f" saved  {len(changed)} files with changed pixels {' '.join(changed[:5])}")
        result(f"recode {set_name}", f"changed pixels, {variant}", f"{len(changed)} files",
               f"{len(before)} files", len(changed) / len(before), 0.0)
    return figures


def interleaved_times(set_name, variants):
    """The median seconds and peak KiB of each variant over the rounds; each round begins one
    further along, so that no variant always follows the same other."""
    source = os.path.join(sets, set_name)
    names = list(variants)
    seconds = {name: [] for name in names}
    peaks = {name: [] for name in names}
    for round_ in range(runs):
        for k in range(len(names)):
            name = names[(round_ + k) % len(names)]
            copy = fresh_copy(source, "time")
            s, peak = timed(variants[name], copy)
            seconds[name].append(s)
            peaks[name].append(peak)
    return ({name: statistics.median(values) for name, values in seconds.items()},
            {name: max(values) for name, values in peaks.items()})


def main():
    os.makedirs(work, exist_ok=True)
    strip_all = THEIRS["jpegoptim --strip-all --all-progressive"]
    strip_none = THEIRS["jpegoptim --strip-none --all-progressive"]
    for set_name, thorough_target in (("camera", True), ("debian", False)):
        variants = {
            "strip --optimize": OURS["strip --optimize"],
            "jpegoptim --strip-all --all-progressive": strip_all,
            "strip --optimize --no-cut": OURS["strip --optimize --no-cut"],
            "jpegoptim --strip-none --all-progressive": strip_none,
        }
        variants["strip --optimize=thorough"] = OURS["strip --optimize=thorough"]
        figures = sizes(set_name, variants)
        theirs = figures["jpegoptim --strip-all --all-progressive"]
        # The table rounds to two places; these tell a ratio just above 1 from one below.
        for ours, peer in (("strip --optimize", "jpegoptim --strip-all --all-progressive"),
                           ("strip --optimize --no-cut", "jpegoptim --strip-none --all-progressive"),
                           ("strip --optimize=thorough", "jpegoptim --strip-all --all-progressive")):
            print(f"  {ours} / {peer}: {figures[ours] / figures[peer]:.4f}")
        result(f"recode {set_name}", "bytes after, segments cut",
               f"{figures['strip --optimize']} B", f"jpegoptim --strip-all {theirs} B",
               figures["strip --optimize"] / theirs, 1.0)
        plain = where_larger(set_name, "strip --optimize", "jpegoptim --strip-all --all-progressive")
        if plain is not None:
            print(f"  strip --optimize / jpegoptim, files without a restart interval: {plain:.4f}")
            result(f"recode {set_name}", "bytes after, segments cut, no restart interval", "-",
                   "jpegoptim --strip-all", plain, 1.0)
        result(f"recode {set_name}", "bytes after, no segment cut",
               f"{figures['strip --optimize --no-cut']} B",
               f"jpegoptim --strip-none {figures['jpegoptim --strip-none --all-progressive']} B",
               figures["strip --optimize --no-cut"] /
               figures["jpegoptim --strip-none --all-progressive"], 1.0)
        # The target holds for camera photos; the other set shows where the level stands.
        result(f"recode {set_name}", "bytes after, thorough",
               f"{figures['strip --optimize=thorough']} B", f"jpegoptim --strip-all {theirs} B",
               figures["strip --optimize=thorough"] / theirs, 0.99 if thorough_target else None)
        print()

    count = len(os.listdir(os.path.join(sets, "camera")))
    timing = {
        "morvalen, all cores": OURS["strip --optimize"],
        "jpegoptim": strip_all,
        "morvalen, two cores": TWO_CORES + OURS["strip --optimize"],
        "jpegoptim, two cores": TWO_CORES + strip_all,
    }
    seconds, peaks = interleaved_times("camera", timing)
    print(f"camera, {count} files, median of {runs} interleaved runs (the machine is shared):")
    for name in timing:
        print(f"  {name:25s} {seconds[name]:8.3f} s  peak {peaks[name]} KiB")
    result(f"recode camera {count} files", f"time, all {os.cpu_count()} cores, median of {runs}",
           f"{seconds['morvalen, all cores']:.3f} s", f"jpegoptim {seconds['jpegoptim']:.3f} s",
           seconds["morvalen, all cores"] / seconds["jpegoptim"], 0.12)
    result(f"recode camera {count} files", f"time, two cores, median of {runs}",
           f"{seconds['morvalen, two cores']:.3f} s",
           f"jpegoptim {seconds['jpegoptim, two cores']:.3f} s",
           seconds["morvalen, two cores"] / seconds["jpegoptim, two cores"], 0.6)
    bound = (64 + BUDGET_MIB) * 1024
    result(f"recode camera {count} files", "peak memory, all cores",
           f"{peaks['morvalen, all cores']} KiB", f"64 MiB + budget {BUDGET_MIB} MiB",
           peaks["morvalen, all cores"] / bound, 1.0)


main()
