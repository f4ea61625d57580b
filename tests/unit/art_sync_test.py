#!/usr/bin/env python3
"""Redraws the artwork with make_art.py into a scratch folder and compares it with the committed
files: the same set of files, and each image with the same size and the same pixels (PNG bytes may
differ between zlib versions, the pixels may not). Also checks the sizes the window relies on.

    art_sync_test.py RESOURCES_ART_DIR
"""
import os
import struct
import subprocess
import sys
import tempfile
import zlib

# Resource id -> (width, height) of the whole file.
SIZES = {
    "134.png": (1, 20),
    "136.png": (32, 32),
    "137.png": (32, 32),
    "143.png": (60, 18),
    "144.png": (60, 18),
    "145.png": (114, 38),
    "146.png": (270, 24),
    "150.png": (16, 16),
}


def png_pixels(path):
    """(width, height, raw scanlines) of a PNG; the scanlines decompressed, filters left as stored."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(path + ": not a PNG")
    pos, idat, size = 8, b"", None
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        tag = data[pos + 4:pos + 8]
        body = data[pos + 8:pos + 8 + length]
        if tag == b"IHDR":
            size = struct.unpack(">II", body[:8])
        elif tag == b"IDAT":
            idat += body
        pos += 12 + length
    return size[0], size[1], zlib.decompress(idat)


def files_under(root):
    out = set()
    for folder, _, names in os.walk(root):
        for name in names:
            if name.endswith((".png", ".svg")):
                out.add(os.path.relpath(os.path.join(folder, name), root))
    return out


def main():
    art = os.path.abspath(sys.argv[1])
    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        subprocess.run([sys.executable, os.path.join(art, "make_art.py"), scratch], check=True)
        drawn, committed = files_under(scratch), files_under(art)
        for name in sorted(drawn - committed):
            failures.append(name + ": drawn by make_art.py but not committed")
        for name in sorted(committed - drawn):
            failures.append(name + ": committed but no longer drawn by make_art.py")
        for name in sorted(drawn & committed):
            a, b = os.path.join(scratch, name), os.path.join(art, name)
            if name.endswith(".svg"):
                same = open(a, "rb").read() == open(b, "rb").read()
            else:
                same = png_pixels(a) == png_pixels(b)
            if not same:
                failures.append(name + ": differs from what make_art.py draws (run it and commit the result)")
    for name, size in SIZES.items():
        w, h, _ = png_pixels(os.path.join(art, name))
        if (w, h) != size:
            failures.append("%s: %dx%d, the window expects %dx%d" % (name, w, h, size[0], size[1]))
    for folder in sorted(os.listdir(os.path.join(art, "icons", "hicolor"))):
        if folder != "scalable":
            n = int(folder.split("x")[0])
            w, h, _ = png_pixels(os.path.join(art, "icons", "hicolor", folder, "apps", "vlassistant.png"))
            if (w, h) != (n, n):
                failures.append("icon %s is %dx%d" % (folder, w, h))
    for line in failures:
        print("FAIL", line)
    checked = len(files_under(art))
    print("%d passed, %d failed" % (checked - len(failures) if checked >= len(failures) else 0, len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
