#!/bin/sh
# Makes the duplicate benchmark's trees in FOLDER (photos, nearcopies, small-10000, small-100000)
# unless they are there already from the same generator; bench/duplicates and bench/cli share them.
# usage: trees.sh FOLDER
set -eu
here=$(cd "$(dirname "$0")" && pwd)
trees=$1
stamp=$(md5sum "$here/make_tree.py" | cut -d' ' -f1)
if [ "$(cat "$trees/stamp" 2>/dev/null)" != "$stamp" ]; then
  rm -rf "$trees"
  mkdir -p "$trees"
  python3 "$here/make_tree.py" photos "$trees/photos" >/dev/null
  python3 "$here/make_tree.py" nearcopies "$trees/nearcopies" >/dev/null
  python3 "$here/make_tree.py" small "$trees/small-10000" 10000 >/dev/null
  python3 "$here/make_tree.py" small "$trees/small-100000" 100000 >/dev/null
  echo "$stamp" >"$trees/stamp"
fi
