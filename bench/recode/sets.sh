#!/bin/bash
# Builds the two picture sets of the re-encode benchmark in FOLDER (kept between runs; remove it
# to build them again):
#
#   FOLDER/camera  COUNT camera-like photos, 4000 x 3000: the large real pictures of the installed
#                  Debian packages, each cut to 4000 x 3000 at another place (and mirrored for every
#                  second round through them), encoded by cjpeg -quality 92 with its standard
#                  tables, then given EXIF data with a 160 x 120 thumbnail by exiftool
#   FOLDER/debian  every JPEG file the installed Debian packages hold, each once, as it is
#
# usage: sets.sh FOLDER [COUNT]
set -euo pipefail
folder=$1
count=${2:-45}

package_jpegs() {
  cat /var/lib/dpkg/info/*.list | grep -iE '\.jpe?g$' | sort -u | while read -r f; do
    [ -f "$f" ] && realpath "$f"
  done | sort -u
}

if [ ! -d "$folder/debian" ]; then
  mkdir -p "$folder/debian.part"
  declare -A seen=()
  while read -r f; do
    sum=$(md5sum <"$f" | cut -c1-32)
    [ -n "${seen[$sum]:-}" ] && continue
    seen[$sum]=1
    cp "$f" "$folder/debian.part/${sum:0:8}-$(basename "$f")"
  done < <(package_jpegs)
  mv "$folder/debian.part" "$folder/debian"
fi

if [ ! -d "$folder/camera" ] || [ "$(ls "$folder/camera" | wc -l)" -ne "$count" ]; then
  rm -rf "$folder/camera" "$folder/camera.part"
  mkdir -p "$folder/camera.part"
  mapfile -t sources < <(package_jpegs | while read -r f; do
    identify -format '%w %h %i\n' "$f[0]" 2>/dev/null || true
  done | awk '$1 >= 4000 && $2 >= 2250 { print $3 }')
  if [ ${#sources[@]} -eq 0 ]; then
    echo "no Debian package holds a JPEG of 4000 pixels or more across" >&2
    exit 1
  fi
  gravities=(center northwest southeast northeast southwest)
  thumb=$folder/thumb.jpg
  for ((i = 0; i < count; i++)); do
    source=${sources[i % ${#sources[@]}]}
    round=$((i / ${#sources[@]}))
    mirror=()
    [ $((round % 2)) -eq 1 ] && mirror=(-flop)
    photo=$folder/camera.part/photo$(printf '%03d' "$i").jpg
    convert "$source[0]" -colorspace sRGB -resize 4400x3300^ "${mirror[@]}" \
      -gravity "${gravities[round % ${#gravities[@]}]}" -extent 4000x3000 ppm:- |
      cjpeg -quality 92 >"$photo"
    convert "$photo" -resize 160x120 -quality 80 "$thumb"
    exiftool -q -overwrite_original -Make=Morvalen -Model="Bench Camera" \
      "-DateTimeOriginal=2024:05:01 12:00:$(printf '%02d' $((i % 60)))" -ExposureTime=1/250 \
      -FNumber=5.6 -ISO=200 "-ThumbnailImage<=$thumb" "$photo"
  done
  rm -f "$thumb"
  mv "$folder/camera.part" "$folder/camera"
fi
