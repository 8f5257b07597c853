#!/usr/bin/env python3
"""Writes the program icon: one 32 x 32 image of 16 colours (4 bits per
pixel, the standard 16-colour palette): a blue tile with a white arrow
pointing up over a bar, the corners transparent: the default product's
front end icon, which its profile names.

    python3 front_end/make_icon.py products/kirinamu/front_end.ico
"""
import struct
import sys

SIZE = 32
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
    (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255),
    (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
NAVY, BLUE, WHITE, GREY = 4, 12, 15, 8


def pixel(x, y):
    """Palette index and transparency of the pixel at x, y (y = 0 at the top)."""
    corner = min(x, SIZE - 1 - x) + min(y, SIZE - 1 - y)
    if corner < 3:
        return 0, True
    if x in (1, SIZE - 2) or y in (1, SIZE - 2) or corner == 3:
        return NAVY, False
    arrow_head = 6 <= y <= 15 and abs(x - 15.5) <= (y - 5)
    arrow_shaft = 16 <= y <= 21 and 12 <= x <= 19
    bar = 24 <= y <= 26 and 7 <= x <= 24
    if arrow_head or arrow_shaft or bar:
        return WHITE, False
    if y > 27:
        return GREY, False
    return BLUE, False


def icon():
    rows_xor, rows_and = [], []
    for y in range(SIZE - 1, -1, -1):  # bottom-up
        pixels = [pixel(x, y) for x in range(SIZE)]
        xor = bytes((pixels[x][0] << 4) | pixels[x + 1][0] for x in range(0, SIZE, 2))
        mask_bits = 0
        for x in range(SIZE):
            mask_bits = (mask_bits << 1) | (1 if pixels[x][1] else 0)
        rows_xor.append(xor)
        rows_and.append(mask_bits.to_bytes(4, "big"))
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 4, 0, 0, 0, 0, 16, 0)
    palette = b"".join(struct.pack("BBBB", b, g, r, 0) for r, g, b in PALETTE)
    image = header + palette + b"".join(rows_xor) + b"".join(rows_and)
    directory = struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", SIZE, SIZE, 16, 0, 1, 4, len(image), 22)
    return directory + image


if __name__ == "__main__":
    with open(sys.argv[1], "wb") as out:
        out.write(icon())
