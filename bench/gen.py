#!/usr/bin/env python3
"""Deterministic benchmark inputs for sc61860dis.

Writes into the output folder:
  dense64.bin    64 KiB SC61860 image for address 0, dense with JP/CALL/JRP/JRM/CAL/LIDP whose
                 targets are as distinct as the instruction forms allow
  dense4k.bin    4 KiB image of the same density
  symbol.h       10,000 EQU labels with comments, IF/ELSE/ENDIF sections and an INCLUDE of
  areas.h        2,000 data areas (SA, SAW, SAS, SAB) with end address and element size; the
                 bytes of dense64.bin inside the areas hold data of the matching kind
  startmove.bin  64 KiB image for "/s": each block jumps to the block below it, so the start of
                 decoding moves down one block per analysis pass (startmove.args: its options)
  dense64.txt    dense64.bin as a text hex dump
  dense64bmp.bmp a 2048 x 256 1-bit bitmap that reads back as a 64 KiB image
  dense6502.bin  64 KiB 6502 image of the same kind, for da65
  densez80.bin   64 KiB Z80 image of the same kind, for z80dasm
  overlap/symbol.h  160,000 data areas above $FFFF, each declared below the one before and
                 reaching over all of them: the shape that once made area insertion quadratic
  collide/symbol.h  50,000 labels whose names all fall in the first 4096 slots of the label
                 index under its former unseeded hash: the shape that once made it quadratic
                 (run either with any image in its folder, e.g. "/adr 0")

Usage: gen.py OUTDIR [--seed N]
"""

import argparse
import os
import random
import struct

IMAGE = 0x10000


class Targets:
    """Hands out target addresses, each at most once while unused ones remain."""

    def __init__(self, rng, low, high):
        self.rng = rng
        self.low = low
        self.high = high
        self.pool = list(range(low, high))
        rng.shuffle(self.pool)
        self.used = set()

    def fresh(self):
        while self.pool:
            t = self.pool.pop()
            if t not in self.used:
                self.used.add(t)
                return t
        return self.rng.randrange(self.low, self.high)

    def near(self, origin, lo, hi):
        """An unused target origin+d with lo <= d <= hi if a few tries find one."""
        t = origin + self.rng.randint(lo, hi)
        for _ in range(6):
            if t not in self.used:
                break
            t = origin + self.rng.randint(lo, hi)
        self.used.add(t)
        return t


def dense_sc61860(rng, size):
    """Instructions of the jump/call/pointer kinds, one after the other from address 0."""
    out = bytearray()
    far = Targets(rng, 0, size)
    short = Targets(rng, 0, min(size, 0x2000))
    while len(out) < size:
        pos = len(out)
        room = size - pos
        r = rng.random()
        if room >= 3 and r < 0.20:
            t = far.fresh()
            out += bytes([0x79, t >> 8, t & 0xFF])  # JP
        elif room >= 3 and r < 0.40:
            t = far.fresh()
            out += bytes([0x78, t >> 8, t & 0xFF])  # CALL
        elif room >= 3 and r < 0.58:
            t = far.fresh()
            out += bytes([0x10, t >> 8, t & 0xFF])  # LIDP
        elif room >= 2 and r < 0.68:
            t = far.near(pos + 1, 1, 255)
            out += bytes([0x2C, t - pos - 1])  # JRP
        elif room >= 2 and r < 0.78 and pos > 1:
            t = far.near(pos + 1, -min(255, pos + 1), -1)
            out += bytes([0x2D, pos + 1 - t])  # JRM
        elif room >= 2 and r < 0.93:
            t = short.fresh()
            out += bytes([0xE0 | (t >> 8), t & 0xFF])  # CAL
        elif room >= 6:
            d = far.fresh()
            t = short.fresh()
            # LIA/LIB before a CAL: the pair names a data address passed to the routine.
            out += bytes([0x02, d & 0xFF, 0x03, d >> 8, 0xE0 | (t >> 8), t & 0xFF])
        else:
            out.append(0x4D)  # NOPW
    return out


def hexnum(rng, value):
    """The value in one of the number forms of the symbol file."""
    r = rng.random()
    if r < 0.6:
        return "$%04X" % value
    if r < 0.8:
        return "%d" % value
    if r < 0.95 and not ("%X" % value).startswith("B"):
        return "&%X" % value  # "&B" would start a binary number
    return "&B" + bin(value)[2:]


WORDS = ("buffer pointer counter flag entry table loop index cursor value timer port key "
         "display line column status mode return carry digit string").split()


def comment(rng):
    n = rng.randint(2, 8)
    return " ".join(rng.choice(WORDS) for _ in range(n))[:60]


def make_areas(rng, image, count):
    """count non-overlapping areas, one in each slot of the image, declared in shuffled order."""
    slot = IMAGE // count
    areas = []
    for i in range(count):
        kind = ("SA", "SAW", "SAS", "SAB")[i % 4]
        length = rng.randint(2, 12)
        if kind == "SAW":
            length += length % 2
        start = i * slot + rng.randint(0, slot - length)
        areas.append((kind, start, length))
    rng.shuffle(areas)
    lines = []
    starts = set()
    for n, (kind, start, length) in enumerate(areas):
        starts.add(start)
        end = start + length - 1
        if kind == "SAS":
            for k in range(length):
                image[start + k] = 0x00 if rng.random() < 0.1 else rng.randint(0x41, 0x5A)
        elif kind == "SAW":
            for k in range(0, length, 2):
                w = rng.randrange(IMAGE)
                image[start + k] = w >> 8
                image[start + k + 1] = w & 0xFF
        else:
            for k in range(length):
                image[start + k] = rng.randrange(256)
        operands = "%s,%s" % (hexnum(rng, start), hexnum(rng, end))
        r = rng.random()
        if r < 0.5:
            operands += ",%d" % rng.randint(1, length)
        elif r < 0.6 and kind != "SAW":
            operands = hexnum(rng, start)  # one byte without an end address
        name = "AREA%04d" % n
        r = rng.random()
        if r < 0.45:
            lines.append("%s %s %s ; %s" % (name, kind, operands, comment(rng)))
        elif r < 0.9:
            lines.append("%s: %s %s" % (name, kind.lower() if n % 7 == 0 else kind, operands))
        else:
            lines.append("\t%s %s" % (kind, operands))
    return lines, starts


def make_symbols(rng, image, label_count=10000, area_count=2000):
    area_lines, area_starts = make_areas(rng, image, area_count)
    values = [v for v in range(IMAGE) if v not in area_starts]
    rng.shuffle(values)
    values = values[:label_count]
    lines = ["; symbol file for the benchmark: %d labels, %d areas" % (label_count, area_count),
             "INCLUDE(areas.h)", ""]
    defined = []  # (name, value)
    for i in range(label_count):
        value = values[i]
        name = "L%c%04d_%s" % ("ABCDEFGH"[i % 8], i, rng.choice(WORDS))
        r = rng.random()
        if r < 0.15 and defined:
            base_name, base_value = rng.choice(defined[-50:])
            delta = value - base_value
            expr = "%s%+d" % (base_name, delta) if delta else base_name
        elif r < 0.2:
            expr = "$%02X*256+$%02X" % (value >> 8, value & 0xFF)
        else:
            expr = hexnum(rng, value)
        form = rng.random()
        note = comment(rng)
        if form < 0.6:
            line = "%s EQU %s ; %s" % (name, expr, note)
        elif form < 0.85:
            line = "%s:\tEQU\t%s\t# %s" % (name, expr, note)
        else:
            line = "  %s: equ %s ;%s" % (name, expr, note)
        if i % 100 == 50 and defined:
            # A conditional section: the label is defined in the branch taken, the other branch
            # is read and skipped.
            if i % 200 == 50:
                lines += ["IF %s+1" % defined[-1][0], line, "ELSE", "X%d EQU 1" % i, "ENDIF"]
            else:
                lines += ["IF %s>$FFFF" % defined[-1][0], "X%d EQU 1" % i, "else", line,
                          "endif"]
        else:
            lines.append(line)
        defined.append((name, value))
    return "\n".join(lines) + "\n", "\n".join(area_lines) + "\n"


def startmove_image(rng, blocks=90):
    """Block k sits at 0x10000 - (k+1)*stride and starts with a jump to block k+1; everything
    else in a block refers only upwards, so each analysis pass finds exactly one lower target."""
    stride = IMAGE // (blocks + 1) & ~0xF
    image = bytearray(rng.randrange(256) for _ in range(IMAGE))
    tops = [IMAGE - (k + 1) * stride for k in range(blocks)]
    for k, base in enumerate(tops):
        limit = IMAGE if k == 0 else tops[k - 1]
        pos = base
        if k + 1 < blocks:
            t = tops[k + 1]
            image[pos:pos + 3] = bytes([0x79, t >> 8, t & 0xFF])
            pos += 3
        while pos < limit:
            room = limit - pos
            r = rng.random()
            if room >= 3 and r < 0.3:
                t = rng.randrange(base, IMAGE)
                image[pos:pos + 3] = bytes([0x79 if r < 0.15 else 0x78, t >> 8, t & 0xFF])
                pos += 3
            elif room >= 3 and r < 0.5:
                t = rng.randrange(IMAGE)
                image[pos:pos + 3] = bytes([0x10, t >> 8, t & 0xFF])
                pos += 3
            elif room >= 2 and r < 0.7:
                image[pos:pos + 2] = bytes([0x2C, rng.randint(1, 255)])
                pos += 2
            elif room >= 2 and r < 0.8 and pos - base >= 2:
                image[pos:pos + 2] = bytes([0x2D, rng.randint(1, min(255, pos + 1 - base))])
                pos += 2
            else:
                image[pos] = rng.choice((0x4D, 0x37, 0x42, 0x59))  # NOPW RTN INCA LDM
                pos += 1
    return image, tops[0]


def dense_6502(rng, size):
    out = bytearray()
    far = Targets(rng, 0, size)
    while len(out) < size:
        pos = len(out)
        room = size - pos
        r = rng.random()
        if room >= 3 and r < 0.20:
            t = far.fresh()
            out += bytes([0x4C, t & 0xFF, t >> 8])  # JMP abs
        elif room >= 3 and r < 0.55:
            t = far.fresh()
            out += bytes([0x20, t & 0xFF, t >> 8])  # JSR
        elif room >= 3 and r < 0.73:
            t = far.fresh()
            out += bytes([0xAD, t & 0xFF, t >> 8])  # LDA abs
        elif room >= 2 and r < 0.83:
            t = far.near(pos + 2, 0, 127)
            out += bytes([0xD0, t - pos - 2])  # BNE forward
        elif room >= 2 and r < 0.93 and pos > 2:
            t = far.near(pos + 2, -min(128, pos + 2), -1)
            out += bytes([0xF0, (t - pos - 2) & 0xFF])  # BEQ backward
        elif room >= 5:
            d = far.fresh()
            out += bytes([0xA9, d & 0xFF, 0xA2, d >> 8, 0x60])  # LDA #, LDX #, RTS
        else:
            out.append(0xEA)  # NOP
    return out


def dense_z80(rng, size):
    out = bytearray()
    far = Targets(rng, 0, size)
    while len(out) < size:
        pos = len(out)
        room = size - pos
        r = rng.random()
        if room >= 3 and r < 0.20:
            t = far.fresh()
            out += bytes([0xC3, t & 0xFF, t >> 8])  # JP nn
        elif room >= 3 and r < 0.55:
            t = far.fresh()
            out += bytes([0xCD, t & 0xFF, t >> 8])  # CALL nn
        elif room >= 3 and r < 0.73:
            t = far.fresh()
            out += bytes([0x21, t & 0xFF, t >> 8])  # LD HL,nn
        elif room >= 2 and r < 0.83:
            t = far.near(pos + 2, 0, 127)
            out += bytes([0x18, t - pos - 2])  # JR forward
        elif room >= 2 and r < 0.93 and pos > 2:
            t = far.near(pos + 2, -min(128, pos + 2), -1)
            out += bytes([0x10, (t - pos - 2) & 0xFF])  # DJNZ backward
        elif room >= 5:
            d = far.fresh()
            out += bytes([0x3E, d & 0xFF, 0x06, d >> 8, 0xC9])  # LD A,n; LD B,n; RET
        else:
            out.append(0x00)  # NOP
    return out


def text_dump(image):
    lines = []
    for i in range(0, len(image), 32):
        chunk = image[i:i + 32]
        lines.append(" ".join("%02X" % b for b in chunk[:16]) + "  " +
                     " ".join("%02x" % b for b in chunk[16:]))
    return "\r\n".join(lines) + "\r\n"


def bitmap_64k(image, width=2048):
    """A 1-bit picture whose reading gives back the image: byte (y/8)*width+x holds the column
    of 8 pixels x, y..y+7, bit 0 at the top; palette entry 0 black (dark)."""
    height = len(image) * 8 // width
    stride = width // 8
    pixels = bytearray(b"\xFF" * (stride * height))
    for index, byte in enumerate(image):
        if byte == 0:
            continue
        band, x = divmod(index, width)
        for bit in range(8):
            if byte >> bit & 1:
                y = band * 8 + bit
                row = height - 1 - y
                pixels[row * stride + x // 8] &= ~(0x80 >> (x % 8)) & 0xFF
    header = b"BM" + struct.pack("<IHHI", 62 + len(pixels), 0, 0, 62)
    header += struct.pack("<IiiHHIIiiII", 40, width, height, 1, 1, 0, len(pixels), 3780, 3780,
                          0, 0)
    header += bytes([0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0])
    return header + pixels


def overlap_symbols(count=160000):
    """count areas above $FFFF; area i starts 4 bytes below area i-1 and ends where all end.
    A number holds at most 16 bits, so each address is written as a product and a sum."""
    top = 0x10000 + 4 * count
    lines = []
    for i in range(count):
        start = top - 4 * i
        lines.append("SA $%X*16+%d,$%X*16+%d" % (start // 16, start % 16, (top + 0xFFF) // 16,
                                                  (top + 0xFFF) % 16))
    return "\n".join(lines) + "\n"


MASK64 = (1 << 64) - 1


def unseeded_name_hash(name):
    """The label index's former hash, before it took a seed per run."""
    h = 0x9E3779B97F4A7C15 ^ len(name)
    data = name.encode("ascii")
    for i in range(0, len(data), 8):
        word = int.from_bytes(data[i:i + 8], "little")
        h = ((h ^ word) * 0xFF51AFD7ED558CCD) & MASK64
        h ^= h >> 29
    h = (h * 0xC4CEB9FE1A85EC53) & MASK64
    return (h ^ (h >> 32)) & 0xFFFFFFFF


def colliding_symbols(count=50000):
    """count labels whose names land in the first 4096 slots of an index of up to 2^17 slots."""
    lines = []
    attempt = 0
    while len(lines) < count:
        name = "C%d" % attempt
        attempt += 1
        if unseeded_name_hash(name) & 0x1FFFF < 4096:
            lines.append("%s EQU %d" % (name, len(lines)))
    return "\n".join(lines) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("outdir")
    parser.add_argument("--seed", type=int, default=61860)
    args = parser.parse_args()
    os.makedirs(args.outdir, exist_ok=True)
    rng = random.Random(args.seed)

    def write(name, data):
        if isinstance(data, str):
            data = data.encode("ascii")
        with open(os.path.join(args.outdir, name), "wb") as f:
            f.write(data)

    dense = dense_sc61860(rng, IMAGE)
    symbols, areas = make_symbols(rng, dense)
    write("dense64.bin", bytes(dense))
    write("symbol.h", symbols)
    write("areas.h", areas)
    write("dense4k.bin", bytes(dense_sc61860(random.Random(args.seed + 1), 0x1000)))
    moving, execute = startmove_image(random.Random(args.seed + 2))
    write("startmove.bin", bytes(moving))
    write("startmove.args", "/adr 0 $%04X /s\n" % execute)
    write("dense64.txt", text_dump(dense))
    write("dense64bmp.bmp", bitmap_64k(dense))
    write("dense6502.bin", bytes(dense_6502(random.Random(args.seed + 3), IMAGE)))
    write("densez80.bin", bytes(dense_z80(random.Random(args.seed + 4), IMAGE)))
    os.makedirs(os.path.join(args.outdir, "overlap"), exist_ok=True)
    os.makedirs(os.path.join(args.outdir, "collide"), exist_ok=True)
    write("overlap/symbol.h", overlap_symbols())
    write("overlap/dense4k.bin", bytes(dense_sc61860(random.Random(args.seed + 1), 0x1000)))
    write("collide/symbol.h", colliding_symbols())
    write("collide/dense4k.bin", bytes(dense_sc61860(random.Random(args.seed + 1), 0x1000)))


if __name__ == "__main__":
    main()
