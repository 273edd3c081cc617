#!/bin/sh
# The start of Morvalen's window against a minimal Qt main window: time from starting each
# program to the first map of its window, on a private Xvfb display of its own (no window
# manager), in one interleaved series; and both again while the icon theme's cache is out of date,
# as it is after some package installs until the cache is rebuilt. A third program, the minimal
# window with one menu and one label, shows what any window with text costs above it. That case uses a copy of the
# system's icon themes whose folders are newer than their caches, so the system's own stay as
# they are. Morvalen starts in a program folder of its own that asks for no language dialog, at a
# folder of 50 pictures and 10 subfolders.
# MORVALEN_BENCH_BUILD chooses the build folder, RUNS the number of rounds (medians reported),
# MORVALEN_BENCH_TMP the work folder's place, MORVALEN_BENCH_DISPLAYS the X display numbers to try
# (by default 91 to 139).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
build=${MORVALEN_BENCH_BUILD:-$repo/build/bench}
runs=${RUNS:-21}

cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DMORVALEN_BENCH=ON -DMORVALEN_TESTS=OFF \
  >/dev/null
cmake --build "$build" --target morvalen minimal_window minimal_text_window startup_bench -j4 \
  >/dev/null

work=$(mktemp -d "${MORVALEN_BENCH_TMP:-/tmp}/morvalen-bench-startup-XXXXXX")
server=""
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

mkdir "$work/program" "$work/pictures"
cp "$build/bin/morvalen" "$build/bin/Morvalen.hlp" "$work/program/"
printf '[Optionen]\nSprachwahl=0\nStartverzeichnis=%s\n' "$work/pictures" \
  >"$work/program/Morvalen.ini"
for i in $(seq 1 10); do mkdir "$work/pictures/folder$i"; done
for i in $(seq 1 50); do printf 'picture %d' "$i" >"$work/pictures/img_$i.jpg"; done

mkdir -p "$work/stale/icons"
for theme in /usr/share/icons/*/; do
  cp -a "$theme" "$work/stale/icons/"
  # Qt trusts a theme's cache only while no folder of the theme is newer than it.
  find "$work/stale/icons/$(basename "$theme")" -type d -exec touch {} +
done
for entry in /usr/share/*; do
  [ "$(basename "$entry")" = icons ] || ln -s "$entry" "$work/stale/"
done

mkdir -m 700 "$work/runtime"
# A display of its own, numbered high so as not to meet one that is in use; Xvfb writes the
# number when it is ready, and nothing when the number is taken.
mkfifo "$work/display"
display=""
for number in ${MORVALEN_BENCH_DISPLAYS:-$(seq 91 139)}; do
  Xvfb ":$number" -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" \
    2>/dev/null &
  server=$!
  read -r display <"$work/display" || display=""
  [ -n "$display" ] && break
  wait "$server" 2>/dev/null || true
  server=""
done
[ -n "$display" ] || { echo "no Xvfb display could be started" >&2; exit 1; }
echo "Xvfb on :$display, $runs rounds; every figure in ms"
DISPLAY=:$display XDG_RUNTIME_DIR=$work/runtime HOME=$work DBUS_SESSION_BUS_ADDRESS=disabled: \
  "$build/bench/startup_bench" "$runs" "$build/bench/minimal_window" \
  "$build/bench/minimal_text_window" "$work/program/morvalen" "$work/stale"
