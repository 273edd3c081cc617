#!/usr/bin/env python3
"""The thorough check against djpeg and jpeginfo -c.

  compare.py classes CLI SOUND WORK   the damage classes: each sound picture damaged four ways
                                      (cut at a random point, the last bytes cut, a 4 KiB block in
                                      the middle overwritten, the last tenth zeroed); no file djpeg
                                      calls damaged may be missed, no sound file called damaged
  compare.py time CLI FOLDER RUNS     the check over a folder against jpeginfo -c, on all cores
                                      and on two (taskset -c 0,1), on two also without the CMYK
                                      pictures jpeginfo refuses unread, interleaved; medians; peak
                                      memory against 64 MiB plus one decode per thread; beside them
                                      the floor: djpeg -scale 1/8 on each file, as many at once as
                                      there are cores, the cheapest walk of every Huffman code the
                                      library offers, and the processor time of the check against
                                      jpeginfo's on the same files

MORVALEN_BENCH_TWO_CORES names the two cores (taskset's list, 0,1 unless set): on a shared machine
another job may hold one of them.
"""
import concurrent.futures
import json
import os
import random
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
from summary import result  # noqa: E402


def damaged_copies(sound, work):
    """The four damaged sets, made from the sound pictures with a fixed seed."""
    rng = random.Random(20)
    sets = {name: os.path.join(work, name) for name in ("cut", "last_bytes", "block", "zeroed_tail")}
    for folder in sets.values():
        os.makedirs(folder, exist_ok=True)
    for name in sorted(os.listdir(sound)):
        data = open(os.path.join(sound, name), "rb").read()
        size = len(data)
        variants = {
            "cut": data[:rng.randrange(2, size - 2)],
            "last_bytes": data[:size - rng.randrange(2, 65)],
            "block": bytearray(data),
            "zeroed_tail": data[:size - size // 10] + bytes(size // 10),
        }
        start = max(0, size // 2 - 2048)
        variants["block"][start:start + 4096] = rng.randbytes(min(4096, size - start))
        for set_name, content in variants.items():
            with open(os.path.join(sets[set_name], name), "wb") as out:
                out.write(content)
    return sets


def djpeg_damaged(folder):
    """The names djpeg reports damage for: an error (exit 1) or a warning (exit 2)."""
    names = sorted(os.listdir(folder))

    def status(name):
        return subprocess.run(["djpeg", "-outfile", os.devnull, os.path.join(folder, name)],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode

    with concurrent.futures.ThreadPoolExecutor(os.cpu_count()) as pool:
        return {name for name, code in zip(names, pool.map(status, names)) if code != 0}


def check_states(cli, folder, decode):
    """Each file's state as morvalen-cli check -v tells it."""
    command = [cli, "check", "-v", "--json", "--no-progress", folder] + (["--decode"] if decode else [])
    output = subprocess.run(command, capture_output=True, text=True).stdout
    return {os.path.basename(f["path"]): f["state"] for f in json.loads(output)["files"]}


def classes(cli, sound, work):
    sets = damaged_copies(sound, work)
    sets = {"sound": sound, **sets}
    print(f"{'set':12} {'files':>6} {'djpeg':>6} {'check':>6} {'missed':>7} {'extra':>6} "
          f"{'end test':>9}")
    for name, folder in sets.items():
        files = sorted(os.listdir(folder))
        by_djpeg = djpeg_damaged(folder)
        states = check_states(cli, folder, True)
        by_check = {f for f, state in states.items() if state != "ok"}
        end_test = {f for f, state in check_states(cli, folder, False).items() if state != "ok"}
        missed = by_djpeg - by_check
        extra = by_check - by_djpeg
        print(f"{name:12} {len(files):6} {len(by_djpeg):6} {len(by_check):6} {len(missed):7} "
              f"{len(extra):6} {len(end_test):9}")
        for file in sorted(missed | extra)[:5]:
            print(f"    {file}: djpeg {'damaged' if file in by_djpeg else 'sound'}, check {states[file]}")
        if name == "sound":
            result("decode sound", "sound files called damaged", f"{len(by_check)} of {len(files)}",
                   f"djpeg {len(by_djpeg)}", len(by_check) / len(files), 0.0)
        else:
            result(f"decode {name}", "damaged files djpeg finds that the check misses",
                   f"{len(missed)} of {len(by_djpeg)}",
                   f"end-of-image test misses {len(by_djpeg - end_test)}",
                   len(missed) / max(1, len(by_djpeg)), 0.0)


def timed(command):
    """Wall time, peak resident memory (KiB) and processor time (user and system, of the command
    and the children it waited for) of a command."""
    start = time.perf_counter()
    run = subprocess.run(["/usr/bin/time", "-f", "%M %U %S"] + command,
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    elapsed = time.perf_counter() - start
    peak, user, system = run.stderr.strip().splitlines()[-1].split()
    return elapsed, int(peak), float(user) + float(system)


def frame_size(path):
    """Width, height and component count from the frame header, or None."""
    data = open(path, "rb").read(1 << 20)
    at = 2
    while at + 9 < len(data) and data[at] == 0xFF:
        marker, length = data[at + 1], int.from_bytes(data[at + 2:at + 4], "big")
        if 0xC0 <= marker <= 0xCF and marker not in (0xC4, 0xC8, 0xCC):
            height = int.from_bytes(data[at + 5:at + 7], "big")
            width = int.from_bytes(data[at + 7:at + 9], "big")
            return width, height, data[at + 9]
        at += 2 + length
    return None


def decode_memory_mib(folder):
    """What one decode of the largest picture may hold: its file and, for a progressive one, its
    coefficients (two bytes each, the colour components subsampled by four)."""
    largest = 0
    for name in os.listdir(folder):
        path = os.path.join(folder, name)
        frame = frame_size(path)
        if frame:
            width, height, components = frame
            samples = width * height * (1.5 if components == 3 else components)
            largest = max(largest, samples * 2 + os.path.getsize(path))
    return largest / 2**20


def scaled_decodes(list_file, parallel):
    """djpeg -scale 1/8 on each file named in the list, that many at once."""
    return ["xargs", "-a", list_file, "-d", "\\n", "-P", str(parallel), "-n", "1", "djpeg",
            "-scale", "1/8", "-outfile", os.devnull]


def timing(cli, folder, runs):
    files = sorted(os.path.join(folder, f) for f in os.listdir(folder))
    # jpeginfo refuses four-component pictures at once ("Unsupported color conversion"), so the
    # same comparison without them shows the two on equal work.
    three = [f for f in files if (frame_size(f) or (0, 0, 0))[2] != 4]
    # The lists djpeg's runs read, outside the folder the check reads.
    lists_folder = tempfile.mkdtemp(prefix="morvalen-bench-lists-")
    lists = {}
    for name, chosen in (("all", files), ("three", three)):
        lists[name] = os.path.join(lists_folder, name)
        with open(lists[name], "w") as out:
            out.write("".join(f + "\n" for f in chosen))
    pair = os.environ.get("MORVALEN_BENCH_TWO_CORES", "0,1")
    two = ["taskset", "-c", pair]
    cores = len(os.sched_getaffinity(0))
    check = [cli, "check", "--decode", "--no-progress"]
    commands = {
        "check, all cores": check + [folder],
        "jpeginfo -c": ["jpeginfo", "-c"] + files,
        "djpeg -scale 1/8, all cores": scaled_decodes(lists["all"], cores),
        "check, two cores": two + check + [folder],
        "jpeginfo -c, two cores": two + ["jpeginfo", "-c"] + files,
        "djpeg -scale 1/8, two cores": two + scaled_decodes(lists["all"], 2),
        "check, two cores, no CMYK": two + check + three,
        "jpeginfo -c, two cores, no CMYK": two + ["jpeginfo", "-c"] + three,
        "djpeg -scale 1/8, two cores, no CMYK": two + scaled_decodes(lists["three"], 2),
    }
    times = {name: [] for name in commands}
    memory = {name: [] for name in commands}
    processor = {name: [] for name in commands}
    try:
        for run in range(runs):
            for name, command in commands.items():
                elapsed, peak, cpu = timed(command)
                times[name].append(elapsed)
                memory[name].append(peak)
                processor[name].append(cpu)
                print(f"run {run + 1}: {name}: {elapsed:.2f} s, processor {cpu:.2f} s, "
                      f"peak {peak / 1024:.0f} MiB", flush=True)
    finally:
        shutil.rmtree(lists_folder)
    median = {name: statistics.median(values) for name, values in times.items()}
    rows = [("decode time", f"{len(files)} files, {cores} cores", "check, all cores",
             "jpeginfo -c", 0.1),
            ("decode time two cores", f"{len(files)} files, taskset -c {pair}", "check, two cores",
             "jpeginfo -c, two cores", 0.5),
            ("decode time two cores no CMYK", f"{len(three)} files, taskset -c {pair}",
             "check, two cores, no CMYK", "jpeginfo -c, two cores, no CMYK", 0.5)]
    for job, measure, ours, theirs, target in rows:
        result(job, f"{measure}, median of {runs}", f"{median[ours]:.2f} s",
               f"jpeginfo -c {median[theirs]:.2f} s", median[ours] / median[theirs], target)
    # What the library itself needs for the same files on the same cores: a target below this
    # floor cannot be met by any check built on it.
    for job, measure, ours, theirs, target in rows:
        floor = ours.replace("check", "djpeg -scale 1/8")
        result(job.replace("time", "floor"), f"{measure}, djpeg -scale 1/8, median of {runs}",
               f"{median[floor]:.2f} s", f"jpeginfo -c {median[theirs]:.2f} s",
               median[floor] / median[theirs], target)
    # Processor time, which a shared machine disturbs less than the wall clock: the check's cost
    # per file against jpeginfo's on the files both decode.
    ours = statistics.median(processor["check, two cores, no CMYK"])
    theirs = statistics.median(processor["jpeginfo -c, two cores, no CMYK"])
    result("decode processor time no CMYK", f"{len(three)} files, user + system, median of {runs}",
           f"{ours:.2f} s", f"jpeginfo -c {theirs:.2f} s", ours / theirs)
    per_decode = decode_memory_mib(folder)
    allowed = 64 + cores * per_decode
    peak = max(memory["check, all cores"]) / 1024
    result("decode memory", f"peak resident, {cores} threads", f"{peak:.0f} MiB",
           f"64 MiB + {cores} x {per_decode:.0f} MiB = {allowed:.0f} MiB", peak / allowed, 1.0)


def main():
    if len(sys.argv) == 5 and sys.argv[1] == "classes":
        classes(sys.argv[2], sys.argv[3], sys.argv[4])
    elif len(sys.argv) == 5 and sys.argv[1] == "time":
        timing(sys.argv[2], sys.argv[3], int(sys.argv[4]))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
