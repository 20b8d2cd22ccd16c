#!/usr/bin/env python3
"""Runs two builds of sc61860dis over the same inputs and reports every difference.

Usage: tests/compare_binaries.py OLD_TOOL NEW_TOOL

Inputs: every golden case (tests/golden/*/*: its args and in/ files with their subfolders,
NAME.bytes given as hex text with # comments; the areas named as_* through the assemblers) and the bench inputs (bench/gen.py) with the bench's command lines. For each run it
compares the console text, the exit status and every file left in the working folder, byte for
byte. Exit status 0 when the two builds agree everywhere, 1 otherwise.

Generated inputs follow: COMPARE_GENERATED (default 300) small images dense with the instructions
that name addresses, each with a symbol.h of labels (in and outside the image, on register
numbers, several on one address) and data areas of every kind, under a mix of options
(COMPARE_SEED picks them). When sc61860as lies beside both tools, the source the old tool writes
for each of them is also assembled by both assemblers.
"""

import os
import random
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
GOLDEN = os.path.join(ROOT, "tests", "golden")


def golden_cases():
    """(tool, name, args, files): the folders of areas named as_* run the assembler."""
    for group in sorted(os.listdir(GOLDEN)):
        tool = "as" if group.startswith("as_") else "dis"
        for name in sorted(os.listdir(os.path.join(GOLDEN, group))):
            folder = os.path.join(GOLDEN, group, name)
            args_file = os.path.join(folder, "args")
            if not os.path.isfile(args_file):
                continue
            with open(args_file, encoding="latin-1") as f:
                args = [line.rstrip("\r\n") for line in f if line.rstrip("\r\n") != ""]
            files = {}
            inputs = os.path.join(folder, "in")
            for parent, _, entries in sorted(os.walk(inputs)):
                for entry in sorted(entries):
                    with open(os.path.join(parent, entry), "rb") as f:
                        data = f.read()
                    if entry.endswith(".bytes"):
                        entry = entry[: -len(".bytes")]
                        text = data.decode("ascii")
                        data = bytes.fromhex(" ".join(line.split("#")[0]
                                                      for line in text.splitlines()))
                    relative = os.path.relpath(os.path.join(parent, entry), inputs)
                    files[relative.replace(os.sep, "/")] = data
            yield tool, "golden %s/%s" % (group, name), args, files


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
    for option in ("/p", "/bas", "/pj", "/hex", "/db", "/bmp", "/mono"):
        runs.append(("bin " + option, ["conv.bin", "/adr", "0", option], {"conv.bin": dense}))
    for name, args, files in runs:
        yield "bench " + name, args, files
    shutil.rmtree(out)


# Instructions that name addresses or registers or change the tracked registers, as
# (first byte, operand bytes); "a" is an address operand, "b" a byte.
PATTERNS = [(0x78, "a"), (0x79, "a"), (0x10, "a"), (0x11, "b"), (0x02, "b"), (0x03, "b"),
            (0x74, "b"), (0x75, "b"), (0x23, ""), (0x2C, "b"), (0x2D, "b"), (0x28, "b"),
            (0x39, "b"), (0x2F, "b"), (0x7C, "a"), (0x12, "b"), (0x13, "b"), (0x37, ""),
            (0x7A, "ba"), (0x69, ""), (0x00, "b"), (0x4D, "")]
OPTIONS = ["/nc", "/ac", "/ntab", "/c", "/s", "/d", "/lo", "/img", "/f", "/sym", "/xref", "/db"]


def generated_image(rng, start, size):
    image = bytearray()
    while len(image) < size:
        r = rng.random()
        if r < 0.08:
            image += bytes(rng.choice((1, 3, 4)))
            continue
        if r < 0.2:
            image.append(rng.randrange(256))
            continue
        if r < 0.3:
            image.append(0xE0 | rng.randrange(32))
            image.append(rng.randrange(256))
            continue
        if r < 0.35:
            image.append(0x80 | rng.randrange(64))
            continue
        if r < 0.4:
            # CASE1 count, address; CASE2; the entries and the default.
            count = rng.randint(0, 3)
            image += bytes([0x7A, count]) + (start + rng.randrange(size)).to_bytes(2, "big")
            image.append(0x69)
            for _ in range(count):
                image.append(rng.randrange(256))
                image += (start + rng.randrange(size)).to_bytes(2, "big")
            image += (start + rng.randrange(size)).to_bytes(2, "big")
            continue
        opcode, operands = rng.choice(PATTERNS)
        image.append(opcode)
        for kind in operands:
            if kind == "b":
                image.append(rng.randrange(256) if rng.random() < 0.5 else rng.randrange(8))
            else:
                near = start + rng.randrange(size + 8) - 4
                far = rng.randrange(0x10000)
                image += ((near if rng.random() < 0.7 else far) & 0xFFFF).to_bytes(2, "big")
    return bytes(image[:size])


def generated_symbols(rng, start, size):
    lines = []
    names = ["L%d" % i for i in range(rng.randint(0, 25))] + ["START", "DAT%04X" % start]
    for name in names:
        r = rng.random()
        if r < 0.6:
            value = start + rng.randrange(size + 2)
        elif r < 0.8:
            value = rng.randrange(0x40)
        else:
            value = rng.randrange(0x10000)
        comment = " ; note %d" % rng.randrange(100) if rng.random() < 0.6 else ""
        lines.append("%s EQU $%X%s" % (name, value, comment))
    for i in range(rng.randint(0, 6)):
        kind = rng.choice(("SA", "SAW", "SAS", "SAB"))
        first = start + rng.randrange(size) - (2 if rng.random() < 0.1 else 0)
        last = first + rng.randint(0, 20)
        label = "AREA%d " % i if rng.random() < 0.6 else ""
        element = ",%d" % rng.randint(1, 6) if rng.random() < 0.4 else ""
        lines.append("%s%s $%X,$%X%s" % (label, kind, first & 0xFFFF, last & 0xFFFF, element))
    return ("\n".join(lines) + "\n").encode("latin-1")


def generated_cases():
    count = int(os.environ.get("COMPARE_GENERATED", "300"))
    rng = random.Random(os.environ.get("COMPARE_SEED", "61860"))
    for n in range(count):
        start = rng.choice((0, 0x1000, 0x4000, 0x8000, 0xFF00))
        size = rng.randint(1, 600 if start != 0xFF00 else 0x100)
        execute = start + rng.randrange(size) if rng.random() < 0.7 else 0
        files = {"gen.bin": generated_image(rng, start, size)}
        if rng.random() < 0.85:
            files["symbol.h"] = generated_symbols(rng, start, size)
        options = rng.sample(OPTIONS, rng.randint(0, 4))
        if "/db" in options and rng.random() < 0.7:
            options.remove("/db")
        args = ["gen.bin", "/adr", "0x%X" % start] + (["0x%X" % execute] if execute else []) + options
        yield "generated %d (%s)" % (n, " ".join(args[1:])), args[:8], files


def assembler_cases(old_tool, new_tool):
    """The .s files the old tool writes for generated inputs, for the assemblers."""
    count = int(os.environ.get("COMPARE_GENERATED", "300"))
    rng = random.Random(os.environ.get("COMPARE_SEED", "61860") + "as")
    for n, (name, args, files) in enumerate(generated_cases()):
        if n >= count // 2:
            break
        source_args = [a for a in args if a not in ("/nc", "/ac", "/db", "/img", "/sym")]
        source_args.append(rng.choice(("/nc", "/ac")))
        written = run(old_tool, source_args[:8], files)[3]
        for file_name, data in written.items():
            if file_name.endswith(".s"):
                yield "assembled " + name, [file_name], {file_name: data}


def run(tool, args, files):
    """Console, exit status and every file below the folder after one run."""
    folder = tempfile.mkdtemp(prefix="compare-run-")
    try:
        for name, data in files.items():
            path = os.path.join(folder, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(data)
        done = subprocess.run([tool] + args, cwd=folder, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=120)
        written = {}
        for parent, _, entries in os.walk(folder):
            for entry in entries:
                path = os.path.join(parent, entry)
                with open(path, "rb") as f:
                    written[os.path.relpath(path, folder).replace(os.sep, "/")] = f.read()
        return done.stdout, done.stderr, done.returncode, written
    finally:
        shutil.rmtree(folder)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    old_tool, new_tool = (os.path.abspath(p) for p in sys.argv[1:])
    differences = 0
    count = 0
    old_as, new_as = (os.path.join(os.path.dirname(t), "sc61860as") for t in (old_tool, new_tool))
    have_as = os.path.exists(old_as) and os.path.exists(new_as)
    tools = {"dis": (old_tool, new_tool), "as": (old_as, new_as)}
    cases = [tools[tool] + tuple(case) for tool, *case in golden_cases() if tool == "dis" or have_as]
    cases += [(old_tool, new_tool) + case
              for case in list(bench_cases()) + list(generated_cases())]
    if have_as:
        cases += [(old_as, new_as) + case for case in assembler_cases(old_tool, new_tool)]
    for old_tool_of, new_tool_of, name, args, files in cases:
        count += 1
        old = run(old_tool_of, args, files)
        new = run(new_tool_of, args, files)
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
