#!/usr/bin/env python3
"""Both Windows programs, in both Windows builds, import only libraries that
the system always loads from its own folder (its known DLLs), so that no
library file dropped beside them or in their current folder is loaded as
they start. Anything else they use (the shell, the common controls) is
loaded by its full path in the system folder at run time, and nothing is
imported with delayed loading."""

import os
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from pe_imports import read_delayed_imports, read_imports  # noqa: E402

SOURCE_DIR = Path(__file__).resolve().parents[3]

# Known DLLs of every NT-family Windows, from the first list of them to the
# current one, whose own imports are known DLLs too. The shell is not one of
# them: on newer Windows it brings libraries that are not (shcore.dll,
# shlwapi.dll's helpers), which the system then looks for beside the program.
ALWAYS_FROM_THE_SYSTEM = {"KERNEL32.DLL", "USER32.DLL", "GDI32.DLL", "ADVAPI32.DLL"}
# The C run-time the 64-bit front end is built on, a known DLL wherever a
# program can be started elevated by another user (Windows Vista and later).
# The patch program and the 32-bit front end run without it.
C_RUNTIME = {"MSVCRT.DLL"}

PROGRAMS = [
    # program, build, allowed libraries
    ("patch_program/TEGA1830Patch.exe", "win64", ALWAYS_FROM_THE_SYSTEM),
    ("patch_program/TEGA1830Patch.exe", "win32", ALWAYS_FROM_THE_SYSTEM),
    ("front_end/Update.exe", "win64", ALWAYS_FROM_THE_SYSTEM | C_RUNTIME),
    ("front_end/Update.exe", "win32", ALWAYS_FROM_THE_SYSTEM),
]


BUILDS = {
    "win64": Path(os.environ.get("WINE_TEST_WIN64_DIR", SOURCE_DIR / "build" / "win64")),
    "win32": Path(os.environ.get("WINE_TEST_WIN32_DIR", SOURCE_DIR / "build" / "win32")),
}


class SystemLibrariesTest(unittest.TestCase):
    def test_programs_import_only_libraries_from_the_system_folder(self):
        for program, build_name, allowed in PROGRAMS:
            with self.subTest(build=build_name, program=program):
                path = BUILDS[build_name] / program
                imports = read_imports(path)
                self.assertIn("KERNEL32.DLL", {name.upper() for name in imports}, "the import table was read")
                others = {name: functions for name, functions in imports.items() if name.upper() not in allowed}
                self.assertEqual(others, {}, f"{path} imports libraries the system may take from elsewhere")
                self.assertEqual(read_delayed_imports(path), [], f"{path} loads libraries late by name")

if __name__ == "__main__":
    unittest.main()
