#!/usr/bin/env python3
"""Draws the picture of audio files: a white sheet of paper with a folded top right corner and a blue
eighth note, 256 x 256 RGBA, written as a PNG with the chunks pHYs, iCCP (the sRGB profile of
resources/sRGB.icc), cHRM, IDAT and IEND.

Every pixel is computed here from simple shapes, 4 x 4 samples a pixel for smooth edges.

Usage: scripts/gen_musico_png.py [output file]   (default: resources/MusIco.png beside this script)
"""

import math
import os
import struct
import sys
import zlib

SIZE = 256
SUB = 4  # samples per pixel along each axis

HERE = os.path.dirname(os.path.abspath(__file__))
RESOURCES = os.path.join(HERE, "..", "resources")

# Colours (R, G, B).
PAPER = (255, 255, 255)
EDGE = (150, 150, 150)
FOLD = (222, 222, 222)
NOTE = (30, 90, 215)

# The sheet: left, top, right, bottom, and the size of the folded corner.
LEFT, TOP, RIGHT, BOTTOM, CORNER = 40.0, 14.0, 216.0, 242.0, 54.0
EDGE_WIDTH = 3.0


def inside_polygon(x, y, pts):
    inside = False
    j = len(pts) - 1
    for i in range(len(pts)):
        xi, yi = pts[i]
        xj, yj = pts[j]
        if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
            inside = not inside
        j = i
    return inside


def segment_distance(x, y, a, b):
    ax, ay = a
    bx, by = b
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(x - (ax + t * dx), y - (ay + t * dy))


def polyline_distance(x, y, pts):
    return min(segment_distance(x, y, pts[i], pts[i + 1]) for i in range(len(pts) - 1))


SHEET = [(LEFT, TOP), (RIGHT - CORNER, TOP), (RIGHT, TOP + CORNER), (RIGHT, BOTTOM), (LEFT, BOTTOM)]
SHEET_OUTLINE = SHEET + [SHEET[0]]
FOLD_TRIANGLE = [(RIGHT - CORNER, TOP), (RIGHT - CORNER, TOP + CORNER), (RIGHT, TOP + CORNER)]
FOLD_OUTLINE = FOLD_TRIANGLE + [FOLD_TRIANGLE[0]]

# The note: an oval head tilted upwards to the right, a stem on its right side and one flag.
HEAD_X, HEAD_Y, HEAD_RX, HEAD_RY, HEAD_ANGLE = 112.0, 186.0, 25.0, 17.0, math.radians(-22.0)
STEM_LEFT, STEM_RIGHT, STEM_TOP = 128.0, 137.0, 62.0
STEM_BOTTOM = HEAD_Y - 4.0


def bezier(p0, p1, p2, p3, n=24):
    pts = []
    for i in range(n + 1):
        t = i / n
        u = 1 - t
        pts.append((u ** 3 * p0[0] + 3 * u * u * t * p1[0] + 3 * u * t * t * p2[0] + t ** 3 * p3[0],
                    u ** 3 * p0[1] + 3 * u * u * t * p1[1] + 3 * u * t * t * p2[1] + t ** 3 * p3[1]))
    return pts


FLAG = bezier((STEM_RIGHT - 3, STEM_TOP + 4), (STEM_RIGHT + 10, STEM_TOP + 34), (STEM_RIGHT + 52, STEM_TOP + 44),
              (STEM_RIGHT + 30, STEM_TOP + 104))
FLAG_WIDTH = 6.5
FLAG_BOX = (min(p[0] for p in FLAG) - FLAG_WIDTH, max(p[0] for p in FLAG) + FLAG_WIDTH,
            min(p[1] for p in FLAG) - FLAG_WIDTH, max(p[1] for p in FLAG) + FLAG_WIDTH)


def in_note(x, y):
    c, s = math.cos(HEAD_ANGLE), math.sin(HEAD_ANGLE)
    dx, dy = x - HEAD_X, y - HEAD_Y
    u, v = dx * c + dy * s, -dx * s + dy * c
    if (u / HEAD_RX) ** 2 + (v / HEAD_RY) ** 2 <= 1.0:
        return True
    if STEM_LEFT <= x <= STEM_RIGHT and STEM_TOP <= y <= STEM_BOTTOM:
        return True
    if FLAG_BOX[0] <= x <= FLAG_BOX[1] and FLAG_BOX[2] <= y <= FLAG_BOX[3]:
        return polyline_distance(x, y, FLAG) <= FLAG_WIDTH
    return False


def sample(x, y):
    """The colour and opacity (0 or 1) at one sample point."""
    if not inside_polygon(x, y, SHEET):
        return None
    if polyline_distance(x, y, SHEET_OUTLINE) <= EDGE_WIDTH / 2:
        return EDGE
    if inside_polygon(x, y, FOLD_TRIANGLE):
        return EDGE if polyline_distance(x, y, FOLD_OUTLINE) <= EDGE_WIDTH / 2 else FOLD
    if in_note(x, y):
        return NOTE
    return PAPER


def render():
    rows = []
    for py in range(SIZE):
        row = bytearray()
        for px in range(SIZE):
            r = g = b = a = 0
            for sy in range(SUB):
                for sx in range(SUB):
                    c = sample(px + (sx + 0.5) / SUB, py + (sy + 0.5) / SUB)
                    if c is not None:
                        r, g, b, a = r + c[0], g + c[1], b + c[2], a + 1
            if a == 0:
                row += b"\0\0\0\0"
            else:
                # Straight alpha: the colour is the mean of the covered samples.
                row += bytes((round(r / a), round(g / a), round(b / a), round(255 * a / (SUB * SUB))))
        rows.append(bytes(row))
    return rows


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def filter_rows(rows, bpp=4):
    """Each row with the filter whose output has the smallest sum of absolute values."""
    out = bytearray()
    prev = bytes(len(rows[0]))
    for row in rows:
        candidates = []
        for ftype in range(5):
            f = bytearray(len(row))
            for i, x in enumerate(row):
                left = row[i - bpp] if i >= bpp else 0
                up = prev[i]
                ul = prev[i - bpp] if i >= bpp else 0
                pred = (0, left, up, (left + up) // 2, paeth(left, up, ul))[ftype]
                f[i] = (x - pred) & 255
            candidates.append((sum(v if v < 128 else 256 - v for v in f), ftype, f))
        _, ftype, f = min(candidates, key=lambda t: (t[0], t[1]))
        out.append(ftype)
        out += f
        prev = row
    return bytes(out)


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def png(rows, icc):
    ihdr = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    phys = struct.pack(">IIB", 2835, 2835, 1)  # 72 pixels per inch
    iccp = b"sRGB IEC61966-2.1\0\0" + zlib.compress(icc, 9)
    # The sRGB white point and primaries, times 100000.
    chrm = struct.pack(">8I", 31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000)
    idat = zlib.compress(filter_rows(rows), 9)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"pHYs", phys) + chunk(b"iCCP", iccp) +
            chunk(b"cHRM", chrm) + chunk(b"IDAT", idat) + chunk(b"IEND", b""))


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(RESOURCES, "MusIco.png")
    with open(os.path.join(RESOURCES, "sRGB.icc"), "rb") as f:
        icc = f.read()
    data = png(render(), icc)
    with open(out, "wb") as f:
        f.write(data)
    print(f"{os.path.basename(out)}: {len(data)} bytes")


if __name__ == "__main__":
    main()
