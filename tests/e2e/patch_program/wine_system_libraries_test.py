#!/usr/bin/env python3
"""The Windows patch program, under Wine, takes the common controls from the
system folder: a COMCTL32.dll planted in its folder, which is also the
current folder, is never loaded (the tests' planted library leaves a file
beside itself when it is), and the run shows its progress window and ends
as it does without the planted file.

Wine takes its own built-in copy of a system library in preference to a file
of that name found beside the program, where Windows takes the file found
first; for this program the test tells Wine to take found files first, as
Windows does."""

import shutil
import tempfile
import unittest
from pathlib import Path

import winetest

import patch_cases
import wine_patch

FOLDER = "C:\\ZUZAROD\\TEGA18"
PROGRAM = FOLDER + "\\" + patch_cases.PROGRAM_NAME
MAIN_TARGET = FOLDER + "\\Tega18.exe"
LOADED_MARK = "PLANTED_LIBRARY_LOADED"
OVERRIDES = "HKCU\\Software\\Wine\\AppDefaults\\" + patch_cases.PROGRAM_NAME + "\\DllOverrides"


class WinePlantedLibraryTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = Path(tempfile.mkdtemp(prefix="patch-wine-libraries-"))
        cls.product, programs = wine_patch.fixtures(cls.work)
        cls.program = programs / "shipped.exe"
        cls.planted = winetest.win64_program("tests/e2e/patch_program/planted/COMCTL32.dll")
        cls.wine = winetest.open_session()
        cls.wine.reg_add(OVERRIDES, "comctl32", "native,builtin")

    @classmethod
    def tearDownClass(cls):
        # Other tests run a program of the same name in this session.
        cls.wine.reg_delete(OVERRIDES)
        cls.wine.close()
        shutil.rmtree(cls.work, ignore_errors=True)

    def test_planted_common_controls_are_not_loaded(self):
        case = patch_cases.CASES[0]
        folder = self.wine.fresh_folder(FOLDER)
        shutil.copy(self.program, folder / patch_cases.PROGRAM_NAME)
        patch_cases.install(folder, self.product, case)
        shutil.copy(self.planted, folder / "COMCTL32.dll")

        process = self.wine.start(PROGRAM, cwd=folder)
        code, boxes, window_seen = wine_patch.answer_boxes(self.wine, process)

        self.assertFalse((folder / LOADED_MARK).exists(), "the planted COMCTL32.dll was loaded")
        self.assertTrue(window_seen, "the progress window, with its progress bar")
        self.assertEqual(boxes, case.boxes(MAIN_TARGET))
        self.assertEqual(code, 0)
        self.assertEqual((folder / "Tega18.exe").read_bytes(), (self.product / "Tega18-3.0A.exe").read_bytes())


if __name__ == "__main__":
    unittest.main()
