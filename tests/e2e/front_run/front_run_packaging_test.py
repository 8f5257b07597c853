#!/usr/bin/env python3
"""The patch program file that the Windows builds assemble, and the resource
PATCHDAT/PATCH that Update.exe and patch.dll carry: the file packed in
independent .xz pieces behind a marker, the file's length and the piece
length (or, in a build with UPDATER_PACK_PATCH_FILE off, the file as it is),
and made of the patch program image, zero padding to 20000 and to a length
that is a multiple of 8 (so that a signature follows the payload at once),
and the payload the build was given; none in an Update.exe built without
it."""

import os
import struct
import lzma
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from build_cache import cache_value  # noqa: E402
from pe_resource import PeError, read_resource  # noqa: E402

SOURCE_DIR = Path(__file__).resolve().parents[3]


def payload_of(build: Path) -> Path:
    named = cache_value(build, "UPDATER_PAYLOAD")
    if named:
        return Path(named)
    return Path(cache_value(build, "UPDATER_HOST_BUILD_DIR")) / "sample_payload" / "payload.bin"


def unpacked(resource: bytes) -> bytes:
    """The patch program file of a packed resource, read with Python's own
    lzma module: behind the marker, the file's length and the piece length
    (16 MiB), each piece (the last: the rest) as its stream's length and a
    whole .xz stream of its own with a CRC64 check, and a dictionary no
    larger than the piece; checks every field."""
    assert resource[:8] == b"PATCHX03", resource[:8]
    length, piece_size = struct.unpack_from("<QI", resource, 8)
    assert piece_size == 16 << 20, piece_size
    at, pieces = 20, []
    for start in range(0, length, piece_size):
        (packed,) = struct.unpack_from("<I", resource, at)
        stream = resource[at + 4 : at + 4 + packed]
        assert len(stream) == packed, "a piece runs past the resource's end"
        assert stream[:6] == b"\xfd7zXZ\x00" and stream[7] == lzma.CHECK_CRC64, "not an .xz stream with a CRC64"
        decoder = lzma.LZMADecompressor(format=lzma.FORMAT_XZ, memlimit=piece_size + (2 << 20))
        piece = decoder.decompress(stream)
        assert decoder.eof and not decoder.unused_data, "a piece is not one whole stream"
        assert len(piece) == min(piece_size, length - start)
        pieces.append(piece)
        at += 4 + packed
    assert at == len(resource), "bytes after the last piece"
    return b"".join(pieces)


def switched_off(build: Path, option: str) -> bool:
    return cache_value(build, option).upper() in ("OFF", "NO", "FALSE", "0")


class PatchResourceTest(unittest.TestCase):
    def check_build(self, build: Path):
        # A build may carry the file stored as it is.
        carried = (lambda resource: resource) if switched_off(build, "UPDATER_PACK_PATCH_FILE") else unpacked
        assembled = (build / "front_end" / "patch_program_file" / "TEGA1830Patch.EXE").read_bytes()
        image = (build / "patch_program" / "TEGA1830Patch.exe").read_bytes()
        payload = payload_of(build).read_bytes()

        padding = max(0, 20000 - len(image))
        padding += -(len(image) + padding + len(payload)) % 8
        self.assertEqual(assembled, image + bytes(padding) + payload)
        self.assertEqual(assembled.find(b"Diff", 20000), len(image) + padding)

        self.assertEqual(carried(read_resource(build / "front_end" / "patch.dll", "PATCHDAT", "PATCH")), assembled)
        # A front end built without its patch program takes it from patch.dll.
        if switched_off(build, "UPDATER_BUILT_IN_PAYLOAD"):
            with self.assertRaises(PeError):
                read_resource(build / "front_end" / "Update.exe", "PATCHDAT", "PATCH")
        else:
            self.assertEqual(carried(read_resource(build / "front_end" / "Update.exe", "PATCHDAT", "PATCH")), assembled)

        # patch.dll runs nothing: no entry point.
        dll = (build / "front_end" / "patch.dll").read_bytes()
        (pe,) = struct.unpack_from("<I", dll, 0x3C)
        (entry,) = struct.unpack_from("<I", dll, pe + 24 + 16)
        self.assertEqual(entry, 0)

    def test_win64(self):
        self.check_build(Path(os.environ.get("WINE_TEST_WIN64_DIR", SOURCE_DIR / "build" / "win64")))

    def test_win32(self):
        build = Path(os.environ.get("WINE_TEST_WIN32_DIR", SOURCE_DIR / "build" / "win32"))
        self.check_build(build)


if __name__ == "__main__":
    unittest.main()
