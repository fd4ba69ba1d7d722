#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Draws Brevitool's icon, a hammer on a grey raised square, as a scalable SVG and as
16-colour PNGs of 16x16 and 32x32 pixels. Run it again after changing the shapes."""
import math
import struct
import sys
import zlib
from pathlib import Path

# The classic 16-colour palette; every pixel takes one of these.
PALETTE = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128),
           (0, 128, 128), (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0),
           (255, 255, 0), (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255)]
BLACK, OLIVE, SILVER, GREY, WHITE = 0, 3, 7, 8, 15


def rect(x0, y0, x1, y1):
    return [(x0, y0), (x1, y0), (x1, y1), (x0, y1)]


def bar(start, end, width):
    """A straight bar of the given width between two points, as a polygon."""
    (ax, ay), (bx, by) = start, end
    length = math.hypot(bx - ax, by - ay)
    nx, ny = -(by - ay) / length * width / 2, (bx - ax) / length * width / 2
    return [(ax + nx, ay + ny), (bx + nx, by + ny), (bx - nx, by - ny), (ax - nx, ay - ny)]


# Shapes on a 32-unit canvas, painted in order: the raised square, then the hammer.
HANDLE_FROM, HANDLE_TO = (7.5, 26.5), (19.5, 12.5)
HEAD_AXIS = ((11.5, 4.5), (26.5, 17.5))
SHAPES = [
    (WHITE, rect(1, 1, 31, 31)),
    (BLACK, [(31, 1), (31, 31), (1, 31), (2, 30), (30, 30), (30, 2)]),
    (GREY, [(30, 2), (30, 30), (2, 30), (4, 28), (28, 28), (28, 4)]),
    (SILVER, rect(3, 3, 28, 28)),
    (OLIVE, bar(HANDLE_FROM, HANDLE_TO, 4)),
    (BLACK, bar(*HEAD_AXIS, 7)),
    (GREY, bar((12.5, 5.8), (25.5, 16.2), 3.5)),
    (WHITE, bar((13, 4.6), (25, 14.8), 1)),
]


def inside(polygon, x, y):
    hit = False
    for (ax, ay), (bx, by) in zip(polygon, polygon[1:] + polygon[:1]):
        if (ay > y) != (by > y) and x < ax + (y - ay) * (bx - ax) / (by - ay):
            hit = not hit
    return hit


def raster(size):
    scale = 32 / size
    pixels = [[None] * size for _ in range(size)]
    for colour, polygon in SHAPES:
        for row in range(size):
            for col in range(size):
                if inside(polygon, (col + 0.5) * scale, (row + 0.5) * scale):
                    pixels[row][col] = colour
    return pixels


def png(pixels):
    """An indexed PNG; index 16 is transparent, for the pixels no shape covers."""
    size = len(pixels)
    rows = b"".join(b"\0" + bytes(16 if p is None else p for p in row) for row in pixels)
    chunk = lambda kind, data: (struct.pack(">I", len(data)) + kind + data
                                + struct.pack(">I", zlib.crc32(kind + data)))
    plte = b"".join(bytes(c) for c in PALETTE + [(0, 0, 0)])
    trns = bytes([255] * 16 + [0])
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 3, 0, 0, 0))
            + chunk(b"PLTE", plte) + chunk(b"tRNS", trns)
            + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def svg():
    parts = ['<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32">']
    for colour, polygon in SHAPES:
        points = " ".join(f"{x:g},{y:g}" for x, y in polygon)
        parts.append(f'  <polygon fill="#{"%02x%02x%02x" % PALETTE[colour]}" points="{points}"/>')
    parts.append("</svg>")
    return "\n".join(parts) + "\n"


if __name__ == "__main__":
    out = Path(sys.argv[1] if len(sys.argv) > 1 else "data/icons")
    out.mkdir(parents=True, exist_ok=True)
    for size in (16, 32):
        (out / f"brevitool-{size}.png").write_bytes(png(raster(size)))
    (out / "brevitool.svg").write_text(svg())
