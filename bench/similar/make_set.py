#!/usr/bin/env python3
"""Builds the labelled set of the similarity benchmark from Debian's wallpapers and artwork.

One scene per artwork: the picture itself and its copies as users make them (ImageMagick resized,
sharpened, recompressed, cropped, re-saved progressive, greyscale, brighter, with a caption;
rotated by jpegtran with the orientation tag set by exiftool so that it shows upright), plus two
hard negatives, the left and the right 45 % of the picture, each a scene of its own.

make_set.py FOLDER writes FOLDER/pictures/ and FOLDER/labels.tsv (path, scene, transform).
"""
import concurrent.futures
import os
import re
import subprocess
import sys

SOURCES = ["/usr/share/backgrounds", "/usr/share/wallpapers", "/usr/share/desktop-base"]
# The largest side of a scene's original: wallpapers come at up to 5K, cameras give more, but
# every transform keeps its proportion to it.
LONGEST_SIDE = 1920
SMALLEST_SIDE = 480

TRANSFORMS = {
    "resize50": ["-resize", "50%"],
    "resize25": ["-resize", "25%"],
    "resize80sharp": ["-resize", "80%", "-unsharp", "0x1+1.0+0.02"],
    "quality60": ["-quality", "60"],
    "quality30": ["-quality", "30"],
    "crop94": ["-gravity", "center", "-crop", "94%x94%+0+0", "+repage"],
    "crop85": ["-gravity", "center", "-crop", "85%x85%+0+0", "+repage"],
    "progressive": ["-interlace", "JPEG"],
    "grey": ["-colorspace", "Gray"],
    "brighter": ["-brightness-contrast", "8x8"],
}
NEGATIVES = {
    "left45": ["-gravity", "west", "-crop", "45%x100%+0+0", "+repage"],
    "right45": ["-gravity", "east", "-crop", "45%x100%+0+0", "+repage"],
}


def artworks():
    """One file per artwork: the largest of the sizes and light/dark forms an artwork comes in."""
    best = {}
    for root in SOURCES:
        for folder, _, names in os.walk(root):
            for name in names:
                if not re.search(r"\.(jpe?g|png)$", name, re.I):
                    continue
                path = os.path.join(folder, name)
                if "/wallpapers/" in path and "/contents/" in path:
                    key = path.split("/contents/")[0]
                else:
                    stem = re.sub(r"\.(jpe?g|png)$", "", path, flags=re.I)
                    key = re.sub(r"([-_](l|d|light|dark|day|night|morning)|[-_]?\d+x\d+)$", "", stem)
                size = os.path.getsize(path)
                if key not in best or size > best[key][0]:
                    best[key] = (size, path)
    return sorted(path for _, path in best.values())


def run(arguments):
    subprocess.run(arguments, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def dimensions(path):
    out = subprocess.run(["identify", "-format", "%w %h", path + "[0]"], check=True,
                         capture_output=True, text=True).stdout.split()
    return int(out[0]), int(out[1])


def make_original(index, source, folder):
    """The scene's original as a JPEG, or None for an artwork too small to take."""
    original = os.path.join(folder, f"s{index:03d}-original.jpg")
    try:
        # Artwork drawn on a transparent ground shows on black, as a desktop shows it.
        run(["convert", source + "[0]", "-strip", "-background", "black", "-alpha", "remove",
             "-alpha", "off", "-resize", f"{LONGEST_SIDE}x{LONGEST_SIDE}>", "-quality", "92",
             original])
        width, height = dimensions(original)
    except subprocess.CalledProcessError:
        return None
    if min(width, height) < SMALLEST_SIDE:
        os.unlink(original)
        return None
    return original


def grey_print(path):
    """The picture at 16 x 16 in grey, its mean taken away and its spread made one."""
    raw = subprocess.run(["convert", path, "-colorspace", "Gray", "-resize", "16x16!", "-depth",
                          "8", "gray:-"], check=True, capture_output=True).stdout
    mean = sum(raw) / len(raw)
    spread = (sum((v - mean) ** 2 for v in raw) / len(raw)) ** 0.5
    return [(v - mean) / spread for v in raw] if spread >= FLAT_SPREAD else None


# Below this spread (of 255) a picture shows next to nothing: no scene to find again.
FLAT_SPREAD = 8
# Artworks that are one picture in other colours (a theme's warm and cold forms) are one scene:
# their grey prints correlate above this.
SAME_ARTWORK = 0.9


def distinct_originals(originals):
    kept, prints = [], []
    for original in originals:
        fingerprint = grey_print(original)
        if fingerprint is None or any(
                sum(a * b for a, b in zip(fingerprint, other)) / len(other) > SAME_ARTWORK
                for other in prints):
            os.unlink(original)
            continue
        kept.append(original)
        prints.append(fingerprint)
    return kept


def make_copies(original, folder):
    scene = os.path.basename(original).split("-")[0]
    width, height = dimensions(original)
    rows = [(original, scene, "original")]
    for name, arguments in TRANSFORMS.items():
        target = os.path.join(folder, f"{scene}-{name}.jpg")
        run(["convert", original] + arguments + (["-quality", "90"] if "-quality" not in arguments
                                                  else []) + [target])
        rows.append((target, scene, name))
    caption = os.path.join(folder, f"{scene}-caption.jpg")
    point = max(12, height // 14)
    run(["convert", original, "-gravity", "south", "-fill", "white", "-undercolor", "#000000a0",
         "-pointsize", str(point), "-annotate", f"+0+{point // 2}", "  Holidays 2024, day 3  ",
         "-quality", "90", caption])
    rows.append((caption, scene, "caption"))
    # Stored turned a quarter to the left, shown upright by its orientation tag (6: turn right).
    rotated = os.path.join(folder, f"{scene}-rotated.jpg")
    run(["jpegtran", "-rotate", "270", "-copy", "none", "-outfile", rotated, original])
    run(["exiftool", "-q", "-overwrite_original", "-n", "-Orientation=6", rotated])
    rows.append((rotated, scene, "rotated"))
    for name, arguments in NEGATIVES.items():
        target = os.path.join(folder, f"{scene}-{name}.jpg")
        run(["convert", original] + arguments + ["-quality", "90", target])
        rows.append((target, f"{scene}-{name}", name))
    return rows


def main():
    folder = os.path.join(sys.argv[1], "pictures")
    os.makedirs(folder, exist_ok=True)
    rows = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 4) as pool:
        originals = [original for original in pool.map(
            lambda item: make_original(item[0], item[1], folder), enumerate(artworks()))
            if original is not None]
        for scene_rows in pool.map(lambda original: make_copies(original, folder),
                                   distinct_originals(originals)):
            rows += scene_rows
    with open(os.path.join(sys.argv[1], "labels.tsv"), "w") as labels:
        for row in rows:
            labels.write("\t".join(row) + "\n")
    scenes = len({row[1] for row in rows if row[2] == "original"})
    print(f"{len(rows)} pictures of {scenes} artworks in {folder}")


if __name__ == "__main__":
    main()
