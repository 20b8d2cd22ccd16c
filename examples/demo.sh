#!/usr/bin/env bash
# Disassembles the bundled demo program in a scratch directory and shows what the tool made.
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

# demo.bin is a 67-byte program loaded and started at 0x4000; symbol.h names its routines and
# declares the greeting (text) and the logo (bit pattern) as data areas. See examples/README.md.
cp "$examples/demo.bin" "$examples/symbol.h" "$work/"
cd "$work"

# A finished disassembly exits with status 0; any other status stops the script ("set -e").
# The arguments below need no quoting in a shell: addresses are written as 0x4000.
run() {
  echo "\$ sc61860dis $*"
  "$tool" "$@"
  echo "(exit status $?)"
  echo
}

# Text files are written with CR LF line ends; they are shown without the CRs.
show() {
  echo "===== $1 ====="
  tr -d '\r' < "$1"
  echo
}

run demo.bin /adr 0x4000 0x4000
run demo.bin /adr 0x4000 0x4000 /nc /img

show demo.lst
show demo.s

echo "===== LOGO.bmp ====="
od -A d -t x1 LOGO.bmp
