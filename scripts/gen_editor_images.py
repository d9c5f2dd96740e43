#!/usr/bin/env python3
"""Draws the small pictures the editor-side controls carry: the delete crosses of preset rows, the
icon strips of media buttons, the slider thumbs and the track-list marks. Every pixel is computed
here from simple shapes, 4 x 4 samples a pixel for smooth edges; nothing is taken from another
program.

BMP files are 32-bit BI_RGB with a 40-byte information header, rows bottom-up, straight alpha.
PNG files are 8-bit RGBA.

Usage: scripts/gen_editor_images.py [output folder]   (default: resources/ beside this script)
"""

import math
import os
import struct
import sys
import zlib

SUB = 4
HERE = os.path.dirname(os.path.abspath(__file__))
RESOURCES = os.path.join(HERE, "..", "resources")


class Canvas:
    def __init__(self, w, h, fill=(0, 0, 0, 0)):
        self.w, self.h = w, h
        self.px = [[list(fill) for _ in range(w)] for _ in range(h)]

    def cover(self, inside, x, y):
        n = 0
        for sy in range(SUB):
            for sx in range(SUB):
                if inside(x + (sx + 0.5) / SUB, y + (sy + 0.5) / SUB):
                    n += 1
        return n / (SUB * SUB)

    def blend(self, x, y, rgb, a):
        """Source-over with straight alpha; a in 0..1."""
        if a <= 0:
            return
        d = self.px[y][x]
        da = d[3] / 255.0
        oa = a + da * (1 - a)
        if oa <= 0:
            return
        for i in range(3):
            d[i] = round((rgb[i] * a + d[i] * da * (1 - a)) / oa)
        d[3] = round(oa * 255)

    def fill(self, inside, rgb, alpha=1.0):
        for y in range(self.h):
            for x in range(self.w):
                c = self.cover(inside, x, y)
                if c > 0:
                    self.blend(x, y, rgb, c * alpha)

    def shade(self, fn):
        """fn(x, y) -> (rgb, alpha) blended per pixel centre."""
        for y in range(self.h):
            for x in range(self.w):
                r = fn(x + 0.5, y + 0.5)
                if r:
                    self.blend(x, y, r[0], r[1])

    def paste(self, other, ox, oy):
        for y in range(other.h):
            for x in range(other.w):
                if 0 <= x + ox < self.w and 0 <= y + oy < self.h:
                    self.px[y + oy][x + ox] = list(other.px[y][x])


# Shapes: predicates over a point.
def rect(l, t, r, b):
    return lambda x, y: l <= x < r and t <= y < b


def rounded(l, t, r, b, rad):
    def inside(x, y):
        if not (l <= x < r and t <= y < b):
            return False
        cx = min(max(x, l + rad), r - rad)
        cy = min(max(y, t + rad), b - rad)
        return (x - cx) ** 2 + (y - cy) ** 2 <= rad * rad
    return inside


def polygon(pts):
    def inside(x, y):
        c = False
        j = len(pts) - 1
        for i in range(len(pts)):
            xi, yi = pts[i]
            xj, yj = pts[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                c = not c
            j = i
        return c
    return inside


def seg_dist(x, y, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(x - (ax + t * dx), y - (ay + t * dy))


def stroke(ax, ay, bx, by, width):
    return lambda x, y: seg_dist(x, y, ax, ay, bx, by) <= width / 2


def disc(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring(cx, cy, r, width):
    return lambda x, y: abs(math.hypot(x - cx, y - cy) - r) <= width / 2


def union(*shapes):
    return lambda x, y: any(s(x, y) for s in shapes)


def minus(a, b):
    return lambda x, y: a(x, y) and not b(x, y)


# ------------------------------------------------------------------------------------------------
# Writers


def bmp32(c):
    rows = b""
    for y in range(c.h - 1, -1, -1):
        for x in range(c.w):
            r, g, b, a = c.px[y][x]
            rows += bytes((b, g, r, a))
    header = struct.pack("<2sIHHI", b"BM", 54 + len(rows), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, c.w, c.h, 1, 32, 0, len(rows), 2835, 2835, 0, 0)
    return header + info + rows


def png(c):
    raw = b""
    for y in range(c.h):
        raw += b"\0" + bytes(v for p in c.px[y] for v in p)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", c.w, c.h, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


# ------------------------------------------------------------------------------------------------
# Delete crosses

DEL_RED = (0xC0, 0, 0)
DEL_EDGE = (0x8D, 0, 0)


def del_cross(size, width, glow):
    c = Canvas(size, size, (0x8D, 0, 0, 1))
    a, b = 1.5, size - 1.5
    cross = union(stroke(a, a, b, b, width), stroke(a, b, b, a, width))
    if glow:
        def halo(x, y):
            d = min(seg_dist(x, y, a, a, b, b), seg_dist(x, y, a, b, b, a))
            return (DEL_EDGE, max(0.0, 0.35 * (1 - d / 4.0)))
        c.shade(halo)
    # Edge pixels in the lighter red at their coverage, the core in the dark red.
    for y in range(size):
        for x in range(size):
            cov = c.cover(cross, x, y)
            if cov >= 0.999:
                c.px[y][x] = [*DEL_RED, 255]
            elif cov > 0:
                c.blend(x, y, DEL_EDGE, cov)
    return c


def del_images():
    normal = del_cross(11, 1.6, False)
    hot = del_cross(11, 2.0, True)
    pressed = Canvas(13, 13)
    pressed.paste(hot, 2, 2)
    return {"DelNormal.bmp": bmp32(normal), "DelHot.bmp": bmp32(hot), "DelPressed.bmp": bmp32(pressed)}


# ------------------------------------------------------------------------------------------------
# Media button strips: cell 0 the normal face, 1 the pressed face, then the icons.

INK = (0x30, 0x30, 0x30)


def face(w, h, pressed):
    c = Canvas(w, h)
    top, bottom = ((0xF4, 0xF4, 0xF4), (0xD8, 0xD8, 0xD8)) if not pressed else ((0xC4, 0xC4, 0xC4), (0xB0, 0xB0, 0xB0))
    c.fill(rounded(0, 0, w, h, 3), (0x8A, 0x8A, 0x8A))

    def grad(x, y):
        t = y / h
        return (tuple(round(top[i] * (1 - t) + bottom[i] * t) for i in range(3)), 1.0)
    inner = rounded(1, 1, w - 1, h - 1, 2)
    for y in range(h):
        for x in range(w):
            cov = c.cover(inner, x, y)
            if cov > 0:
                c.blend(x, y, grad(x + 0.5, y + 0.5)[0], cov)
    return c


def icon(w, h, kind):
    c = Canvas(w, h)
    cx, cy = w / 2, h / 2
    u = min(w, h) / 17.0  # design unit: shapes are drawn for a 17-pixel cell
    if kind == "stop":
        c.fill(rect(cx - 4 * u, cy - 4 * u, cx + 4 * u, cy + 4 * u), INK)
    elif kind == "play":
        c.fill(polygon([(cx - 3 * u, cy - 5 * u), (cx + 5 * u, cy), (cx - 3 * u, cy + 5 * u)]), INK)
    elif kind == "pause":
        c.fill(union(rect(cx - 4 * u, cy - 5 * u, cx - 1 * u, cy + 5 * u), rect(cx + 1 * u, cy - 5 * u, cx + 4 * u, cy + 5 * u)), INK)
    elif kind == "fullscreen":
        l, t, r, b, k, s = cx - 5 * u, cy - 5 * u, cx + 5 * u, cy + 5 * u, 4 * u, 1.5 * u
        shapes = []
        for (px, py, dx, dy) in ((l, t, 1, 1), (r, t, -1, 1), (l, b, 1, -1), (r, b, -1, -1)):
            shapes.append(stroke(px, py, px + dx * k, py, s))
            shapes.append(stroke(px, py, px, py + dy * k, s))
            shapes.append(stroke(px, py, px + dx * k, py + dy * k, s))
        c.fill(union(*shapes), INK)
    elif kind == "plus":
        c.fill(union(rect(cx - 5 * u, cy - 1 * u, cx + 5 * u, cy + 1 * u), rect(cx - 1 * u, cy - 5 * u, cx + 1 * u, cy + 5 * u)), INK)
    elif kind == "minus":
        c.fill(rect(cx - 5 * u, cy - 1 * u, cx + 5 * u, cy + 1 * u), INK)
    elif kind == "skipstart":
        c.fill(union(rect(cx - 5 * u, cy - 5 * u, cx - 3 * u, cy + 5 * u),
                     polygon([(cx + 5 * u, cy - 5 * u), (cx - 3 * u, cy), (cx + 5 * u, cy + 5 * u)])), INK)
    elif kind == "skipend":
        c.fill(union(rect(cx + 3 * u, cy - 5 * u, cx + 5 * u, cy + 5 * u),
                     polygon([(cx - 5 * u, cy - 5 * u), (cx + 3 * u, cy), (cx - 5 * u, cy + 5 * u)])), INK)
    elif kind == "left":
        c.fill(polygon([(cx + 3 * u, cy - 5 * u), (cx - 4 * u, cy), (cx + 3 * u, cy + 5 * u)]), INK)
    elif kind == "right":
        c.fill(polygon([(cx - 3 * u, cy - 5 * u), (cx + 4 * u, cy), (cx - 3 * u, cy + 5 * u)]), INK)
    elif kind == "list":
        c.fill(union(*(rect(cx - 5 * u, cy + k * u - 0.75 * u, cx + 5 * u, cy + k * u + 0.75 * u) for k in (-4, 0, 4))), INK)
    elif kind == "wave":
        pts = [(cx - 6 * u + i * 0.25 * u, cy - 4 * u * math.sin(i * 0.25 * math.pi / 3)) for i in range(49)]
        c.fill(union(*(stroke(*pts[i], *pts[i + 1], 1.4 * u) for i in range(len(pts) - 1))), INK)
    return c


def strip(w, h, kinds):
    cells = [face(w, h, False), face(w, h, True)] + [icon(w, h, k) for k in kinds]
    s = Canvas(w * len(cells), h)
    for i, cell in enumerate(cells):
        s.paste(cell, i * w, 0)
    return s


# ------------------------------------------------------------------------------------------------
# Thumbs

BLUE = (0x2F, 0x6E, 0xC8)
BLUE_EDGE = (0x1C, 0x4A, 0x8C)


def upright_thumb(w, h):
    c = Canvas(w, h)
    r = w * 0.35
    c.fill(rounded(0, 0, w, h, r), BLUE_EDGE)
    c.fill(rounded(1, 1, w - 1, h - 1, r - 1), BLUE)
    return c


def down_thumb(w, h, body, edge):
    c = Canvas(w, h)
    tip = h - w / 2 - 1
    outer = [(0.5, 0.5), (w - 0.5, 0.5), (w - 0.5, tip), (w / 2, h - 0.5), (0.5, tip)]
    inner = [(1.5, 1.5), (w - 1.5, 1.5), (w - 1.5, tip - 0.4), (w / 2, h - 1.9), (1.5, tip - 0.4)]
    c.fill(polygon(outer), edge)
    c.fill(polygon(inner), body)
    return c


# ------------------------------------------------------------------------------------------------
# Track-list marks


def marks():
    out = {}
    red = (0xD0, 0x20, 0x20)
    c = Canvas(32, 32)
    c.fill(union(stroke(7, 7, 25, 25, 5), stroke(7, 25, 25, 7, 5)), red)
    out["Remove.png"] = png(c)

    c = Canvas(64, 64)
    c.fill(rect(0, 0, 64, 64), (0xDD, 0xDD, 0xDD), 0.8)
    c.fill(rect(2, 2, 62, 62), (0x20, 0x20, 0x20), 0.6)
    out["SlideBlank.png"] = png(c)

    c = Canvas(8, 15)
    c.fill(union(rect(0, 0, 2, 15), polygon([(7.5, 3), (2.5, 7.5), (7.5, 12)])), (0, 0, 0))
    out["CropLeft.bmp"] = bmp32(c)

    c = Canvas(16, 16)
    c.fill(polygon([(1, 5.5), (4, 5.5), (8, 2), (8, 14), (4, 10.5), (1, 10.5)]), (0x40, 0x40, 0x40))
    c.fill(union(ring(10.5, 10.5, 4.2, 1.6), stroke(7.6, 13.4, 13.4, 7.6, 1.6)), red)
    out["Mute.png"] = png(c)

    c = Canvas(12, 14)
    gold, dark = (0xE0, 0xB0, 0x30), (0x90, 0x68, 0x10)
    c.fill(minus(ring(6, 5, 3.4, 1.6), rect(0, 5, 12, 14)), dark)
    c.fill(union(stroke(2.6, 5, 2.6, 7, 1.6), stroke(9.4, 5, 9.4, 7, 1.6)), dark)
    c.fill(rounded(0.5, 6.5, 11.5, 13.5, 1.5), dark)
    c.fill(rounded(1.5, 7.5, 10.5, 12.5, 1), gold)
    out["Lock.png"] = png(c)

    c = Canvas(14, 11)
    c.fill(rounded(0, 0, 14, 11, 2), (0x70, 0x70, 0x70))
    c.fill(rounded(1, 1, 13, 10, 1.5), (0xF0, 0xF0, 0xF0))
    c.fill(union(rect(3, 4.75, 8, 6.25), polygon([(7.5, 2.5), (11, 5.5), (7.5, 8.5)])), (0x20, 0x20, 0x20))
    out["Link.png"] = png(c)

    c = Canvas(7, 7)
    c.fill(disc(3.5, 3.5, 3.3), (0xF0, 0x50, 0x20))
    out["EvnDot.png"] = png(c)

    c = Canvas(9, 8)
    c.fill(polygon([(0.5, 0.5), (8.5, 0.5), (4.5, 7.5)]), (0x60, 0x60, 0x60))
    c.fill(polygon([(1.8, 1.2), (7.2, 1.2), (4.5, 6.0)]), (0xFF, 0xFF, 0xFF))
    out["MargTracker.png"] = png(c)
    return out


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else RESOURCES
    files = {}
    files.update(del_images())
    files["MediaButtons.bmp"] = bmp32(strip(19, 17, ["stop", "play", "pause", "fullscreen"]))
    files["MediaButtons3.bmp"] = bmp32(strip(22, 20, ["stop", "play", "pause", "fullscreen", "plus", "minus",
                                                       "skipstart", "skipend", "left", "right", "list", "wave"]))
    files["MediaTrack.bmp"] = bmp32(upright_thumb(10, 16))
    files["MediaTrack125.bmp"] = bmp32(upright_thumb(12, 20))
    files["MediaTrack150.bmp"] = bmp32(upright_thumb(14, 24))
    files["TrackBarNorm.bmp"] = bmp32(down_thumb(11, 19, (0xD8, 0xD8, 0xD8), (0x70, 0x70, 0x70)))
    files["TrackBarHot.bmp"] = bmp32(down_thumb(11, 19, BLUE, BLUE_EDGE))
    files.update(marks())
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
