#!/usr/bin/python3
"""Checks the generated skin: every catalogue id at its size and colour type, and the art at
twice the size (<id>@2x.png) at twice its picture's size.

Run: /usr/bin/python3 res/art/check_skin.py   (exit status 1 on any problem)
"""

import os
import struct
import sys

from PIL import Image

RES = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
KEY = (255, 128, 255)

SIZES = {170: (1100, 750), 183: (29, 30), 204: (25, 25), 219: (1500, 27), 221: (1500, 27),
         222: (3, 359), 223: (469, 4)}
for ids, size in (((184, 185, 205, 206, 209, 210, 224, 225), (27, 27)),
                  ((186, 187, 207, 208), (28, 27)), ((188, 189), (23, 18)),
                  ((190, 191, 198, 199, 200, 201), (141, 32)), ((192, 193), (21, 18)),
                  ((194, 195), (140, 32)), ((196, 197, 226, 227), (134, 48)),
                  ((202, 203, 211, 212, 213, 214, 215, 216, 217, 218), (38, 18))):
    for i in ids:
        SIZES[i] = size


def png_colour_type(path):
    with open(path, "rb") as f:
        head = f.read(33)
    assert head[:8] == b"\x89PNG\r\n\x1a\n" and head[12:16] == b"IHDR", path
    width, height, depth, ctype = struct.unpack(">IIBB", head[16:26])
    return depth, ctype


def main():
    bad = []
    for n, size in sorted(SIZES.items()):
        p = os.path.join(RES, "png", "%d.png" % n)
        if not os.path.exists(p):
            bad.append("%d: missing" % n)
            continue
        im = Image.open(p)
        depth, ctype = png_colour_type(p)
        want = 6 if n == 170 else 2
        if im.size != size:
            bad.append("%d: size %s, want %s" % (n, im.size, size))
        if (depth, ctype) != (8, want):
            bad.append("%d: depth %d colour type %d, want 8/%d" % (n, depth, ctype, want))
        colours = set(im.convert("RGB").getdata())
        if n == 183:
            if colours != {KEY}:
                bad.append("183: not a single key colour")
        elif KEY in colours:
            bad.append("%d: carries the colour key" % n)
    doubles = sorted(f for f in os.listdir(os.path.join(RES, "png")) if f.endswith("@2x.png"))
    for f in doubles:
        n = int(f.split("@", 1)[0]) if f.split("@", 1)[0].isdigit() else None
        p = os.path.join(RES, "png", f)
        if n not in SIZES or n in (170, 183):
            bad.append("%s: no picture of the catalogue to sharpen" % f)
            continue
        im = Image.open(p)
        want = (2 * SIZES[n][0], 2 * SIZES[n][1])
        if im.size != want:
            bad.append("%s: size %s, want %s" % (f, im.size, want))
        if png_colour_type(p) != (8, 2):
            bad.append("%s: not 8-bit RGB" % f)
        if KEY in set(im.convert("RGB").getdata()):
            bad.append("%s: carries the colour key" % f)
    bmp = os.path.join(RES, "bmp", "220.bmp")
    with open(bmp, "rb") as f:
        data = f.read()
    w, h, planes, bpp, comp = struct.unpack("<iiHHI", data[18:34])
    if data[:2] != b"BM" or (w, abs(h), bpp, comp) != (29, 30, 24, 0):
        bad.append("220.bmp: %dx%d %d bpp compression %d" % (w, h, bpp, comp))
    elif set(Image.open(bmp).convert("RGB").getdata()) != {KEY}:
        bad.append("220.bmp: not a single key colour")
    for s in (256, 16, 24, 32, 48, 64, 128):
        p = os.path.join(RES, "icon", "151.png" if s == 256 else "151-%d.png" % s)
        im = Image.open(p)
        if im.size != (s, s) or im.mode != "RGBA":
            bad.append("%s: %s %s" % (p, im.size, im.mode))
    for b in bad:
        print("check_skin:", b)
    print("check_skin: %d pictures, %d problems" % (len(SIZES) + 8 + len(doubles), len(bad)))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
