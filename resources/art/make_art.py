#!/usr/bin/env python3
"""Draws the program's artwork and writes it as PNG files beside this script.

Only the standard library is used (zlib + struct write the PNGs), so the artwork can be
regenerated anywhere:  python3 resources/art/make_art.py

Every strip of state images uses yellow (255, 255, 0) as its transparent colour, like the window
expects; the cursors and the icon carry a real alpha channel instead.
"""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
YELLOW = (255, 255, 0, 255)
CLEAR = (0, 0, 0, 0)


class Canvas:
    def __init__(self, w, h, fill=(0, 0, 0, 255)):
        self.w, self.h = w, h
        self.px = [list(fill) for _ in range(w * h)]

    def set(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            a = c[3] / 255.0 if len(c) > 3 else 1.0
            p = self.px[y * self.w + x]
            if a >= 1.0:
                p[:] = list(c[:3]) + [255]
            else:
                for i in range(3):
                    p[i] = int(round(p[i] * (1 - a) + c[i] * a))
                p[3] = max(p[3], int(c[3]))

    def rect(self, x, y, w, h, c):
        for yy in range(y, y + h):
            for xx in range(x, x + w):
                self.set(xx, yy, c)

    def frame(self, x, y, w, h, c):
        self.rect(x, y, w, 1, c)
        self.rect(x, y + h - 1, w, 1, c)
        self.rect(x, y, 1, h, c)
        self.rect(x + w - 1, y, 1, h, c)

    def vgradient(self, x, y, w, h, top, bottom):
        for yy in range(h):
            t = yy / max(1, h - 1)
            c = tuple(int(round(top[i] + (bottom[i] - top[i]) * t)) for i in range(3)) + (255,)
            self.rect(x, y + yy, w, 1, c)

    def line(self, x0, y0, x1, y1, c, width=1.0):
        # Anti-aliased thick line by distance to the segment.
        minx, maxx = int(min(x0, x1) - width - 1), int(max(x0, x1) + width + 1)
        miny, maxy = int(min(y0, y1) - width - 1), int(max(y0, y1) + width + 1)
        dx, dy = x1 - x0, y1 - y0
        ll = dx * dx + dy * dy or 1e-9
        for yy in range(miny, maxy + 1):
            for xx in range(minx, maxx + 1):
                px, py = xx + 0.5, yy + 0.5
                t = max(0.0, min(1.0, ((px - x0) * dx + (py - y0) * dy) / ll))
                d = math.hypot(px - (x0 + t * dx), py - (y0 + t * dy))
                cov = max(0.0, min(1.0, width / 2 + 0.5 - d))
                if cov > 0:
                    self.set(xx, yy, c[:3] + (int(255 * cov),))

    def ring(self, cx, cy, r, c, width=1.0):
        for yy in range(int(cy - r - width - 1), int(cy + r + width + 2)):
            for xx in range(int(cx - r - width - 1), int(cx + r + width + 2)):
                d = abs(math.hypot(xx + 0.5 - cx, yy + 0.5 - cy) - r)
                cov = max(0.0, min(1.0, width / 2 + 0.5 - d))
                if cov > 0:
                    self.set(xx, yy, c[:3] + (int(255 * cov),))

    def disc(self, cx, cy, r, c):
        for yy in range(int(cy - r - 1), int(cy + r + 2)):
            for xx in range(int(cx - r - 1), int(cx + r + 2)):
                d = math.hypot(xx + 0.5 - cx, yy + 0.5 - cy)
                cov = max(0.0, min(1.0, r + 0.5 - d))
                if cov > 0:
                    self.set(xx, yy, c[:3] + (int(255 * cov),))

    def blit(self, other, ox, oy):
        for y in range(other.h):
            for x in range(other.w):
                self.px[(oy + y) * self.w + ox + x] = list(other.px[y * other.w + x])

    def save(self, name):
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
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(png)


def strip(count, w, h, draw):
    """A horizontal strip of `count` state images; draw(canvas, state) paints one of them."""
    out = Canvas(w * count, h, YELLOW)
    for state in range(count):
        c = Canvas(w, h, YELLOW)
        draw(c, state)
        out.blit(c, state * w, 0)
    return out


def title_button(glyph):
    def draw(c, state):
        bg = [(68, 68, 68), (96, 96, 96), (40, 40, 40)][state]
        c.rect(1, 1, c.w - 2, c.h - 2, bg + (255,))
        c.frame(1, 1, c.w - 2, c.h - 2, (128, 128, 128, 255))
        white = (235, 235, 235, 255)
        if glyph == "min":
            c.rect(6, 12, 8, 2, white)
        else:
            c.line(6.5, 5.5, 13.5, 12.5, white, 1.6)
            c.line(13.5, 5.5, 6.5, 12.5, white, 1.6)
    return draw


def search_button(c, state):
    top, bottom = [((92, 140, 210), (44, 88, 160)),
                   ((120, 168, 232), (60, 110, 186)),
                   ((40, 80, 150), (70, 115, 190))][state]
    c.vgradient(1, 1, c.w - 2, c.h - 2, top, bottom)
    c.frame(0, 0, c.w, c.h, (30, 50, 90, 255))
    white = (250, 250, 250, 255)
    # Magnifying glass, centred.
    c.ring(41, 10.5, 5.0, white, 2.0)
    c.line(44.8, 14.3, 50, 19.5, white, 2.6)


def file_button(c, state):
    bg = [(84, 84, 84), (110, 110, 110), (56, 56, 56)][state]
    c.rect(1, 1, c.w - 2, c.h - 2, bg + (255,))
    c.frame(0, 0, c.w, c.h, (96, 96, 96, 255))
    folder = (232, 184, 72, 255)
    dark = (190, 140, 40, 255)
    c.rect(8, 10, 10, 4, dark)
    c.rect(8, 13, 22, 16, folder)
    c.rect(8, 13, 22, 1, dark)
    # Small arrow into the folder: "load a file".
    white = (255, 255, 255, 255)
    c.line(19, 16, 19, 25, white, 1.6)
    c.line(15.5, 21.5, 19, 25, white, 1.6)
    c.line(22.5, 21.5, 19, 25, white, 1.6)


def skin():
    w, h = 200, 200
    c = Canvas(w, h, (68, 68, 68, 255))
    c.vgradient(0, 0, w, 30, (56, 72, 104), (36, 48, 72))
    c.rect(0, 30, w, 58, (68, 68, 68, 255))
    c.rect(0, h - 42, w, 42, (60, 60, 60, 255))
    c.frame(0, 0, w, h, (24, 24, 24, 255))
    c.frame(1, 1, w - 2, h - 2, (96, 96, 96, 255))
    return c


def progress_pattern():
    c = Canvas(16, 16, (0, 0, 0, 255))
    for y in range(16):
        for x in range(16):
            stripe = ((x + y) // 4) % 2
            base = (70, 150, 235) if stripe else (48, 118, 205)
            shade = 1.0 - 0.25 * abs(y - 7.5) / 7.5
            c.set(x, y, tuple(int(v * shade) for v in base) + (255,))
    return c


def hand_cursor(pressed):
    c = Canvas(32, 32, CLEAR)
    black, white = (0, 0, 0, 255), (255, 255, 255, 255)
    # A pointing hand built from rounded bars: index finger up, three folded fingers, palm.
    shapes = [(9, 3, 4, 15), (13, 10, 4, 9), (17, 11, 4, 8), (21, 12, 4, 8), (8, 16, 17, 10)]
    if pressed:
        shapes[0] = (9, 7, 4, 11)
    for x, y, w, h in shapes:
        c.rect(x - 1, y - 1, w + 2, h + 2, black)
    for x, y, w, h in shapes:
        c.rect(x, y, w, h, white)
    c.rect(5, 15, 3, 4, black)
    c.rect(6, 16, 3, 3, white)
    return c


def icon():
    c = Canvas(64, 64, CLEAR)
    c.disc(32, 32, 30, (44, 88, 160, 255))
    c.ring(32, 32, 30, (24, 48, 96, 255), 2.0)
    white = (250, 250, 250, 255)
    # A camera body with its lens: a device on the network.
    c.rect(15, 24, 26, 18, white)
    c.rect(41, 28, 9, 10, white)
    c.disc(25, 33, 6, (44, 88, 160, 255))
    c.disc(25, 33, 3, white)
    c.rect(19, 46, 26, 2, white)
    c.rect(31, 42, 2, 4, white)
    return c


def main():
    row = Canvas(1, 20, (0, 0, 0, 255))
    row.save("134.png")
    skin().save("142.png")
    strip(3, 20, 18, title_button("min")).save("143.png")
    strip(3, 20, 18, title_button("close")).save("144.png")
    strip(3, 38, 38, file_button).save("145.png")
    strip(3, 90, 24, search_button).save("146.png")
    progress_pattern().save("150.png")
    hand_cursor(False).save("136.png")
    hand_cursor(True).save("137.png")
    icon().save("280.png")


if __name__ == "__main__":
    main()
