#!/usr/bin/env python3
"""Draws the program's artwork and writes it as PNG (and one SVG) files.

    python3 resources/art/make_art.py            # rewrites the files beside this script
    python3 resources/art/make_art.py OUTDIR     # writes them under OUTDIR instead

Only the standard library is used (zlib + struct write the PNGs), so the artwork can be
regenerated anywhere, and the test suite redraws it to check that the committed files are what
this script draws. Change a colour or a shape here, run the script, commit the images.

What is drawn, by resource id (the window loads them by these numbers):
  134  row height of the device list (1 x 20)
  136  link cursor, 137 pressed-link cursor (32 x 32, with alpha)
  142  the window skin, stretched in nine pieces (corners 11 wide, top band 88, bottom band 42)
  143  minimise button, 144 close button: 3 states of 20 x 18 (normal, hover, pressed)
  145  upgrade-file button: 3 states of 38 x 38
  146  Search button: 3 states of 90 x 24
  150  progress bar pattern (16 x 16, tiles)
  280  window icon (64 x 64)
and the desktop icon: icons/hicolor/NxN/apps/vlassistant.png in the usual sizes plus
icons/hicolor/scalable/apps/vlassistant.svg, both made from one list of shapes (ICON_SHAPES).

State strips use yellow (255, 255, 0) as their transparent colour, the way the window masks them.
Their outline is drawn hard (a pixel is either key colour or button) so that no pixel mixes the
key colour into the button; everything inside the outline is anti-aliased.
"""
import math
import os
import struct
import sys
import zlib

YELLOW = (255, 255, 0)
CLEAR = (0, 0, 0, 0)

# The window's colours: the body is the dialog brush 0x444444, the title strip a deep slate blue.
BODY = (68, 68, 68)
TITLE_TOP = (62, 82, 120)
TITLE_BOTTOM = (30, 41, 64)
TITLE_HEIGHT = 30
OUTLINE = (18, 18, 20)


def lerp(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


def clamp01(v):
    return 0.0 if v < 0.0 else 1.0 if v > 1.0 else v


# ---- Signed distances (negative inside), in pixel units ----

def sd_rrect(px, py, x0, y0, x1, y1, r):
    cx, cy = (x0 + x1) / 2.0, (y0 + y1) / 2.0
    hx, hy = (x1 - x0) / 2.0 - r, (y1 - y0) / 2.0 - r
    qx, qy = abs(px - cx) - hx, abs(py - cy) - hy
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0) - r


def sd_circle(px, py, cx, cy, r):
    return math.hypot(px - cx, py - cy) - r


def sd_convex(px, py, pts):
    """Convex polygon given clockwise in screen coordinates (y down)."""
    d = -1e9
    n = len(pts)
    for i in range(n):
        ax, ay = pts[i]
        bx, by = pts[(i + 1) % n]
        ex, ey = bx - ax, by - ay
        length = math.hypot(ex, ey) or 1e-9
        # Outward normal of a clockwise polygon in y-down coordinates.
        nx, ny = ey / length, -ex / length
        d = max(d, (px - ax) * nx + (py - ay) * ny)
    return d


def sd_segment(px, py, ax, ay, bx, by, width):
    dx, dy = bx - ax, by - ay
    ll = dx * dx + dy * dy or 1e-9
    t = clamp01(((px - ax) * dx + (py - ay) * dy) / ll)
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy)) - width / 2.0


class Canvas:
    def __init__(self, w, h, fill=(0, 0, 0, 255)):
        self.w, self.h = w, h
        fill = tuple(fill) + ((255,) if len(fill) == 3 else ())
        self.px = [list(fill) for _ in range(w * h)]

    def get(self, x, y):
        return tuple(self.px[y * self.w + x])

    def put(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y * self.w + x] = list(c[:3]) + [c[3] if len(c) > 3 else 255]

    def blend(self, x, y, c, coverage=1.0):
        """Source-over of colour c (alpha from c and coverage) onto pixel (x, y)."""
        if not (0 <= x < self.w and 0 <= y < self.h) or coverage <= 0.0:
            return
        a = coverage * ((c[3] if len(c) > 3 else 255) / 255.0)
        p = self.px[y * self.w + x]
        da = p[3] / 255.0
        oa = a + da * (1.0 - a)
        if oa <= 0.0:
            return
        for i in range(3):
            p[i] = int(round((c[i] * a + p[i] * da * (1.0 - a)) / oa))
        p[3] = int(round(oa * 255))

    def rect(self, x, y, w, h, c):
        for yy in range(max(0, y), min(self.h, y + h)):
            for xx in range(max(0, x), min(self.w, x + w)):
                self.put(xx, yy, c)

    def vgradient(self, x, y, w, h, top, bottom):
        for yy in range(h):
            self.rect(x, y + yy, w, 1, lerp(top, bottom, yy / max(1, h - 1)))

    def shape(self, sdf, bbox, paint, hard=False):
        """Fills the pixels where sdf(px, py) < 0; paint is a colour or f(x, y) -> colour.
        Anti-aliased by the distance at the pixel centre, unless hard (then all or nothing)."""
        x0, y0, x1, y1 = bbox
        for y in range(max(0, int(math.floor(y0)) - 1), min(self.h, int(math.ceil(y1)) + 1)):
            for x in range(max(0, int(math.floor(x0)) - 1), min(self.w, int(math.ceil(x1)) + 1)):
                d = sdf(x + 0.5, y + 0.5)
                cov = (1.0 if d < 0.0 else 0.0) if hard else clamp01(0.5 - d)
                if cov > 0.0:
                    c = paint(x, y) if callable(paint) else paint
                    if hard:
                        self.put(x, y, c)
                    else:
                        self.blend(x, y, c, cov)

    def blit(self, other, ox, oy):
        for y in range(other.h):
            for x in range(other.w):
                self.px[(oy + y) * self.w + ox + x] = list(other.px[y * other.w + x])

    def save(self, path):
        raw = bytearray()
        for y in range(self.h):
            raw.append(0)
            for x in range(self.w):
                raw.extend(bytes(self.px[y * self.w + x]))

        def chunk(tag, data):
            body = tag + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

        png = b"\x89PNG\r\n\x1a\n"
        png += chunk(b"IHDR", struct.pack(">IIBBBBB", self.w, self.h, 8, 6, 0, 0, 0))
        png += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
        png += chunk(b"IEND", b"")
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(png)


def rekey(c, face):
    """Puts the key colour back on every pixel outside the hard outline `face` (a signed
    distance), so no anti-aliased edge leaves a mix of key colour and button behind."""
    for y in range(c.h):
        for x in range(c.w):
            if face(x + 0.5, y + 0.5) >= 0.0:
                c.put(x, y, YELLOW)


def strip(count, w, h, draw):
    """A horizontal strip of `count` state images on the key colour; draw(canvas, state)."""
    out = Canvas(w * count, h, YELLOW)
    for state in range(count):
        c = Canvas(w, h, YELLOW)
        draw(c, state)
        out.blit(c, state * w, 0)
    return out


# ---- The window skin (142) ----

SKIN_W, SKIN_H = 64, 200
TOP_BAND, BOTTOM_BAND, CORNER = 88, 42, 11


def title_colour(y):
    return lerp(TITLE_TOP, TITLE_BOTTOM, y / (TITLE_HEIGHT - 1))


def skin():
    w, h = SKIN_W, SKIN_H
    c = Canvas(w, h, BODY)
    # Title strip: a slate gradient with a light line along its top and a dark one under it.
    for y in range(TITLE_HEIGHT):
        c.rect(0, y, w, 1, title_colour(y))
    c.rect(0, 1, w, 1, (96, 118, 160))
    c.rect(0, TITLE_HEIGHT, w, 1, (22, 28, 40))
    c.rect(0, TITLE_HEIGHT + 1, w, 1, (92, 92, 92))
    # Tool band under the title (Search and the progress bar): fades into the body.
    c.vgradient(0, TITLE_HEIGHT + 2, w, 30, (80, 80, 80), BODY)
    # Bottom band (upgrade file, user name, password): a groove along its top, then the body colour,
    # which the labels there fill their background with.
    c.rect(0, h - BOTTOM_BAND, w, 1, (44, 44, 44))
    c.rect(0, h - BOTTOM_BAND + 1, w, 1, (90, 90, 90))
    # Frame: a dark outline and a light inner line (slate along the title strip).
    for y in range(h):
        inner = (88, 108, 148) if y < TITLE_HEIGHT else (98, 98, 98)
        c.put(1, y, inner)
        c.put(w - 2, y, inner)
        c.put(0, y, OUTLINE)
        c.put(w - 1, y, OUTLINE)
    c.rect(1, h - 2, w - 2, 1, (50, 50, 50))
    c.rect(0, 0, w, 1, OUTLINE)
    c.rect(0, h - 1, w, 1, OUTLINE)
    # The cut corners: the window drops the 10 pixels of each corner outside its diagonal (the
    # triangles of 4 and 5 pixels give the same ten), and the outline follows the diagonal.
    for (ox, oy, sx, sy, n) in ((0, 0, 1, 1, 4), (w - 1, 0, -1, 1, 4), (0, h - 1, 1, -1, 4), (w - 1, h - 1, -1, -1, 4)):
        for i in range(n + 2):
            for j in range(n + 2):
                x, y = ox + sx * i, oy + sy * j
                if i + j < n:
                    c.put(x, y, OUTLINE)  # cut away by the window's shape
                elif i + j == n:
                    c.put(x, y, OUTLINE)
                elif i + j == n + 1 and i > 0 and j > 0:
                    c.put(x, y, (98, 98, 98) if oy else (88, 108, 148))
    return c


# ---- Title buttons (143, 144) ----

def title_button(kind):
    hover_fill = (196, 52, 44) if kind == "close" else (92, 114, 156)
    pressed_fill = (140, 30, 26) if kind == "close" else (24, 33, 52)

    def draw(c, state):
        # The button sits at y = 6 on the title strip: its normal face is that strip, so only the
        # glyph shows; hover and pressed light up a rounded face.
        def face(x, y):
            if state == 0:
                return title_colour(6 + y)
            top, bottom = (hover_fill, lerp(hover_fill, (0, 0, 0), 0.25)) if state == 1 else (pressed_fill, pressed_fill)
            return lerp(top, bottom, y / (c.h - 1))

        outline = lambda px, py: sd_rrect(px, py, 0, 0, c.w, c.h, 3.5)
        c.shape(outline, (0, 0, c.w, c.h), face, hard=True)
        if state == 1:
            c.shape(lambda px, py: abs(sd_rrect(px, py, 0.5, 0.5, c.w - 0.5, c.h - 0.5, 3)) - 0.5,
                    (0, 0, c.w, c.h), (255, 255, 255, 70))
        glyph = (250, 250, 250) if state else (226, 232, 242)
        dy = 1 if state == 2 else 0
        if kind == "min":
            c.shape(lambda px, py: sd_rrect(px, py, 5.5, 11.5 + dy, 14.5, 13.5 + dy, 0.8), (5, 11, 15, 15), glyph)
        else:
            for ax, ay, bx, by in ((6.5, 5.5, 13.5, 12.5), (13.5, 5.5, 6.5, 12.5)):
                c.shape(lambda px, py, ax=ax, ay=ay, bx=bx, by=by: sd_segment(px, py, ax, ay + dy, bx, by + dy, 1.9),
                        (5, 4, 15, 15), glyph)
        rekey(c, outline)
    return draw


# ---- Search (146) and upgrade-file (145) buttons ----

def raised_face(c, state, top, bottom, border, radius):
    """A rounded button face with a gradient, a light top edge and a darker border."""
    if state == 1:
        top, bottom = lerp(top, (255, 255, 255), 0.18), lerp(bottom, (255, 255, 255), 0.12)
    elif state == 2:
        top, bottom = lerp(bottom, (0, 0, 0), 0.15), lerp(top, (0, 0, 0), 0.05)
    w, h = c.w, c.h
    outline = lambda px, py: sd_rrect(px, py, 0, 0, w, h, radius)
    c.shape(outline, (0, 0, w, h), lambda x, y: lerp(top, bottom, y / (h - 1)), hard=True)
    c.shape(lambda px, py: abs(sd_rrect(px, py, 0.5, 0.5, w - 0.5, h - 0.5, radius - 0.5)) - 0.5,
            (0, 0, w, h), border + (255,))
    if state != 2:
        c.shape(lambda px, py: sd_rrect(px, py, radius, 1.2, w - radius, 1.9, 0.3), (0, 0, w, 3),
                (255, 255, 255, 90))
    return outline


def search_button(c, state):
    outline = raised_face(c, state, (84, 146, 226), (32, 84, 168), (18, 44, 96), 4.0)
    d = 1 if state == 2 else 0
    # Magnifying glass, with a soft shadow under it.
    for colour, off in (((0, 20, 60, 110), 1), ((252, 252, 252, 255), 0)):
        o = off + d
        c.shape(lambda px, py, o=o: abs(sd_circle(px, py, 42.5 + o, 10.5 + o, 5.2)) - 1.1, (35, 3, 51, 19), colour)
        c.shape(lambda px, py, o=o: sd_segment(px, py, 46.4 + o, 14.4 + o, 51.2 + o, 19.2 + o, 2.8),
                (44, 12, 54, 22), colour)
    rekey(c, outline)


def file_button(c, state):
    outline = raised_face(c, state, (96, 96, 96), (62, 62, 62), (30, 30, 30), 5.0)
    d = 1 if state == 2 else 0
    back, front, edge = (214, 160, 50), (246, 196, 78), (150, 104, 24)
    # A folder: its back with the tab, then the front leaf.
    c.shape(lambda px, py: sd_rrect(px, py, 7 + d, 9 + d, 18 + d, 15 + d, 1.5), (6, 8, 20, 16), back)
    c.shape(lambda px, py: sd_rrect(px, py, 7 + d, 12 + d, 31 + d, 29 + d, 2.0), (6, 11, 33, 31), edge)
    c.shape(lambda px, py: sd_rrect(px, py, 7.8 + d, 12.8 + d, 30.2 + d, 28.2 + d, 1.5), (6, 11, 33, 31),
            lambda x, y: lerp(front, back, (y - 12) / 17.0))
    # An arrow into it: load the firmware file from here.
    white = (255, 255, 255)
    c.shape(lambda px, py: sd_segment(px, py, 19 + d, 16 + d, 19 + d, 25 + d, 2.2), (16, 14, 23, 28), white)
    c.shape(lambda px, py: sd_convex(px, py, [(14.5 + d, 21.5 + d), (23.5 + d, 21.5 + d), (19 + d, 26.5 + d)]),
            (13, 20, 25, 28), white)
    rekey(c, outline)


# ---- Progress pattern (150), row height (134), cursors (136, 137) ----

def progress_pattern():
    c = Canvas(16, 16)
    for y in range(16):
        for x in range(16):
            stripe = ((x + y) // 4) % 2
            base = (76, 160, 240) if stripe else (46, 120, 212)
            shade = 1.12 - 0.32 * abs(y - 5.5) / 10.5
            c.put(x, y, tuple(min(255, int(v * shade)) for v in base))
    return c


def row_height():
    return Canvas(1, 20, (0, 0, 0))


def hand_cursor(pressed):
    """A pointing hand; its hot spot, the tip of the index finger, is at (11, 3)."""
    c = Canvas(32, 32, CLEAR)
    finger_top = 7.5 if pressed else 3.5
    capsules = [
        (11, finger_top + 1.6, 11, 17, 3.6),  # index finger
        (14.8, 12.5, 14.8, 19, 3.4),
        (18.4, 13.2, 18.4, 20, 3.4),
        (22, 14.2, 22, 21, 3.2),
        (6.4, 18.2, 9.4, 21.6, 3.2),  # thumb
    ]
    palm = (9.2, 16.0, 23.8, 27.5, 3.5)

    def sdf(px, py, grow):
        d = sd_rrect(px, py, palm[0] - grow, palm[1] - grow, palm[2] + grow, palm[3] + grow, palm[4] + grow)
        for ax, ay, bx, by, wd in capsules:
            d = min(d, sd_segment(px, py, ax, ay, bx, by, wd + 2 * grow))
        return d

    c.shape(lambda px, py: sdf(px, py, 1.1), (0, 0, 32, 32), (0, 0, 0))
    c.shape(lambda px, py: sdf(px, py, 0.0), (0, 0, 32, 32), (255, 255, 255))
    # Creases between the folded fingers.
    for x in (13.0, 16.6, 20.2):
        c.shape(lambda px, py, x=x: sd_segment(px, py, x, 15.8, x, 18.6, 0.9), (x - 2, 14, x + 2, 20), (168, 168, 168))
    return c


# ---- The program's icon (280 and the desktop icon), from one list of shapes ----
# Coordinates are in a 0..1 square. Kinds: ("rrect", x0, y0, x1, y1, r), ("circle", cx, cy, r),
# ("poly", [(x, y), ...] clockwise), ("ring", cx, cy, r, width). Paint: an RGB colour or
# ("vgrad", top, bottom, y0, y1).

ICON_SHAPES = [
    # Badge: a rounded square in network blue.
    (("rrect", 0.06, 0.06, 0.94, 0.94, 0.19), ("vgrad", (70, 140, 232), (24, 62, 146), 0.06, 0.94)),
    (("rrect", 0.09, 0.09, 0.91, 0.50, 0.16), (255, 255, 255, 34)),
    # A security camera on its bracket.
    (("rrect", 0.37, 0.57, 0.45, 0.73, 0.02), (210, 222, 238)),
    (("rrect", 0.25, 0.71, 0.57, 0.77, 0.025), (210, 222, 238)),
    (("poly", [(0.16, 0.30), (0.64, 0.30), (0.64, 0.58), (0.16, 0.58)]), ("vgrad", (255, 255, 255), (214, 226, 242), 0.30, 0.58)),
    (("rrect", 0.14, 0.27, 0.66, 0.33, 0.03), (255, 255, 255)),
    (("poly", [(0.64, 0.34), (0.78, 0.29), (0.78, 0.59), (0.64, 0.54)]), ("vgrad", (238, 244, 252), (196, 210, 232), 0.29, 0.59)),
    (("circle", 0.27, 0.40, 0.035), (232, 64, 52)),
    # A green badge with an arrow: firmware goes up.
    (("circle", 0.72, 0.72, 0.205), (255, 255, 255)),
    (("circle", 0.72, 0.72, 0.17), ("vgrad", (88, 200, 110), (30, 142, 70), 0.55, 0.89)),
    (("poly", [(0.72, 0.595), (0.815, 0.70), (0.755, 0.70), (0.755, 0.83), (0.685, 0.83), (0.685, 0.70), (0.625, 0.70)]), (255, 255, 255)),
]


def shape_sdf(kind, s):
    if kind[0] == "rrect":
        _, x0, y0, x1, y1, r = kind
        return lambda px, py: sd_rrect(px, py, x0 * s, y0 * s, x1 * s, y1 * s, r * s), (x0 * s, y0 * s, x1 * s, y1 * s)
    if kind[0] == "circle":
        _, cx, cy, r = kind
        return lambda px, py: sd_circle(px, py, cx * s, cy * s, r * s), ((cx - r) * s, (cy - r) * s, (cx + r) * s, (cy + r) * s)
    if kind[0] == "poly":
        pts = [(x * s, y * s) for x, y in kind[1]]
        # A concave outline (the arrow) is the union of convex parts: head triangle and shaft.
        if len(pts) == 7:
            head = [pts[0], pts[1], pts[6]]
            shaft = [pts[2], pts[3], pts[4], pts[5]]
            f = lambda px, py: min(sd_convex(px, py, head), sd_convex(px, py, shaft))
        else:
            f = lambda px, py: sd_convex(px, py, pts)
        xs, ys = [p[0] for p in pts], [p[1] for p in pts]
        return f, (min(xs), min(ys), max(xs), max(ys))
    raise ValueError(kind)


def icon_png(size):
    c = Canvas(size, size, CLEAR)
    for kind, paint in ICON_SHAPES:
        sdf, bbox = shape_sdf(kind, size)
        if isinstance(paint[0], str):
            _, top, bottom, y0, y1 = paint
            fill = lambda x, y, top=top, bottom=bottom, y0=y0, y1=y1: lerp(top, bottom, clamp01(((y + 0.5) / size - y0) / (y1 - y0)))
        else:
            fill = paint
        c.shape(sdf, bbox, fill)
    return c


def icon_svg():
    defs, body = [], []

    def colour(c):
        return "#%02x%02x%02x" % c[:3]

    for n, (kind, paint) in enumerate(ICON_SHAPES):
        attrs = ""
        if isinstance(paint[0], str):
            _, top, bottom, y0, y1 = paint
            defs.append('    <linearGradient id="g%d" gradientUnits="userSpaceOnUse" x1="0" y1="%g" x2="0" y2="%g">'
                        '<stop offset="0" stop-color="%s"/><stop offset="1" stop-color="%s"/></linearGradient>'
                        % (n, y0 * 256, y1 * 256, colour(top), colour(bottom)))
            attrs = 'fill="url(#g%d)"' % n
        else:
            attrs = 'fill="%s"' % colour(paint)
            if len(paint) > 3:
                attrs += ' fill-opacity="%.3f"' % (paint[3] / 255.0)
        if kind[0] == "rrect":
            _, x0, y0, x1, y1, r = kind
            body.append('  <rect x="%g" y="%g" width="%g" height="%g" rx="%g" %s/>'
                        % (x0 * 256, y0 * 256, (x1 - x0) * 256, (y1 - y0) * 256, r * 256, attrs))
        elif kind[0] == "circle":
            _, cx, cy, r = kind
            body.append('  <circle cx="%g" cy="%g" r="%g" %s/>' % (cx * 256, cy * 256, r * 256, attrs))
        else:
            pts = " ".join("%g,%g" % (x * 256, y * 256) for x, y in kind[1])
            body.append('  <polygon points="%s" %s/>' % (pts, attrs))
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 256 256">\n'
            '  <defs>\n' + "\n".join(defs) + '\n  </defs>\n' + "\n".join(body) + "\n</svg>\n")


ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)


def main():
    out = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    row_height().save(os.path.join(out, "134.png"))
    skin().save(os.path.join(out, "142.png"))
    strip(3, 20, 18, title_button("min")).save(os.path.join(out, "143.png"))
    strip(3, 20, 18, title_button("close")).save(os.path.join(out, "144.png"))
    strip(3, 38, 38, file_button).save(os.path.join(out, "145.png"))
    strip(3, 90, 24, search_button).save(os.path.join(out, "146.png"))
    progress_pattern().save(os.path.join(out, "150.png"))
    hand_cursor(False).save(os.path.join(out, "136.png"))
    hand_cursor(True).save(os.path.join(out, "137.png"))
    icon_png(64).save(os.path.join(out, "280.png"))
    hicolor = os.path.join(out, "icons", "hicolor")
    for size in ICON_SIZES:
        icon_png(size).save(os.path.join(hicolor, "%dx%d" % (size, size), "apps", "vlassistant.png"))
    os.makedirs(os.path.join(hicolor, "scalable", "apps"), exist_ok=True)
    with open(os.path.join(hicolor, "scalable", "apps", "vlassistant.svg"), "w", encoding="utf-8") as f:
        f.write(icon_svg())


if __name__ == "__main__":
    main()
