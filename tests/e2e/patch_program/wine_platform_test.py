#!/usr/bin/env python3
"""The Win32 platform services under Wine on real files, checked by
win32_platform_probe.exe, and the patch program's start without the C
run-time, checked by runtime_probe.exe (Windows programs of this test)."""

import unittest

import winetest

FOLDER = "C:\\PLATFORM"


class WinePlatformTest(unittest.TestCase):
    def test_platform_services(self):
        with winetest.open_session() as wine:
            wine.fresh_folder(FOLDER)
            probe = winetest.win64_program("tests/e2e/patch_program/win32_platform_probe.exe")
            wine.copy_in(probe, FOLDER + "\\")
            process = wine.start(FOLDER + "\\win32_platform_probe.exe", FOLDER)
            code = process.wait(timeout=60)
            output = process.output()
            print(output)
            self.assertNotIn("FAIL", output)
            self.assertEqual(code, 0)

    def test_start_without_the_c_runtime(self):
        with winetest.open_session() as wine:
            code = wine.run(winetest.win64_program("tests/e2e/patch_program/runtime_probe.exe"), timeout=60)
            self.assertEqual(code, 0, "static constructors ran and the heap serves the containers")


if __name__ == "__main__":
    unittest.main()
