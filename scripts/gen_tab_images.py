#!/usr/bin/env python3
"""Draws the pictures of the editor's tab strip: the light tab background and its hover variant
(8-bit RGB PNG, 40 x 23, nine-patch insets 16, 1, 8, 1), the selected-tab frame, the hover frame and a
spare frame (8-bit RGBA PNG, 14 x 30, insets 4, 2, 1, 4: a coloured bar at the left, a thin frame at
the top and right, a soft shadow in the four bottom rows that reaches below the tab), and four
32-bit BMP pictures the strip carries without drawing them (a page 16 x 16, two pressed faces
128 x 25, a released face 123 x 22). Every pixel is computed here; nothing is taken from another
program.

Usage: scripts/gen_tab_images.py [output folder]   (default: resources/ beside this script)
"""

import os
import struct
import sys
import zlib

from gen_editor_images import RESOURCES, Canvas, bmp32, png, rect, rounded

GROUP_LINE = (0xD5, 0xDF, 0xE5)
ACCENT = (0x2F, 0x6E, 0xC8)
HOVER = (0x8F, 0xB4, 0xE6)
SPARE = (0x4C, 0xA0, 0x5A)


def png_rgb(c):
    """8-bit RGB: the canvas's alpha is dropped (the pictures drawn for it are opaque)."""
    raw = b""
    for y in range(c.h):
        raw += b"\0" + bytes(v for p in c.px[y] for v in p[:3])

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", c.w, c.h, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def lerp(a, b, t):
    return tuple(round(a[i] + (b[i] - a[i]) * t) for i in range(3))


def background(top, bottom):
    """40 x 23: a soft vertical gradient, a white top row, the group-line colour in the bottom row
    and a one-pixel separator in the right border columns."""
    c = Canvas(40, 23, (0, 0, 0, 255))
    for y in range(23):
        row = lerp(top, bottom, y / 22)
        for x in range(40):
            c.px[y][x] = [*row, 255]
    for x in range(40):
        c.px[0][x] = [0xFF, 0xFF, 0xFF, 255]
        c.px[22][x] = [*GROUP_LINE, 255]
    for y in range(3, 20):
        c.px[y][36] = [*lerp(GROUP_LINE, (0x90, 0x9C, 0xA8), 0.5), 255]
    return c


def tab_frame(bar):
    """14 x 30: clear inside; the bar over the three left columns down to the shadow, a one-pixel
    frame at the top and right, four shadow rows below fading out."""
    c = Canvas(14, 30)
    c.fill(rect(0, 0, 14, 1), GROUP_LINE)
    c.fill(rect(13, 0, 14, 26), GROUP_LINE)
    c.fill(rect(0, 0, 3, 26), bar)
    for i, alpha in enumerate((0.35, 0.22, 0.12, 0.05)):
        c.fill(rect(0, 26 + i, 14, 27 + i), (0, 0, 0), alpha)
    return c


def page():
    c = Canvas(16, 16)
    c.fill(rect(2, 1, 13, 15), (0x70, 0x70, 0x70))
    c.fill(rect(3, 2, 12, 14), (0xFF, 0xFF, 0xFF))
    for y in (5, 8, 11):
        c.fill(rect(5, y, 10, y + 1), (0xA0, 0xA0, 0xA0))
    return c


def face(w, h, top, bottom, edge):
    c = Canvas(w, h)
    c.fill(rounded(0, 0, w, h, 3), edge)
    inner = Canvas(w - 2, h - 2)
    for y in range(h - 2):
        for x in range(w - 2):
            inner.px[y][x] = [*lerp(top, bottom, y / max(h - 3, 1)), 255]
    mask = rounded(1, 1, w - 1, h - 1, 2)
    for y in range(1, h - 1):
        for x in range(1, w - 1):
            cov = c.cover(mask, x, y)
            if cov > 0:
                c.blend(x, y, inner.px[y - 1][x - 1][:3], cov)
    return c


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else RESOURCES
    files = {
        "TabBkgnd1.png": png_rgb(background((0xF7, 0xF9, 0xFA), (0xE9, 0xEE, 0xF1))),
        "TabBkgnd2.png": png_rgb(background((0xEE, 0xF4, 0xFC), (0xD9, 0xE7, 0xF7))),
        "SelectedTab1.png": png(tab_frame(ACCENT)),
        "SelectedTab2.png": png(tab_frame(HOVER)),
        "SelectedTab3.png": png(tab_frame(SPARE)),
        "TabPage.bmp": bmp32(page()),
        "TabPress1.bmp": bmp32(face(128, 25, (0xC8, 0xD6, 0xE6), (0xE4, 0xEC, 0xF4), (0x6A, 0x80, 0x98))),
        "TabPress2.bmp": bmp32(face(128, 25, (0xB4, 0xC8, 0xDE), (0xD4, 0xE0, 0xEE), (0x50, 0x68, 0x84))),
        "TabUnpress.bmp": bmp32(face(123, 22, (0xFA, 0xFA, 0xFA), (0xE2, 0xE6, 0xEA), (0x9A, 0xA4, 0xAE))),
    }
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
