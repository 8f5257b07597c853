#!/usr/bin/env python3
"""The Windows release files: every program and library of both Windows
builds is stripped and carries no link time stamp (COFF header, export
table, resource tree) and no debug directory; and the shipped files of the
win32 build come out byte for byte the same from a second configure and
build of the same sources in another folder, at another time.

Usage: release_files_test.py SOURCE_DIR WIN64_BUILD WIN32_BUILD WORK_DIR"""

import shutil
import struct
import subprocess
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from build_settings import CACHE_KEYS, cache_values  # noqa: E402

SOURCE, WIN64, WIN32, WORK = (Path(a) for a in sys.argv[1:5])
# The files a release ships, relative to a build folder, and the targets
# that make them.
SHIPPED = ["patch_program/TEGA1830Patch.exe", "front_end/Update.exe", "front_end/patch.dll"]
SHIPPED_TARGETS = ["patch_program", "front_end", "patch_module"]
DEBUG_DIRECTORY, EXPORT_DIRECTORY, RESOURCE_DIRECTORY = 6, 0, 2


class PeFile:
    """The few fields of a PE file that tell a link's date and leftovers."""

    def __init__(self, path: Path):
        self.data = path.read_bytes()
        pe = struct.unpack_from("<I", self.data, 0x3C)[0]
        if self.data[pe:pe + 4] != b"PE\0\0":
            raise AssertionError(f"{path} is no PE file")
        (sections, self.time_stamp, self.symbol_table, self.symbol_count,
         optional_size) = struct.unpack_from("<2xHIIIH", self.data, pe + 4)
        optional = pe + 24
        magic = struct.unpack_from("<H", self.data, optional)[0]
        directories = optional + (96 if magic == 0x10B else 112)
        count = struct.unpack_from("<I", self.data, directories - 4)[0]
        self.directories = [struct.unpack_from("<II", self.data, directories + 8 * i) for i in range(count)]
        self.sections = []
        for i in range(sections):
            at = optional + optional_size + 40 * i
            name = self.data[at:at + 8].rstrip(b"\0").decode("ascii")
            size, rva, raw_size, raw = struct.unpack_from("<IIII", self.data, at + 8)
            self.sections.append((name, rva, max(size, raw_size), raw))

    def directory(self, index: int) -> tuple[int, int]:
        return self.directories[index] if index < len(self.directories) else (0, 0)

    def offset(self, rva: int) -> int:
        for _, start, size, raw in self.sections:
            if start <= rva < start + size:
                return raw + rva - start
        raise AssertionError(f"RVA {rva:#x} lies in no section")

    def directory_time_stamp(self, index: int) -> int | None:
        """The TimeDateStamp field of the export or resource directory (at
        offset 4 in both), or None when there is no such directory."""
        rva, size = self.directory(index)
        return struct.unpack_from("<I", self.data, self.offset(rva) + 4)[0] if size else None


def windows_files(build: Path) -> list[Path]:
    """The programs and libraries of a build, leaving out CMake's probes."""
    return sorted(p for p in list(build.rglob("*.exe")) + list(build.rglob("*.dll")) if "CMakeFiles" not in p.parts)


class ReleaseFilesTest(unittest.TestCase):
    def test_every_windows_file_is_stripped_and_undated(self):
        for build in (WIN64, WIN32):
            files = windows_files(build)
            with self.subTest(build=str(build)):
                self.assertTrue(files, f"no Windows programs in {build}")
            for path in files:
                with self.subTest(file=str(path.relative_to(build.parent))):
                    pe = PeFile(path)
                    self.assertEqual(pe.time_stamp, 0, "the COFF header's link time")
                    self.assertEqual((pe.symbol_table, pe.symbol_count), (0, 0), "a symbol table")
                    self.assertEqual(pe.directory(DEBUG_DIRECTORY)[1], 0, "a debug directory")
                    self.assertEqual([name for name, *_ in pe.sections if name.startswith(("/", ".debug"))], [],
                                     "debug sections")
                    for index in (EXPORT_DIRECTORY, RESOURCE_DIRECTORY):
                        self.assertIn(pe.directory_time_stamp(index), (None, 0), f"data directory {index}'s date")

    def test_a_second_build_makes_the_same_shipped_files(self):
        again = WORK / "win32-again"
        shutil.rmtree(again, ignore_errors=True)
        settings = cache_values(WIN32)
        self.assertEqual(sorted(settings), sorted(CACHE_KEYS), f"{WIN32}/CMakeCache.txt")
        subprocess.run(["cmake", "-S", str(SOURCE), "-B", str(again), "-G", "Ninja"]
                       + [f"-D{name}={value}" for name, value in settings.items()],
                       check=True, capture_output=True)
        build = subprocess.run(["cmake", "--build", str(again), "-j", "2", "--target"] + SHIPPED_TARGETS,
                               capture_output=True, text=True)
        self.assertEqual(build.returncode, 0, build.stdout[-3000:])
        for relative in SHIPPED:
            with self.subTest(file=relative):
                first, second = (WIN32 / relative).read_bytes(), (again / relative).read_bytes()
                differs = next((i for i, (a, b) in enumerate(zip(first, second)) if a != b), None)
                self.assertTrue(first == second,
                                f"{relative}: {len(first)} and {len(second)} bytes, first difference at "
                                f"{differs if differs is not None else min(len(first), len(second))} "
                                f"(is {WIN32} built from the current sources?)")
        shutil.rmtree(again, ignore_errors=True)


if __name__ == "__main__":
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    unittest.main(argv=sys.argv[:1])
