#!/usr/bin/env python3
"""Draws the built-in tour-operator logos under web/img/ops/: the operator's initials in white
on a rounded square of its colour. Our own simple images, written with the standard library
only (zlib + struct); run it again after changing the table below.

    python3 scripts/make_op_logos.py
"""
import os
import struct
import zlib

SIZE = 128
RADIUS = 24

# Logo name, initials, background colour: the same ids and colours as the built-in operator list.
LOGOS = [
    ("malva", "M", "#6A2C91"),
    ("kompas", "K", "#00A9E0"),
    ("funsun", "FS", "#E30613"),
    ("asialuxe", "AL", "#0273FF"),
    ("selfie", "S", "#E2574C"),
    ("centrum", "CH", "#2D4BFF"),
    ("easybooking", "EB", "#13B5D6"),
    ("flykhiva", "FK", "#E8452C"),
    ("crystalbay", "CB", "#2E3A8C"),
    ("prestige", "P", "#F28C00"),
    ("kazunion", "KU", "#E8562A"),
    ("aqua", "A", "#19B5B5"),
]

# A 5x7 pixel font for the letters the initials use.
FONT = {
    "A": ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    "B": ["11110", "10001", "10001", "11110", "10001", "10001", "11110"],
    "C": ["01111", "10000", "10000", "10000", "10000", "10000", "01111"],
    "E": ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    "F": ["11111", "10000", "10000", "11110", "10000", "10000", "10000"],
    "H": ["10001", "10001", "10001", "11111", "10001", "10001", "10001"],
    "K": ["10001", "10010", "10100", "11000", "10100", "10010", "10001"],
    "L": ["10000", "10000", "10000", "10000", "10000", "10000", "11111"],
    "M": ["10001", "11011", "10101", "10101", "10001", "10001", "10001"],
    "P": ["11110", "10001", "10001", "11110", "10000", "10000", "10000"],
    "S": ["01111", "10000", "10000", "01110", "00001", "00001", "11110"],
    "U": ["10001", "10001", "10001", "10001", "10001", "10001", "01110"],
}


def rgb(colour):
    return tuple(int(colour[i : i + 2], 16) for i in (1, 3, 5))


def inside_rounded_square(x, y):
    # Distance from the nearest corner centre decides only inside the corner boxes.
    cx = min(max(x, RADIUS), SIZE - 1 - RADIUS)
    cy = min(max(y, RADIUS), SIZE - 1 - RADIUS)
    return (x - cx) ** 2 + (y - cy) ** 2 <= RADIUS * RADIUS


def letter_mask(initials):
    """Set of (x, y) pixels covered by the initials, centred, scaled to fit."""
    cell = 10 if len(initials) == 1 else 7
    gap = cell
    width = len(initials) * 5 * cell + (len(initials) - 1) * gap
    left = (SIZE - width) // 2
    top = (SIZE - 7 * cell) // 2
    pixels = set()
    for n, ch in enumerate(initials):
        x0 = left + n * (5 * cell + gap)
        for row, bits in enumerate(FONT[ch]):
            for col, bit in enumerate(bits):
                if bit != "1":
                    continue
                for dy in range(cell):
                    for dx in range(cell):
                        pixels.add((x0 + col * cell + dx, top + row * cell + dy))
    return pixels


def png(width, height, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    raw = b"".join(b"\x00" + bytes(row) for row in rows)  # filter type 0 on every row
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (
        b"\x89PNG\r\n\x1a\n"
        + chunk(b"IHDR", header)
        + chunk(b"IDAT", zlib.compress(raw, 9))
        + chunk(b"IEND", b"")
    )


def draw(initials, colour):
    bg = rgb(colour)
    mask = letter_mask(initials)
    rows = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            if not inside_rounded_square(x, y):
                row += [0, 0, 0, 0]
            elif (x, y) in mask:
                row += [255, 255, 255, 255]
            else:
                row += [*bg, 255]
        rows.append(row)
    return png(SIZE, SIZE, rows)


def main():
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "web", "img", "ops")
    os.makedirs(out, exist_ok=True)
    for name, initials, colour in LOGOS:
        with open(os.path.join(out, name + ".png"), "wb") as f:
            f.write(draw(initials, colour))


if __name__ == "__main__":
    main()
