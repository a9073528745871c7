#!/usr/bin/env python3
"""Writes stewdesk.ico: a chequered flag over a blue rounded square, drawn
here pixel by pixel at 16, 32 and 48 pixels (32-bit BMP images with an
alpha channel, as Windows icons hold them), so that no image file is kept
in the repository or fetched from anywhere.

Usage: make_icon.py OUT.ico
"""
import struct
import sys

BLUE = (0x1F, 0x6F, 0xEB)
WHITE = (0xFF, 0xFF, 0xFF)
DARK = (0x16, 0x1B, 0x22)
POLE = (0xE6, 0xED, 0xF3)


def pixel(x, y, n):
    """The colour (r, g, b, a) of pixel (x, y) of an n-by-n icon, y downwards."""
    u, v = (x + 0.5) / n, (y + 0.5) / n
    # Rounded square: distance to the inner square beyond the corner radius.
    r = 0.18
    dx, dy = max(abs(u - 0.5) - (0.5 - r), 0), max(abs(v - 0.5) - (0.5 - r), 0)
    if dx * dx + dy * dy > r * r:
        return (0, 0, 0, 0)
    # The pole, then a 4 x 3 chequered flag beside its top.
    if 0.22 <= u < 0.29 and 0.18 <= v < 0.84:
        return POLE + (255,)
    if 0.29 <= u < 0.80 and 0.20 <= v < 0.56:
        cx = int((u - 0.29) / (0.51 / 4))
        cy = int((v - 0.20) / (0.36 / 3))
        return (WHITE if (cx + cy) % 2 == 0 else DARK) + (255,)
    return BLUE + (255,)


def image(n):
    """One icon image: BITMAPINFOHEADER, BGRA rows bottom-up, AND mask."""
    header = struct.pack("<IiiHHIIiiII", 40, n, 2 * n, 1, 32, 0, 0, 0, 0, 0, 0)
    rows = []
    for y in reversed(range(n)):
        for x in range(n):
            r, g, b, a = pixel(x, y, n)
            rows.append(struct.pack("BBBB", b, g, r, a))
    mask_row = ((n + 31) // 32) * 4
    return header + b"".join(rows) + b"\0" * (mask_row * n)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    sizes = [16, 32, 48]
    images = [image(n) for n in sizes]
    out = struct.pack("<HHH", 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    for n, data in zip(sizes, images):
        out += struct.pack("<BBBBHHII", n, n, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(sys.argv[1], "wb") as f:
        f.write(out + b"".join(images))


if __name__ == "__main__":
    main()
