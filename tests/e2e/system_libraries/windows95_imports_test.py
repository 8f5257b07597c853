#!/usr/bin/env python3
"""The shipped 32-bit programs load on the first Windows 95: every library
they import at load time is one Windows 95 carries and every function one it
implements there (windows95_exports.py); a stub of that family is imported
only where the code calls it on the NT family alone. Their headers state
Windows 95 and NT 4.0 as the oldest systems (a newer version in the header
makes the loader of the older system refuse the program)."""

import os
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from pe_imports import read_imports, read_versions  # noqa: E402
from windows95_exports import IMPLEMENTED, STUBS  # noqa: E402

SOURCE_DIR = Path(__file__).resolve().parents[3]

# Stubs each program may import, with the reason no Windows 95 call reaches them.
NT_FAMILY_ONLY = {
    "patch_program/TEGA1830Patch.exe": {
        # files_win32.cc swaps a file in one step only on the NT family.
        "MoveFileExA",
    },
    "front_end/Update.exe": {"MoveFileExA"},
}


def win32_build() -> Path:
    return Path(os.environ.get("WINE_TEST_WIN32_DIR", SOURCE_DIR / "build" / "win32"))


def unavailable_on_windows95(imports: dict[str, list[str]], allowed_stubs: set[str]) -> dict[str, list[str]]:
    """{library: [function, ...]} of what Windows 95 would not load or only stubs."""
    missing: dict[str, list[str]] = {}
    for library, functions in imports.items():
        name = library.upper()
        if name not in IMPLEMENTED:
            missing[library] = ["(the library)"]
            continue
        stubs = STUBS.get(name, set()) & allowed_stubs
        absent = [f for f in functions if f not in IMPLEMENTED[name] and f not in stubs]
        if absent:
            missing[library] = absent
    return missing


class Windows95ImportsTest(unittest.TestCase):
    def test_programs_import_only_what_windows95_implements(self):
        for program, allowed_stubs in NT_FAMILY_ONLY.items():
            with self.subTest(program=program):
                path = win32_build() / program
                imports = read_imports(path)
                self.assertIn("KERNEL32.DLL", {name.upper() for name in imports}, "the import table was read")
                self.assertEqual(unavailable_on_windows95(imports, allowed_stubs), {},
                                 f"{path} imports what Windows 95 lacks or only stubs")

    def test_headers_state_windows95_and_nt4(self):
        for program in NT_FAMILY_ONLY:
            with self.subTest(program=program):
                versions = read_versions(win32_build() / program)
                self.assertEqual((versions["os"], versions["subsystem"], versions["kind"]), ((4, 0), (4, 0), 2))

    def test_the_check_refuses_what_windows95_lacks(self):
        # The front end as it once was: msvcrt.dll, GetAncestor, and the pipe
        # made uninheritable with a stub.
        old_front_end = {
            "KERNEL32.DLL": ["CloseHandle", "SetHandleInformation", "MoveFileExA"],
            "USER32.DLL": ["GetAncestor", "SetWindowPos"],
            "msvcrt.dll": ["malloc"],
        }
        self.assertEqual(unavailable_on_windows95(old_front_end, {"MoveFileExA"}), {
            "KERNEL32.DLL": ["SetHandleInformation"],
            "USER32.DLL": ["GetAncestor"],
            "msvcrt.dll": ["(the library)"],
        })


if __name__ == "__main__":
    unittest.main()
