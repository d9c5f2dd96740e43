#!/usr/bin/env python3
"""Draws the pictures of the effect editors at 100, 125, 150 and 200 percent: round arrows for the
direction of rotation, nine hour-hand positions on a clock face, blue circle, diamond and square
shapes, single and paired direction arrows, the button sheets of 8 x 3 square cells (eight single
arrows, eight paired arrows, a minus bar, the letters Fn, six empty cells), an open folder, three
button faces and small preset pictures. Every pixel is computed here with the shape helpers of
gen_editor_images.py; nothing is taken from another program.

PNG files are 8-bit RGBA, non-interlaced, written into resources/effects/.

Usage: scripts/gen_effect_images.py [output folder]   (default: resources/effects/ beside this script)
"""

import math
import os
import sys

from gen_editor_images import RESOURCES, Canvas, disc, png, polygon, rect, ring, rounded, stroke, union

SCALES = (("100", 1.0), ("125", 1.25), ("150", 1.5), ("200", 2.0))

INK = (0x2A, 0x4A, 0x7A)
BLUE = (0x2F, 0x7D, 0xE1)
BLUE_EDGE = (0x1D, 0x56, 0xA8)
FACE = (0x50, 0x50, 0x50)

# Unit vectors of the eight directions, in the order up-left, up, up-right, left, right, down-left,
# down, down-right.
DIRS = {
    "TL": (-1, -1), "T": (0, -1), "TR": (1, -1), "L": (-1, 0),
    "R": (1, 0), "BL": (-1, 1), "B": (0, 1), "BR": (1, 1),
}
DIR_ORDER = ("TL", "T", "TR", "L", "R", "BL", "B", "BR")


def unit(v):
    n = math.hypot(v[0], v[1])
    return (v[0] / n, v[1] / n)


def arrow_shape(ax, ay, bx, by, width, head):
    """A shaft from A to B with a triangular head of length head at B."""
    dx, dy = unit((bx - ax, by - ay))
    px, py = -dy, dx
    hx, hy = bx - dx * head, by - dy * head
    tri = polygon([(bx, by), (hx + px * head * 0.6, hy + py * head * 0.6),
                   (hx - px * head * 0.6, hy - py * head * 0.6)])
    return union(stroke(ax, ay, hx + dx * 0.5, hy + dy * 0.5, width), tri)


def single_arrow(c, ox, oy, s, d):
    """One arrow across the cell at (ox, oy) of size s, pointing in direction d."""
    dx, dy = unit(DIRS[d])
    cx, cy = ox + s / 2, oy + s / 2
    r = s * 0.36
    c.fill(arrow_shape(cx - dx * r, cy - dy * r, cx + dx * r, cy + dy * r, s * 0.11, s * 0.28), INK)


def paired_arrows(c, ox, oy, s, axis, inward):
    """Two arrows along the axis, meeting in the middle (inward) or leaving it (outward)."""
    dx, dy = unit(axis)
    cx, cy = ox + s / 2, oy + s / 2
    far, near = s * 0.42, s * 0.05
    for sign in (1, -1):
        ex, ey = cx + sign * dx * far, cy + sign * dy * far
        nx, ny = cx + sign * dx * near, cy + sign * dy * near
        a, b = ((ex, ey), (nx, ny)) if inward else ((nx, ny), (ex, ey))
        c.fill(arrow_shape(a[0], a[1], b[0], b[1], s * 0.09, s * 0.2), INK)


PAIR_AXES = ((1, 0), (0, 1), (1, 1), (1, -1))


def sheet(cell):
    c = Canvas(cell * 8, cell * 3)
    for i, d in enumerate(DIR_ORDER):
        single_arrow(c, i * cell, 0, cell, d)
    for i in range(8):
        paired_arrows(c, i * cell, cell, cell, PAIR_AXES[i % 4], i < 4)
    u = cell / 20.0
    y = 2 * cell
    c.fill(rounded(3 * u, y + 8.5 * u, 17 * u, y + 11.5 * u, 1.2 * u), INK)
    # "Fn": an F of three strokes and an n of a stem and an arch.
    ox = cell
    w = 1.8 * u
    c.fill(union(stroke(ox + 4 * u, y + 5 * u, ox + 4 * u, y + 15 * u, w),
                 stroke(ox + 4 * u, y + 5 * u, ox + 9 * u, y + 5 * u, w),
                 stroke(ox + 4 * u, y + 9.8 * u, ox + 8 * u, y + 9.8 * u, w),
                 stroke(ox + 11 * u, y + 9 * u, ox + 11 * u, y + 15 * u, w),
                 stroke(ox + 16 * u, y + 11.5 * u, ox + 16 * u, y + 15 * u, w),
                 lambda x, yy: (yy <= y + 11.5 * u and abs(math.hypot(x - (ox + 13.5 * u), yy - (y + 11.5 * u))
                                                           - 2.5 * u) <= w / 2)), INK)
    return c


def round_arrow(w, h, clockwise):
    """Three quarters of a ring with a head at its end; the counter-clockwise one is the mirror."""
    c = Canvas(w, h)
    cx, cy = w / 2, h / 2 + h * 0.04
    r = min(w, h) * 0.36
    width = max(1.6, w * 0.13)

    def arc(x, y):
        a = math.degrees(math.atan2(y - cy, x - cx))
        if not clockwise:
            a = 180 - a
        a %= 360
        return abs(math.hypot(x - cx, y - cy) - r) <= width / 2 and not (240 < a < 300)

    c.fill(arc, INK)
    # Head at the top, pointing along the direction of travel.
    tx = cx + (r * 0.5 if clockwise else -r * 0.5)
    ty = cy - r * 0.87
    d = 1 if clockwise else -1
    head = w * 0.3
    c.fill(polygon([(tx + d * head * 0.55, ty), (tx - d * head * 0.25, ty - head * 0.55),
                    (tx - d * head * 0.25, ty + head * 0.55)]), INK)
    return c


HAND_DIRS = {
    "TL": (-1, -1), "T": (0, -1), "TR": (1, -1), "L": (-1, 0), "C": (0, 0),
    "R": (1, 0), "BL": (-1, 1), "B": (0, 1), "BR": (1, 1),
}
HAND_ORDER = ("TL", "T", "TR", "L", "C", "R", "BL", "B", "BR")


def hour_hand(size, pos, scale):
    c = Canvas(size, size)
    cx = cy = size / 2
    r = size / 2 - 0.6 * scale - 0.5
    c.fill(ring(cx, cy, r, max(1.0, 1.1 * scale)), FACE)
    for k in range(12):
        a = k * math.pi / 6
        c.fill(disc(cx + math.cos(a) * r * 0.78, cy + math.sin(a) * r * 0.78, 0.55 * scale), FACE)
    v = HAND_DIRS[pos]
    if v != (0, 0):
        dx, dy = unit(v)
        c.fill(stroke(cx, cy, cx + dx * r * 0.62, cy + dy * r * 0.62, 2.0 * scale), BLUE_EDGE)
    c.fill(disc(cx, cy, 2.0 * scale), BLUE)
    return c


def shape(size, kind):
    c = Canvas(size, size)
    m = size * 0.06
    if kind == "Circle":
        c.fill(disc(size / 2, size / 2, size / 2 - m), BLUE_EDGE)
        c.fill(disc(size / 2, size / 2, size / 2 - m - size * 0.06), BLUE)
    elif kind == "Diamond":
        h = size / 2
        c.fill(polygon([(h, m), (size - m, h), (h, size - m), (m, h)]), BLUE_EDGE)
        i = m + size * 0.09
        c.fill(polygon([(h, i), (size - i, h), (h, size - i), (i, h)]), BLUE)
    else:
        c.fill(rect(m, m, size - m, size - m), BLUE_EDGE)
        i = m + size * 0.06
        c.fill(rect(i, i, size - i, size - i), BLUE)
    return c


GATES = (("HIn", (1, 0), True), ("HOut", (1, 0), False), ("VIn", (0, 1), True), ("VOut", (0, 1), False),
         ("D1In", (1, 1), True), ("D1Out", (1, 1), False), ("D2In", (1, -1), True), ("D2Out", (1, -1), False))


def open_folder():
    c = Canvas(16, 16)
    c.fill(polygon([(1, 3), (6, 3), (7.5, 4.5), (13, 4.5), (13, 13), (1, 13)]), (0xC8, 0x9A, 0x30))
    c.fill(polygon([(3.5, 7), (15.5, 7), (13, 13), (1, 13)]), (0xF2, 0xC8, 0x5A))
    return c


def button_face(kind):
    c = Canvas(64, 64)
    top, bottom, edge = {
        "Reg": ((0xF4, 0xF4, 0xF4), (0xDC, 0xDC, 0xDC), (0xA0, 0xA0, 0xA0)),
        "Hot": ((0xEA, 0xF4, 0xFF), (0xC6, 0xE0, 0xFA), (0x5A, 0x9A, 0xDA)),
        "Pressed": ((0xB8, 0xD2, 0xEE), (0xD6, 0xE6, 0xF6), (0x3A, 0x72, 0xB0)),
    }[kind]
    c.fill(rounded(0, 0, 64, 64, 6), edge)
    inside = rounded(1, 1, 63, 63, 5)

    def grad(x, y):
        if not inside(x, y):
            return None
        t = y / 64
        return (tuple(round(top[i] + (bottom[i] - top[i]) * t) for i in range(3)), 1.0)

    c.shade(grad)
    return c


def preset(w, h, dirs):
    """Small arrows side by side in square cells of the picture's height."""
    c = Canvas(w, h)
    cell = min(w, h)
    cols = max(1, w // cell)
    for i, d in enumerate(dirs):
        if d:
            single_arrow(c, (i % cols) * cell, (i // cols) * cell, cell, d)
    return c


def cross(size):
    c = Canvas(size, size)
    h = size / 2
    for d in ("T", "L", "R", "B"):
        dx, dy = DIRS[d]
        c.fill(arrow_shape(h + dx * 3, h + dy * 3, h + dx * (h - 2), h + dy * (h - 2), 2.2, 7), INK)
    return c


def diagonals(size):
    c = Canvas(size, size)
    h = size / 2
    for d in ("TL", "TR", "BL", "BR"):
        dx, dy = unit(DIRS[d])
        c.fill(arrow_shape(h + dx * 3, h + dy * 3, h + dx * (h - 3), h + dy * (h - 3), 2.2, 7), INK)
    return c


def star(size):
    c = Canvas(size, size)
    h = size / 2
    for d in DIR_ORDER:
        dx, dy = unit(DIRS[d])
        c.fill(arrow_shape(h + dx * 3, h + dy * 3, h + dx * (h - 2), h + dy * (h - 2), 1.8, 6), INK)
    return c


def custom(size):
    c = Canvas(size, size)
    g = size / 3
    for k in range(9):
        x, y = (k % 3) * g + g / 2, (k // 3) * g + g / 2
        c.fill(rounded(x - g * 0.38, y - g * 0.38, x + g * 0.38, y + g * 0.38, 2), (0xB0, 0xC4, 0xDC))
    c.fill(stroke(size * 0.3, size * 0.7, size * 0.7, size * 0.3, 3), INK)
    return c


CLOCK_SIZES = {"100": (19, 22), "125": (24, 28), "150": (29, 33), "200": (38, 44)}
HAND_SIZES = {"100": 27, "125": 34, "150": 41, "200": 54}
HAND_EXCEPTIONS = {("BR", "125"): 42, ("L", "150"): 51}
SHAPE_SIZES = {"100": 21, "125": 26, "150": 32, "200": 42}
DIRECTION_SIZES = {"100": 20, "125": 25, "150": 30, "200": 40}


def images():
    out = {}
    for name, scale in SCALES:
        w, h = CLOCK_SIZES[name]
        out["Clockwise%s.png" % name] = png(round_arrow(w, h, True))
        out["CounterClockwise%s.png" % name] = png(round_arrow(w, h, False))
        for pos in HAND_ORDER:
            size = HAND_EXCEPTIONS.get((pos, name), HAND_SIZES[name])
            out["HourHand%s%s.png" % (pos, name)] = png(hour_hand(size, pos, scale))
        for kind in ("Circle", "Diamond", "Square"):
            out["%s%s.png" % (kind, name)] = png(shape(SHAPE_SIZES[name], kind))
        size = DIRECTION_SIZES[name]
        for d in DIR_ORDER:
            c = Canvas(size, size)
            single_arrow(c, 0, 0, size, d)
            out["Direction%s%s.png" % (d, name)] = png(c)
        for gname, axis, inward in GATES:
            c = Canvas(size, size)
            paired_arrows(c, 0, 0, size, axis, inward)
            out["Gates%s%s.png" % (gname, name)] = png(c)
        out["BtnRes%s.png" % name] = png(sheet(size))
    out["BtnOpen.png"] = png(open_folder())
    for kind in ("Hot", "Pressed", "Reg"):
        out["SpeedBtn%s.png" % kind] = png(button_face(kind))
    out["Preset4V1.png"] = png(cross(40))
    out["Preset4V2.png"] = png(diagonals(40))
    out["Preset8V1.png"] = png(star(40))
    out["Preset8V2.png"] = png(preset(60, 30, ("L", "R")))
    out["Preset8V3.png"] = png(preset(60, 30, ("T", "B")))
    out["PresetBtnCustom.png"] = png(custom(60))
    return out


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(RESOURCES, "effects")
    os.makedirs(folder, exist_ok=True)
    for name, data in images().items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
