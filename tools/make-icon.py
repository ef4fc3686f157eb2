#!/usr/bin/env python3
"""Draws the program's icon (a globe with a signal arrow) as a 16-colour .ico holding a 32x32
and a 16x16 image, and its warning picture: the same globe with a red warning triangle holding a
white exclamation mark in the lower right corner, shown while a host is not updated. The pictures
are computed here, so this script is the icons' source:
    python3 tools/make-icon.py src/app/ORBU.ico src/app/ORBU-warning.ico
"""
import math
import struct
import sys

# The standard 16-colour palette, as (R, G, B).
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
    (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255),
    (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, RED, NAVY, YELLOW, BLUE, CYAN, WHITE = 0, 9, 4, 11, 12, 14, 15


def pixel(x, y, n):
    """Colour index at (x, y) of an n-by-n image, or None where transparent."""
    c = (n - 1) / 2.0
    r = n * 0.44
    dx, dy = x - c, y - c
    d = math.hypot(dx, dy)
    # Arrow in the top right corner: the address being sent out.
    ax, ay = x - n * 0.72, n * 0.28 - y
    if n * 0.5 <= x < n and 0 <= y <= n * 0.5 and abs(ax - ay) < n * 0.07 and ax > -n * 0.2:
        return YELLOW
    if d > r + 0.5:
        return None
    if d > r - n * 0.06:
        return NAVY
    # Meridians and parallels of the globe.
    if abs(dx) < n * 0.04 or abs(dy) < n * 0.04:
        return CYAN
    ell = (dx / (r * 0.55)) ** 2 + (dy / r) ** 2
    if abs(ell - 1) < 0.12:
        return CYAN
    if abs(abs(dy) - r * 0.5) < n * 0.035:
        return CYAN
    return BLUE


def warning_mark(x, y, n):
    """Colour index of the warning triangle at (x, y), or None outside it. The triangle stands in
    the lower right corner, over the globe, with a dark rim so it reads on any background."""
    size = n * 0.62
    left, bottom = n - size, n - 1
    # Apex at the top centre of the mark; the sides fall at slope 2 (an equilateral-ish triangle).
    cx = left + size / 2.0
    top = bottom - size * 0.9
    if y < top or y > bottom:
        return None
    half = (y - top) * (size / 2.0) / (bottom - top) + 0.5
    if abs(x - cx) > half:
        return None
    rim = 1.0 if n <= 16 else 1.5
    if abs(x - cx) > half - rim or y > bottom - rim + 0.5:
        return BLACK
    # The exclamation mark: a bar and a dot, centred.
    bar = max(1.0, n * 0.06)
    if abs(x - cx) <= bar / 2.0 + 0.25:
        h = bottom - top
        if top + h * 0.30 <= y <= top + h * 0.66 or top + h * 0.76 <= y <= top + h * 0.86:
            return WHITE
    return RED


def image(n, warning=False):
    rows = []
    mask_rows = []
    for y in range(n - 1, -1, -1):  # bottom-up
        nibbles = []
        mask_bits = []
        for x in range(n):
            p = warning_mark(x, y, n) if warning else None
            if p is None:
                p = pixel(x, y, n)
            nibbles.append(0 if p is None else p)
            mask_bits.append(1 if p is None else 0)
        row = bytes((nibbles[i] << 4) | nibbles[i + 1] for i in range(0, n, 2))
        row += b"\0" * ((4 - len(row) % 4) % 4)
        rows.append(row)
        mrow = bytearray()
        for i in range(0, n, 8):
            b = 0
            for j in range(8):
                b = (b << 1) | (mask_bits[i + j] if i + j < n else 1)
            mrow.append(b)
        mrow += b"\0" * ((4 - len(mrow) % 4) % 4)
        mask_rows.append(bytes(mrow))
    xor = b"".join(rows)
    and_ = b"".join(mask_rows)
    header = struct.pack("<IiiHHIIiiII", 40, n, n * 2, 1, 4, 0, len(xor) + len(and_), 0, 0, 16, 0)
    pal = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in PALETTE)
    return header + pal + xor + and_


def write_icon(path, warning):
    images = [image(32, warning), image(16, warning)]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for n, data in zip((32, 16), images):
        out += struct.pack("<BBBBHHII", n, n, 16, 0, 1, 4, len(data), offset)
        offset += len(data)
    out += b"".join(images)
    with open(path, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    write_icon(sys.argv[1] if len(sys.argv) > 1 else "src/app/ORBU.ico", False)
    write_icon(sys.argv[2] if len(sys.argv) > 2 else "src/app/ORBU-warning.ico", True)
