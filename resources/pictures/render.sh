#!/bin/sh
# Renders each picture drawn here (NAME.svg, on a 32 × 32 grid) into the PNG files the program
# carries, NAME-16.png and NAME-32.png. The build compiles the PNG files into the program as
# pixels (resources/PicturePixels.cpp); run this after changing a drawing (rsvg-convert is in
# librsvg2-bin).
set -eu
cd "$(dirname "$0")"
for drawing in *.svg; do
  for size in 16 32; do
    rsvg-convert --width "$size" --height "$size" --output "${drawing%.svg}-$size.png" "$drawing"
  done
done
