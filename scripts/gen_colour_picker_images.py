#!/usr/bin/env python3
"""Draws the pictures of the colour picker at 100, 125, 150 and 200 percent: the arrow that marks a
value on a colour line (pointing right, light grey to white with a dark outline), the ring that marks
a position on the palette (dark grey, about one pixel thick, clear inside and out) and the pipette
(a black bulb at the top right, a light blue glass tube down to the bottom left). Every pixel is
computed here with the shape helpers of gen_editor_images.py; nothing is taken from another program.

PNG files are 8-bit RGBA, non-interlaced.

Usage: scripts/gen_colour_picker_images.py [output folder]   (default: resources/ beside this script)
"""

import os
import sys

from gen_editor_images import RESOURCES, Canvas, png, polygon, ring, rounded, stroke, union

SCALES = (("100", 1.0), ("125", 1.25), ("150", 1.5), ("200", 2.0))
ARROW_SIZES = {"100": (8, 9), "125": (10, 11), "150": (12, 14), "200": (16, 18)}
CIRCLE_SIZES = {"100": 9, "125": 11, "150": 14, "200": 18}
PIPETTE_SIZES = {"100": 20, "125": 25, "150": 30, "200": 40}

OUTLINE = (0x30, 0x30, 0x30)


def arrow(w, h):
    """Flat left side, point on the right, a vertical light grey to white gradient inside."""
    c = Canvas(w, h)
    mid = h / 2
    c.fill(polygon([(0, 0), (w * 0.45, 0), (w, mid), (w * 0.45, h), (0, h)]), OUTLINE)
    inner = polygon([(1, 1), (w * 0.45 - 0.4, 1), (w - 1.6, mid), (w * 0.45 - 0.4, h - 1), (1, h - 1)])

    def grad(x, y):
        if not inner(x, y):
            return None
        t = y / h
        v = round(0xD0 + (0xFF - 0xD0) * (1 - abs(2 * t - 1)))
        return ((v, v, v), 1.0)

    c.shade(grad)
    return c


def circle(size, scale):
    c = Canvas(size, size)
    r = size / 2
    c.fill(ring(r, r, r - 0.5 * scale - 0.5, max(1.0, 0.9 * scale)), (0x40, 0x40, 0x40))
    return c


def pipette(size):
    c = Canvas(size, size)
    u = size / 20.0
    blue, blue_edge = (0xA8, 0xD8, 0xF8), (0x30, 0x70, 0xB0)
    # Glass tube from the bulb's collar down to the tip at the bottom left.
    c.fill(stroke(3.2 * u, 16.8 * u, 11.6 * u, 8.4 * u, 3.6 * u), blue_edge)
    c.fill(stroke(3.6 * u, 16.4 * u, 11.2 * u, 8.8 * u, 1.9 * u), blue)
    c.fill(stroke(1.2 * u, 18.8 * u, 3.0 * u, 17.0 * u, 1.3 * u), blue_edge)
    # Collar and bulb.
    c.fill(stroke(10.0 * u, 6.8 * u, 13.2 * u, 10.0 * u, 2.2 * u), (0x20, 0x20, 0x20))
    c.fill(union(rounded(12.0 * u, 1.0 * u, 19.0 * u, 8.0 * u, 3.4 * u),
                 stroke(11.8 * u, 8.2 * u, 14.5 * u, 5.5 * u, 3.4 * u)), (0, 0, 0))
    return c


def images():
    out = {}
    for name, scale in SCALES:
        w, h = ARROW_SIZES[name]
        out["ColorBarArrow%s.png" % name] = png(arrow(w, h))
        out["ColorDlgCircle%s.png" % name] = png(circle(CIRCLE_SIZES[name], scale))
        out["Pipette%s.png" % name] = png(pipette(PIPETTE_SIZES[name]))
    return out


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else RESOURCES
    for name, data in images().items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
