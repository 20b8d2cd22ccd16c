#!/usr/bin/env python3
"""Writes the large seeds of the symbols and whole_run harnesses: thousands of labels and of
data areas (side by side in the image, and overlapping above $FFFF), so the fuzzers start from
inputs of the size where table growth and hashing matter. Deterministic; run from the top.
Usage: fuzz/make_large_seeds.py"""
import os
import random

HERE = os.path.dirname(os.path.abspath(__file__))

# The image of both harnesses' small programs (see fuzz_symbols.cpp).
IMAGE = bytes([0x12, 0x10, 0x02, 0x41, 0x03, 0x00, 0x10, 0x40, 0x17, 0x52, 0x78, 0x40, 0x13,
               0x42, 0x67, 0x5B, 0x29, 0x08, 0x37, 0x2C, 0x02, 0x4D, 0x37, 0x48, 0x45, 0x4C,
               0x4C, 0x4F, 0x00])


def symbol_file(rng, labels=2500, areas=1500, overlapping=1500):
    lines = ["; %d labels, %d areas side by side, %d overlapping above $FFFF"
             % (labels, areas, overlapping)]
    for i in range(labels):
        value = 0x4000 + rng.randrange(len(IMAGE)) if i % 4 == 0 else rng.randrange(0x10000)
        shape = i % 3
        if shape == 0:
            lines.append("L%04d EQU $%X" % (i, value))
        elif shape == 1:
            lines.append("lab_%d: equ %d ; note" % (i, value))
        else:
            lines.append("N%d EQU L%04d+%d" % (i, i - i % 3, i % 7))
    kinds = ["SA", "SAW", "SAS", "SAB"]
    for i in range(areas):
        start = 0x5000 + 8 * i
        lines.append("A%d %s $%X,$%X" % (i, kinds[i % 4], start, start + 7))
    # A number holds at most 16 bits: addresses above $FFFF are written as products and sums.
    top = 0x10000 + 4 * overlapping
    end = top + 0xFFF
    for i in range(overlapping):
        start = top - 4 * i
        lines.append("SA $%X*16+%d,$%X*16+%d" % (start // 16, start % 16, end // 16, end % 16))
    return "\n".join(lines) + "\n"


def main():
    rng = random.Random(13)
    symbols = symbol_file(rng)
    with open(os.path.join(HERE, "corpus/symbols/thousands.h"), "w", newline="") as f:
        f.write(symbols)
    # Four control bytes (listing; load $4000; execute $4000), the image, then symbol.h.
    for name, flags in (("thousands-listing", 0x00), ("thousands-addressed-img", 0x82)):
        with open(os.path.join(HERE, "corpus/whole_run", name), "wb") as f:
            f.write(bytes([flags, 0x40, 0x00, 0x01]) + IMAGE + b"\n##\n" + symbols.encode())


if __name__ == "__main__":
    main()
