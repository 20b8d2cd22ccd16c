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

# demo.bin is a 67-byte program loaded and started at $4000; symbol.h names its routines and
# declares the greeting (text) and the logo (bit pattern) as data areas. See examples/README.md.
cp "$examples/demo.bin" "$examples/symbol.h" "$work/"
cd "$work"

# A finished disassembly exits with status 1, so the status is checked here instead of letting
# "set -e" stop the script.
run() {
  echo "\$ sc61860dis $*"
  local status=0
  "$tool" "$@" || status=$?
  echo "(exit status $status)"
  if [[ $status -ne 1 ]]; then
    echo "demo: the disassembly did not finish as expected" >&2
    exit 1
  fi
  echo
}

# Text files are written with CR LF line ends; they are shown without the CRs.
show() {
  echo "===== $1 ====="
  tr -d '\r' < "$1"
  echo
}

run demo.bin /adr '$4000' '$4000'
run demo.bin /adr '$4000' '$4000' /nc /img

show demo.lst
show demo.s

echo "===== LOGO.bmp ====="
od -A d -t x1 LOGO.bmp
