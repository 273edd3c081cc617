#!/bin/sh
# Makes the duplicate benchmark's large tree in FOLDER unless it is there already: equal-2g, four
# equal files of 2 GiB of random bytes (8 GiB on the disk), copied so that no two share extents.
# usage: large_tree.sh FOLDER
set -eu
folder=$1
stamp="equal-2g: 4 x 2 GiB random, 1"
if [ "$(cat "$folder/stamp" 2>/dev/null)" != "$stamp" ]; then
  rm -rf "$folder"
  mkdir -p "$folder/equal-2g"
  head -c 2147483648 /dev/urandom >"$folder/equal-2g/a.jpg"
  for name in b c d; do
    cp --reflink=never "$folder/equal-2g/a.jpg" "$folder/equal-2g/$name.jpg"
  done
  echo "$stamp" >"$folder/stamp"
fi
