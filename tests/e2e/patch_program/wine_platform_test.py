#!/usr/bin/env python3
"""The Win32 platform services under Wine on real files: the files contract
that every model of Windows files keeps (win32_files_contract.exe), and what
it cannot show under Wine (win32_platform_probe.exe, with a symbolic link to
a folder made beside it), both also where Wine reports Windows 98 (the
platform identifier of the Windows 95 family, under which MoveReplacing goes
in steps); and the patch program's start without the C run-time, checked by
runtime_probe.exe (Windows programs of this test)."""

import os
import unittest

import winetest

FOLDER = "C:\\PLATFORM"
PROBE = "win32_platform_probe.exe"
CONTRACT = "win32_files_contract.exe"
NT_FAMILY, WINDOWS_95_FAMILY = 2, 1


class WinePlatformTest(unittest.TestCase):
    def run_probe(self, wine, platform_id: int) -> None:
        folder = wine.fresh_folder(FOLDER)
        (folder / "real").mkdir()
        os.symlink(folder / "real", folder / "linked")
        wine.copy_in(winetest.program("tests/e2e/patch_program/" + PROBE), FOLDER + "\\")
        process = wine.start(FOLDER + "\\" + PROBE, FOLDER, str(platform_id))
        code = process.wait(timeout=60)
        output = process.output()
        print(output)
        self.assertNotIn("FAIL", output)
        self.assertEqual(code, 0)

    def run_contract(self, wine) -> None:
        wine.fresh_folder(FOLDER)
        wine.copy_in(winetest.program("tests/e2e/patch_program/files_contract/" + CONTRACT), FOLDER + "\\")
        process = wine.start(FOLDER + "\\" + CONTRACT, "--gtest_brief=1")
        code = process.wait(timeout=120)
        print(process.output())
        self.assertEqual(code, 0, "the Win32 files keep the files contract")

    def test_files_contract(self):
        with winetest.open_session() as wine:
            self.run_contract(wine)

    def test_files_contract_where_wine_reports_windows_98(self):
        with winetest.open_session() as wine, wine.reported_windows_version(CONTRACT, "win98"):
            self.run_contract(wine)

    def test_platform_services(self):
        with winetest.open_session() as wine:
            self.run_probe(wine, NT_FAMILY)

    def test_platform_services_where_wine_reports_windows_98(self):
        with winetest.open_session() as wine, wine.reported_windows_version(PROBE, "win98"):
            self.run_probe(wine, WINDOWS_95_FAMILY)

    def test_start_without_the_c_runtime(self):
        with winetest.open_session() as wine:
            code = wine.run(winetest.program("tests/e2e/patch_program/runtime_probe.exe"), timeout=60)
            self.assertEqual(code, 0, "static constructors ran and the heap serves the containers")


if __name__ == "__main__":
    winetest.main()
