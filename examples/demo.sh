#!/usr/bin/env bash
# Runs the tool on the bundled example image in a scratch directory and shows what it made.
# Usage: examples/demo.sh path/to/sc61860dis
set -euo pipefail

if [[ $# -ne 1 ]]; then
  echo "usage: $0 path/to/sc61860dis" >&2
  exit 2
fi
tool="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
examples="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# demo.bin is a small SC61860 routine meant to be loaded at $4000:
#   4000 LIP $10 / LIA $41 / LIB $00 / LIDP $4017 / STD / CALL $4013 / INCA / CPIA $5B /
#   JRNZM $4009 / RTN, a subroutine at 4013 (JRP $4016 / NOPW / RTN) and the text "HELLO".
# The raw conversion would write demo.bin over itself, so the image is copied under another name.
cp "$examples/demo.bin" "$work/demo.dat"
cd "$work"

echo "\$ sc61860dis demo.dat /adr \$4000 /b"
"$tool" demo.dat /adr '$4000' /b
echo

echo "Files in the scratch directory:"
wc -c -- *
echo
echo "demo.bin written by the tool:"
od -A x -t x1 demo.bin
cmp demo.dat demo.bin && echo "demo.bin holds the same bytes as the input image."
