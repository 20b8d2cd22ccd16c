#!/usr/bin/env python3
"""Runs two builds of sc61860dis over the same inputs and reports every difference.

Usage: tests/compare_binaries.py OLD_TOOL NEW_TOOL

Inputs: every golden case (tests/golden/*/*: its args and in/ files, NAME.bytes given as hex
text with # comments) and the bench inputs (bench/gen.py) with the bench's command lines. For each run it
compares the console text, the exit status and every file left in the working folder, byte for
byte. Exit status 0 when the two builds agree everywhere, 1 otherwise.
"""

import os
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
GOLDEN = os.path.join(ROOT, "tests", "golden")


def golden_cases():
    for group in sorted(os.listdir(GOLDEN)):
        for name in sorted(os.listdir(os.path.join(GOLDEN, group))):
            folder = os.path.join(GOLDEN, group, name)
            args_file = os.path.join(folder, "args")
            if not os.path.isfile(args_file):
                continue
            with open(args_file, encoding="latin-1") as f:
                args = [line.rstrip("\r\n") for line in f if line.rstrip("\r\n") != ""]
            files = {}
            inputs = os.path.join(folder, "in")
            if os.path.isdir(inputs):
                for entry in sorted(os.listdir(inputs)):
                    with open(os.path.join(inputs, entry), "rb") as f:
                        data = f.read()
                    if entry.endswith(".bytes"):
                        entry = entry[: -len(".bytes")]
                        text = data.decode("ascii")
                        data = bytes.fromhex(" ".join(line.split("#")[0]
                                                      for line in text.splitlines()))
                    files[entry] = data
            yield "golden %s/%s" % (group, name), args, files


def bench_cases():
    out = tempfile.mkdtemp(prefix="compare-bench-")
    subprocess.run([sys.executable, os.path.join(ROOT, "bench", "gen.py"), out], check=True,
                   stdout=subprocess.DEVNULL)

    def read(name):
        with open(os.path.join(out, name), "rb") as f:
            return f.read()

    dense = read("dense64.bin")
    sym = {"dense64.bin": dense, "symbol.h": read("symbol.h"), "areas.h": read("areas.h")}
    with open(os.path.join(out, "startmove.args")) as f:
        startmove_args = f.read().split()
    runs = [
        ("dense64 + symbol.h", ["dense64.bin", "/adr", "0"], sym),
        ("dense64", ["dense64.bin", "/adr", "0"], {"dense64.bin": dense}),
        ("dense4k", ["dense4k.bin", "/adr", "0"], {"dense4k.bin": read("dense4k.bin")}),
        ("/ac /c /lo", ["dense64.bin", "/adr", "0", "/ac", "/c", "/lo"], sym),
        ("/nc /ntab /d", ["dense64.bin", "/adr", "0", "/nc", "/ntab", "/d"], sym),
        ("/img /ac", ["dense64.bin", "/adr", "0", "/img", "/ac"], sym),
        ("startmove", ["startmove.bin"] + startmove_args, {"startmove.bin": read("startmove.bin")}),
        ("text dump", ["fmt.txt", "/adr", "0", "/b"], {"fmt.txt": read("dense64.txt")}),
        ("bitmap", ["fmt.bmp", "/adr", "0", "/b"], {"fmt.bmp": read("dense64bmp.bmp")}),
    ]
    for option in ("/p", "/bas", "/pj", "/hex", "/db", "/bmp", "/bmpm"):
        runs.append(("bin " + option, ["conv.bin", "/adr", "0", option], {"conv.bin": dense}))
    for name, args, files in runs:
        yield "bench " + name, args, files
    shutil.rmtree(out)


def run(tool, args, files):
    """Console, exit status and every file in the folder after one run."""
    folder = tempfile.mkdtemp(prefix="compare-run-")
    try:
        for name, data in files.items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)
        done = subprocess.run([tool] + args, cwd=folder, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=120)
        written = {}
        for name in sorted(os.listdir(folder)):
            with open(os.path.join(folder, name), "rb") as f:
                written[name] = f.read()
        return done.stdout, done.stderr, done.returncode, written
    finally:
        shutil.rmtree(folder)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    old_tool, new_tool = (os.path.abspath(p) for p in sys.argv[1:])
    differences = 0
    count = 0
    for name, args, files in list(golden_cases()) + list(bench_cases()):
        count += 1
        old = run(old_tool, args, files)
        new = run(new_tool, args, files)
        for what, a, b in (("console", old[0], new[0]), ("error console", old[1], new[1]),
                           ("exit status", old[2], new[2]),
                           ("file names", sorted(old[3]), sorted(new[3]))):
            if a != b:
                differences += 1
                print("%s: %s differs" % (name, what))
        for file_name in sorted(set(old[3]) & set(new[3])):
            if old[3][file_name] != new[3][file_name]:
                differences += 1
                print("%s: %s differs" % (name, file_name))
    print("%d runs compared, %d differences" % (count, differences))
    sys.exit(1 if differences else 0)


if __name__ == "__main__":
    main()
