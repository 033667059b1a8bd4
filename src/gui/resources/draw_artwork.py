#!/usr/bin/env python3
"""Draws Quorell's artwork as RGBA PNG files: the application icon at every
size the window manager may ask for, and the three 48 x 48 tool pictures
(also at 72 and 96 pixels for displays at 1.5 and 2 times the scale);
and the application icon once more as SVG, for the desktop's scalable theme.

The pictures are plain vector shapes rasterised with 4 x 4 supersampling, so
the script needs nothing beyond the standard library. Run it from this folder
after changing a drawing and commit the PNG files it writes; the build embeds
those files, it never runs this script.
"""

import math
import struct
import zlib

SS = 4  # samples per pixel along each axis


def write_png(path, size, pixels):
    """pixels: rows of (r, g, b, a) tuples, straight alpha, 0..255."""
    raw = bytearray()
    for row in pixels:
        raw.append(0)
        for r, g, b, a in row:
            raw += bytes((r, g, b, a))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


class Canvas:
    """Premultiplied RGBA floats; shapes are given in a 0..1 unit square."""

    def __init__(self, size):
        self.size = size
        self.px = [[[0.0, 0.0, 0.0, 0.0] for _ in range(size)] for _ in range(size)]

    def fill(self, inside, bbox, color, alpha=1.0):
        x0, y0, x1, y1 = bbox
        n = self.size
        px0 = max(0, int(math.floor(x0 * n)))
        py0 = max(0, int(math.floor(y0 * n)))
        px1 = min(n, int(math.ceil(x1 * n)))
        py1 = min(n, int(math.ceil(y1 * n)))
        r, g, b = (c / 255.0 for c in color)
        step = 1.0 / (n * SS)
        for py in range(py0, py1):
            for px in range(px0, px1):
                hits = 0
                for sy in range(SS):
                    y = (py * SS + sy + 0.5) * step
                    for sx in range(SS):
                        x = (px * SS + sx + 0.5) * step
                        if inside(x, y):
                            hits += 1
                if hits == 0:
                    continue
                a = alpha * hits / (SS * SS)
                p = self.px[py][px]
                p[0] = r * a + p[0] * (1 - a)
                p[1] = g * a + p[1] * (1 - a)
                p[2] = b * a + p[2] * (1 - a)
                p[3] = a + p[3] * (1 - a)

    def rows(self):
        out = []
        for row in self.px:
            line = []
            for r, g, b, a in row:
                if a <= 0:
                    line.append((0, 0, 0, 0))
                    continue
                line.append(tuple(min(255, int(round(c / a * 255))) for c in (r, g, b)) + (int(round(a * 255)),))
            out.append(line)
        return out

    # Shapes ------------------------------------------------------------

    def rect(self, x0, y0, x1, y1, color, radius=0.0, alpha=1.0):
        def inside(x, y):
            if x < x0 or x > x1 or y < y0 or y > y1:
                return False
            if radius <= 0:
                return True
            cx = min(max(x, x0 + radius), x1 - radius)
            cy = min(max(y, y0 + radius), y1 - radius)
            return (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius

        self.fill(inside, (x0, y0, x1, y1), color, alpha)

    def frame(self, x0, y0, x1, y1, width, outer, inner, radius=0.0):
        self.rect(x0, y0, x1, y1, outer, radius)
        self.rect(x0 + width, y0 + width, x1 - width, y1 - width, inner, max(0.0, radius - width))

    def circle(self, cx, cy, r, color, hole=0.0):
        def inside(x, y):
            d = (x - cx) ** 2 + (y - cy) ** 2
            return hole * hole <= d <= r * r

        self.fill(inside, (cx - r, cy - r, cx + r, cy + r), color)

    def polygon(self, points, color):
        xs = [p[0] for p in points]
        ys = [p[1] for p in points]

        def inside(x, y):
            result = False
            j = len(points) - 1
            for i in range(len(points)):
                xi, yi = points[i]
                xj, yj = points[j]
                if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                    result = not result
                j = i
            return result

        self.fill(inside, (min(xs), min(ys), max(xs), max(ys)), color)

    def gear(self, cx, cy, r_out, r_root, r_hole, teeth, color):
        def inside(x, y):
            dx, dy = x - cx, y - cy
            d = math.hypot(dx, dy)
            if d < r_hole or d > r_out:
                return False
            if d <= r_root:
                return True
            # Teeth cover a little less than half of every pitch.
            phase = (math.atan2(dy, dx) / (2 * math.pi) * teeth) % 1.0
            return 0.28 <= phase <= 0.72

        self.fill(inside, (cx - r_out, cy - r_out, cx + r_out, cy + r_out), color)


# A fixed 15 x 15 module pattern: the three finder squares of a QR code and
# a scatter of data modules from a fixed seed, so every run draws the same.
def _qr_pattern(n=15):
    rows = [["."] * n for _ in range(n)]
    for ox, oy in ((0, 0), (n - 7, 0), (0, n - 7)):
        for y in range(7):
            for x in range(7):
                ring = x in (0, 6) or y in (0, 6)
                core = 2 <= x <= 4 and 2 <= y <= 4
                rows[oy + y][ox + x] = "1" if ring or core else "."
    seed = 0x5EED
    for y in range(n):
        for x in range(n):
            in_finder = (x < 8 and y < 8) or (x >= n - 8 and y < 8) or (x < 8 and y >= n - 8)
            if in_finder:
                continue
            seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
            rows[y][x] = "1" if (seed >> 16) & 1 else "."
    return ["".join(r) for r in rows]


QR_PATTERN = _qr_pattern()

INK = (28, 32, 40)
WHITE = (255, 255, 255)
LABEL_EDGE = (96, 104, 116)
GREY = (128, 134, 142)
GREY_DARK = (78, 84, 92)
GREY_LIGHT = (190, 195, 201)
GREEN = (34, 168, 64)
GREEN_DARK = (20, 112, 42)


def modules(c, x0, y0, module, pattern, rows=None):
    """One shape for the whole pattern, so touching modules leave no seams."""
    rows = len(pattern) if rows is None else rows
    cols = len(pattern[0])

    def inside(x, y):
        col = int((x - x0) // module)
        row = int((y - y0) // module)
        return 0 <= row < rows and 0 <= col < cols and pattern[row][col] == "1"

    c.fill(inside, (x0, y0, x0 + cols * module, y0 + rows * module), INK)


def barcode_label(c, x0, y0, x1, y1):
    side = x1 - x0
    c.frame(x0, y0, x1, y1, side * 0.045, LABEL_EDGE, WHITE, radius=side * 0.09)
    pad = side * 0.13
    modules(c, x0 + pad, y0 + pad, (side - 2 * pad) / len(QR_PATTERN), QR_PATTERN)


def app_icon(size):
    c = Canvas(size)
    barcode_label(c, 0.04, 0.04, 0.80, 0.80)
    c.gear(0.70, 0.70, 0.29, 0.22, 0.085, 9, GREY_DARK)
    c.circle(0.70, 0.70, 0.19, GREY, hole=0.085)
    return c


def tool_export(size=48):
    c = Canvas(size)
    barcode_label(c, 0.03, 0.10, 0.73, 0.80)
    arrow = [(0.40, 0.56), (0.68, 0.56), (0.68, 0.42), (0.97, 0.70),
             (0.68, 0.98), (0.68, 0.84), (0.40, 0.84)]
    c.polygon([(x + 0.015, y + 0.015) for x, y in arrow], GREEN_DARK)
    c.polygon(arrow, GREEN)
    return c


def tool_print(size=48):
    c = Canvas(size)
    # Paper feeding in at the back.
    c.frame(0.24, 0.04, 0.76, 0.40, 0.025, LABEL_EDGE, WHITE)
    # Printer body.
    c.rect(0.04, 0.30, 0.96, 0.72, GREY_DARK, radius=0.07)
    c.rect(0.08, 0.34, 0.92, 0.66, GREY, radius=0.05)
    c.rect(0.74, 0.40, 0.84, 0.46, GREEN)
    c.rect(0.16, 0.58, 0.84, 0.64, INK)
    # The printed page coming out at the front, with a barcode on it.
    c.frame(0.20, 0.56, 0.80, 0.98, 0.025, LABEL_EDGE, WHITE)
    modules(c, 0.34, 0.62, 0.32 / len(QR_PATTERN), QR_PATTERN, rows=11)
    return c


def tool_generate(size=48):
    c = Canvas(size)
    # Isometric cube of 3 x 3 x 3 small blocks, each face in its own shade.
    top = (150, 196, 236)
    left = (70, 130, 196)
    right = (44, 92, 152)
    cx, cy, s = 0.60, 0.42, 0.36  # centre of the front corner, edge length
    ux, uy = s * math.cos(math.radians(30)), s * 0.5

    def quad(origin, a, b, i, j, color):
        gap = 0.08
        o = (origin[0] + a[0] * (i + gap) / 3 + b[0] * (j + gap) / 3,
             origin[1] + a[1] * (i + gap) / 3 + b[1] * (j + gap) / 3)
        ea = (a[0] * (1 - 2 * gap) / 3, a[1] * (1 - 2 * gap) / 3)
        eb = (b[0] * (1 - 2 * gap) / 3, b[1] * (1 - 2 * gap) / 3)
        c.polygon([o, (o[0] + ea[0], o[1] + ea[1]),
                   (o[0] + ea[0] + eb[0], o[1] + ea[1] + eb[1]),
                   (o[0] + eb[0], o[1] + eb[1])], color)

    front = (cx, cy)
    c.polygon([(cx, cy - s), (cx + ux, cy - s + uy), (cx + ux, cy + uy), (cx, cy + s),
               (cx - ux, cy + uy), (cx - ux, cy - s + uy)], (30, 60, 100))
    for i in range(3):
        for j in range(3):
            quad((cx, cy), (-ux, -uy), (ux, -uy), i, j, top)
            quad(front, (-ux, -uy), (0, s), i, j, left)
            quad(front, (ux, -uy), (0, s), i, j, right)
    # Grey key in front: bow, shaft, bit.
    c.circle(0.25, 0.70, 0.19, GREY_DARK, hole=0.07)
    c.circle(0.25, 0.70, 0.15, GREY, hole=0.07)
    c.rect(0.40, 0.655, 0.96, 0.745, GREY_DARK, radius=0.02)
    c.rect(0.41, 0.67, 0.95, 0.73, GREY, radius=0.015)
    c.rect(0.74, 0.70, 0.80, 0.88, GREY_DARK)
    c.rect(0.86, 0.70, 0.92, 0.84, GREY_DARK)
    return c


# The application icon as SVG: the same shapes as app_icon(), in a 256-unit
# square, so the desktop can draw it at any size.

def _hex(color):
    return "#%02x%02x%02x" % color


def _num(v):
    return ("%.3f" % (v * 256)).rstrip("0").rstrip(".")


def _rounded_rect(x0, y0, x1, y1, r, color):
    return ('<rect x="%s" y="%s" width="%s" height="%s" rx="%s" fill="%s"/>'
            % (_num(x0), _num(y0), _num(x1 - x0), _num(y1 - y0), _num(r), _hex(color)))


def _circle_path(cx, cy, r):
    """A full circle as two arcs."""
    return ("M %s %s A %s %s 0 1 1 %s %s A %s %s 0 1 1 %s %s Z"
            % (_num(cx + r), _num(cy), _num(r), _num(r), _num(cx - r), _num(cy),
               _num(r), _num(r), _num(cx + r), _num(cy)))


def _gear_path(cx, cy, r_out, r_root, teeth):
    """Root circle with the teeth of Canvas.gear: each covers the phases
    0.28 to 0.72 of its pitch."""
    def point(r, phase):
        a = 2 * math.pi * phase / teeth
        return _num(cx + r * math.cos(a)), _num(cy + r * math.sin(a))

    parts = []
    for k in range(teeth):
        start, end = k + 0.28, k + 0.72
        x, y = point(r_root, start)
        parts.append(("M %s %s" if k == 0 else "A {r} {r} 0 0 1 %s %s".format(r=_num(r_root)))
                     % (x, y))
        parts.append("L %s %s" % point(r_out, start))
        parts.append("A %s %s 0 0 1 %s %s" % ((_num(r_out), _num(r_out)) + point(r_out, end)))
        parts.append("L %s %s" % point(r_root, end))
    parts.append("A %s %s 0 0 1 %s %s Z" % ((_num(r_root), _num(r_root)) + point(r_root, 0.28)))
    return " ".join(parts)


def app_icon_svg():
    x0, y0, x1, y1 = 0.04, 0.04, 0.80, 0.80
    side = x1 - x0
    width, radius = side * 0.045, side * 0.09
    pad = side * 0.13
    module = (side - 2 * pad) / len(QR_PATTERN)
    cells = []
    for row, line in enumerate(QR_PATTERN):
        for col, cell in enumerate(line):
            if cell == "1":
                cells.append("M %s %s h %s v %s h -%s Z" % (
                    _num(x0 + pad + col * module), _num(y0 + pad + row * module),
                    _num(module), _num(module), _num(module)))
    gear = _gear_path(0.70, 0.70, 0.29, 0.22, 9) + " " + _circle_path(0.70, 0.70, 0.085)
    ring = _circle_path(0.70, 0.70, 0.19) + " " + _circle_path(0.70, 0.70, 0.085)
    lines = [
        '<?xml version="1.0" encoding="UTF-8"?>',
        '<!-- Drawn by draw_artwork.py; edit the script, not this file. -->',
        '<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 256 256">',
        "  " + _rounded_rect(x0, y0, x1, y1, radius, LABEL_EDGE),
        "  " + _rounded_rect(x0 + width, y0 + width, x1 - width, y1 - width,
                             max(0.0, radius - width), WHITE),
        '  <path fill="%s" d="%s"/>' % (_hex(INK), " ".join(cells)),
        '  <path fill="%s" fill-rule="evenodd" d="%s"/>' % (_hex(GREY_DARK), gear),
        '  <path fill="%s" fill-rule="evenodd" d="%s"/>' % (_hex(GREY), ring),
        "</svg>",
    ]
    return "\n".join(lines) + "\n"


def main():
    for size in (16, 24, 32, 48, 64, 128, 256):
        write_png("app-icon-%d.png" % size, size, app_icon(size).rows())
    # The tool pictures also at 1.5 and 2 times, for scaled displays.
    for name, draw in (("export", tool_export), ("print", tool_print),
                       ("generate", tool_generate)):
        write_png("tool-%s.png" % name, 48, draw().rows())
        for size in (72, 96):
            write_png("tool-%s-%d.png" % (name, size), size, draw(size).rows())
    with open("app-icon.svg", "w") as f:
        f.write(app_icon_svg())


if __name__ == "__main__":
    main()
