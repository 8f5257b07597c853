#!/usr/bin/env python3
"""Draws Orrery Desk's two icons from the default product's pictures in
other colours: the front end's tile teal instead of blue, the patch
program's arrow red instead of green (each image's 16-colour palette is
rewritten; the pixels stay).

    python3 products/orrery_desk/make_icons.py
"""
import struct
from pathlib import Path

HERE = Path(__file__).resolve().parent
DEFAULT = HERE.parent / "kirinamu"
# (blue, green, red) of a palette entry -> its new colour.
FRONT_END_COLOURS = {(255, 0, 0): (160, 128, 0), (128, 0, 0): (96, 64, 0)}
PATCH_PROGRAM_COLOURS = {(0, 255, 0): (0, 0, 255), (0, 128, 0): (0, 0, 128)}


def recoloured(icon: bytes, colours: dict) -> bytes:
    out = bytearray(icon)
    count = struct.unpack_from("<H", icon, 4)[0]
    for entry in range(count):
        offset = struct.unpack_from("<I", icon, 6 + 16 * entry + 12)[0]
        header_size = struct.unpack_from("<I", icon, offset)[0]
        for index in range(16):
            at = offset + header_size + 4 * index
            colour = tuple(icon[at:at + 3])
            out[at:at + 3] = bytes(colours.get(colour, colour))
    return bytes(out)


if __name__ == "__main__":
    (HERE / "front_end.ico").write_bytes(recoloured((DEFAULT / "front_end.ico").read_bytes(), FRONT_END_COLOURS))
    (HERE / "patch_program.ico").write_bytes(
        recoloured((DEFAULT / "patch_program.ico").read_bytes(), PATCH_PROGRAM_COLOURS))
