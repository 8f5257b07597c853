#!/usr/bin/env python3
"""Draws the patch program's icon, UPDATEICON: a page with a green arrow
pointing down onto it, at 32 x 32 and 16 x 16 in the 16 standard colours.

    python3 patch_program/resources/make_update_icon.py products/kirinamu/patch_program.ico

(the default product's patch program icon, which its profile names).
"""
import struct
import sys

# The 16-colour palette of the system, as (blue, green, red, 0).
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128),
    (0, 128, 128), (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0),
    (255, 255, 0), (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, DARK_GREEN, GREY, GREEN, WHITE = 0, 2, 8, 10, 15
CLEAR = None  # transparent


def draw(size):
    """Rows of palette indices (or CLEAR), top row first."""
    s = size / 32
    pixels = [[CLEAR] * size for _ in range(size)]

    def fill(x0, y0, x1, y1, colour):
        for y in range(int(y0 * s), int(y1 * s)):
            for x in range(int(x0 * s), int(x1 * s)):
                pixels[y][x] = colour

    # The page: white with a black outline and grey lines of text.
    fill(6, 4, 26, 31, BLACK)
    fill(7, 5, 25, 30, WHITE)
    for y in (18, 22, 26):
        fill(10, y, 22, y + 1, GREY)
    # The arrow: a shaft and a head, green with a dark edge.
    fill(12, 1, 20, 11, DARK_GREEN)
    fill(13, 1, 19, 11, GREEN)
    for row in range(6):
        fill(8 + row, 11 + row, 24 - row, 12 + row, DARK_GREEN)
        fill(9 + row, 11 + row, 23 - row, 12 + row, GREEN)
    return pixels


def bitmap(size):
    """The icon image: header, palette, 4-bit colour rows and the 1-bit mask,
    both bottom row first, each row padded to 4 bytes."""
    pixels = draw(size)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 4, 0, 0, 0, 0, 16, 0)
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)
    colour_rows, mask_rows = b"", b""
    for row in reversed(pixels):
        nibbles = [0 if p is CLEAR else p for p in row]
        line = bytes((nibbles[i] << 4) | nibbles[i + 1] for i in range(0, size, 2))
        colour_rows += line.ljust((len(line) + 3) // 4 * 4, b"\0")
        bits = 0
        for p in row:
            bits = (bits << 1) | (1 if p is CLEAR else 0)
        mask = bits.to_bytes(size // 8, "big")
        mask_rows += mask.ljust((len(mask) + 3) // 4 * 4, b"\0")
    return header + palette + colour_rows + mask_rows


def icon(sizes):
    images = [bitmap(size) for size in sizes]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, image in zip(sizes, images):
        out += struct.pack("<BBBBHHII", size, size, 16, 0, 1, 4, len(image), offset)
        offset += len(image)
    return out + b"".join(images)


if __name__ == "__main__":
    with open(sys.argv[1], "wb") as f:
        f.write(icon([32, 16]))
