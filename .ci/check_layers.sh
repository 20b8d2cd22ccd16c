#!/usr/bin/env bash
# Fails when a source file includes a folder above its own. Layers, lowest first:
#   platform < image < cpu < symbols < disasm | asm | flow < app
# disasm, asm and flow sit side by side and do not include each other.
set -euo pipefail
cd "$(dirname "$0")/.."

rank() {
  case "$1" in
  platform) echo 1 ;;
  image) echo 2 ;;
  cpu) echo 3 ;;
  symbols) echo 4 ;;
  disasm | asm | flow) echo 5 ;;
  app) echo 6 ;;
  *) echo 0 ;;
  esac
}

# Includes that still run upward because the file takes the whole run state; each line goes
# when its file takes a context of its own layer. Nothing may be added here.
pending="
src/disasm/byte_lines.cpp app
src/disasm/data_area_output.cpp app
src/disasm/decoder.cpp app
src/disasm/image_area.cpp app
src/disasm/auto_labels.cpp app
src/disasm/line_writer.cpp app
src/disasm/operand_naming.cpp app
src/disasm/pass_driver.cpp app
"

status=0
while IFS= read -r file; do
  own=$(echo "$file" | cut -d/ -f2)
  own_rank=$(rank "$own")
  for folder in $(grep -o '^#include "[a-z_]*/' "$file" | sed 's/#include "//; s#/##' | sort -u); do
    [ "$folder" = "$own" ] && continue
    folder_rank=$(rank "$folder")
    if [ "$folder_rank" -gt "$own_rank" ] || { [ "$folder_rank" -eq 5 ] && [ "$own_rank" -eq 5 ]; }; then
      if ! grep -qx "$file $folder" <<<"$pending"; then
        echo "$file includes $folder/, which lies above or beside its own layer"
        status=1
      fi
    fi
  done
done < <(git ls-files 'src/*.cpp' 'src/*.h')
exit $status
