#!/bin/sh
# Makes the duplicate benchmark's tree of a million small files in FOLDER (small-1000000, about
# 8 GiB on the disk, made as the trees of 10,000 and 100,000 are) unless it is there already
# from the same generator.
# usage: million_tree.sh FOLDER
set -eu
here=$(cd "$(dirname "$0")" && pwd)
folder=$1
stamp=$(md5sum "$here/make_tree.py" | cut -d' ' -f1)
if [ "$(cat "$folder/stamp" 2>/dev/null)" != "$stamp" ]; then
  rm -rf "$folder"
  mkdir -p "$folder"
  python3 "$here/make_tree.py" small "$folder/small-1000000" 1000000 >/dev/null
  echo "$stamp" >"$folder/stamp"
fi
