#!/usr/bin/env python3
"""The Windows patch program, under Wine on real files, applies the shipped
payload's shape with the outcome of the table in patch_cases.py for each
installed version: final files, backups, time stamps, the message boxes
(caption, text, owner, icon) in order, and the exit code. A first record
whose target is missing shows its box before any window and ends the run.
Records with destination folders place their files in sub-folders (one
named with a Shift-JIS trail byte 0x5C) and below the Windows folder. Told
that it runs on Windows 98, the program replaces a file in steps instead of
with MoveFileExA, to the same outcome. A link that a user left in the
folder beforehand (a second name or a symbolic link of UPDATE.TMP or of a
time stamp's target, a sub-folder that links elsewhere) is never written
through: a new file of the name leaves it harmless, or its record stops the
run with its box."""

import os

import re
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


MOVEFILE_REPLACE_EXISTING = 0x1


def moves_in_trace(log: str) -> list[tuple[str, str, int]]:
    """The moves a program made, from Wine's file trace: (source, dest,
    flags), the paths in lower case. MoveFileA is a move with flags 0x2
    (MOVEFILE_COPY_ALLOWED); MoveFileExA passes its own flags."""
    pattern = re.compile(r'trace:file:MoveFileWithProgressW \(L"(.*?)",L"(.*?)",\w+,\w+,(\w+)\)')
    unescape = lambda path: path.replace("\\\\", "\\").lower()
    return [(unescape(source), unescape(dest), int(flags, 16)) for source, dest, flags in pattern.findall(log)]


class WineShippedPayloadTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = Path(tempfile.mkdtemp(prefix="patch-wine-"))
        cls.product, programs = wine_patch.fixtures(cls.work)
        cls.programs = programs
        cls.program = programs / "shipped.exe"
        cls.folders_program = programs / "folders.exe"
        cls.wine = winetest.open_session()

    @classmethod
    def tearDownClass(cls):
        cls.wine.close()
        shutil.rmtree(cls.work, ignore_errors=True)

    def run_in_fresh_folder(self, case, env=None):
        folder = self.wine.fresh_folder(FOLDER)
        shutil.copy(self.program, folder / patch_cases.PROGRAM_NAME)
        patch_cases.install(folder, self.product, case)
        process = self.wine.start(PROGRAM, env=env)
        return folder, wine_patch.answer_boxes(self.wine, process), process

    def test_each_installed_version(self):
        for case in patch_cases.CASES:
            with self.subTest(case.name):
                folder, (code, boxes, window_seen), _ = self.run_in_fresh_folder(case)
                self.assertEqual(boxes, case.boxes(MAIN_TARGET))
                self.assertTrue(window_seen, "the progress window")
                self.assertEqual(code == 0, case.updated, f"exit code {code}")
                patch_cases.check_install_folder(self, folder, self.product, case)

    def test_missing_first_target_stops_before_the_window(self):
        folder, (code, boxes, window_seen), _ = self.run_in_fresh_folder(None)
        self.assertEqual(boxes, [patch_cases.missing_target_box(MAIN_TARGET)])
        self.assertFalse(window_seen, "no progress window before the box")
        self.assertNotEqual(code, 0)
        self.assertEqual(sorted(p.name for p in folder.iterdir()), [patch_cases.PROGRAM_NAME])

    # The Windows 95 family runs no 64-bit program: the 64-bit build has no
    # replacement in steps.
    @unittest.skipUnless(winetest.build_name() == "win32", "32-bit programs only")
    def test_windows_98_family_replaces_in_steps(self):
        # From Ver1.0 the second record replaces Tega18.exe while the first
        # one's backup stays. Wine still has a working MoveFileExA under the
        # Windows 98 setting; its file trace shows which call each move was.
        case = patch_cases.CASES[0]
        trace = {"WINEDEBUG": "-all,trace+file"}
        with self.wine.reported_windows_version(patch_cases.PROGRAM_NAME, "win98"):
            folder, (code, boxes, window_seen), process = self.run_in_fresh_folder(case, env=trace)
        self.assertEqual(boxes, case.boxes(MAIN_TARGET))
        self.assertTrue(window_seen, "the progress window")
        self.assertEqual(code, 0)
        patch_cases.check_install_folder(self, folder, self.product, case)

        moves = moves_in_trace(process.output())
        self.assertEqual([m for m in moves if m[2] & MOVEFILE_REPLACE_EXISTING], [], "no MoveFileExA replacing")
        target = "c:\\zuzarod\\tega18\\tega18.exe"
        self.assertIn((target, target + "~"), [(source, dest) for source, dest, _ in moves],
                      "the target moved aside")

    def test_destination_folders(self):
        placed = {
            FOLDER + "\\Here.txt": "Here.txt",
            FOLDER + "\\HELP\\Help.txt": "Help.txt",
            FOLDER + "\\ソフト\\Soft.txt": "Soft.txt",
            "C:\\windows\\Win.txt": "Win.txt",
            "C:\\windows\\SYSTEM\\Sys.txt": "Sys.txt",
        }
        system = self.wine.host_path("C:\\windows\\SYSTEM")
        made_system = not system.exists()
        system.mkdir(exist_ok=True)
        for path in placed:
            self.wine.host_path(path).unlink(missing_ok=True)
        folder = self.wine.fresh_folder(FOLDER)
        for name in ("HELP", "ソフト"):
            (folder / name).mkdir()
        shutil.copy(self.folders_program, folder / patch_cases.PROGRAM_NAME)
        code, boxes, _ = wine_patch.answer_boxes(self.wine, self.wine.start(PROGRAM))
        try:
            self.assertEqual(boxes, [patch_cases.Box("ファイルアップデート", "正常終了", owned=True, warning=False)])
            self.assertEqual(code, 0)
            for path, content in placed.items():
                with self.subTest(path=path):
                    self.assertEqual(self.wine.read_file(path), content.encode())
        finally:
            for path in placed:
                self.wine.host_path(path).unlink(missing_ok=True)
            if made_system:
                system.rmdir()

    def outside_file(self, name: str, content: bytes) -> tuple[Path, float]:
        """A file outside the install folder, as a planted link's target,
        with an old last-write time."""
        outside = self.wine.host_path("C:\\") / "outside"
        shutil.rmtree(outside, ignore_errors=True)
        outside.mkdir()
        path = outside / name
        path.write_bytes(content)
        os.utime(path, (1_000_000_000, 1_000_000_000))
        return path, path.stat().st_mtime

    def run_with_link(self, program: Path, case, plant) -> tuple[Path, int, list]:
        """A run of program in a fresh folder, with the case's files, after
        plant(folder) has left its link there."""
        folder = self.wine.fresh_folder(FOLDER)
        shutil.copy(program, folder / patch_cases.PROGRAM_NAME)
        patch_cases.install(folder, self.product, case)
        plant(folder)
        code, boxes, _ = wine_patch.answer_boxes(self.wine, self.wine.start(PROGRAM))
        return folder, code, boxes

    def test_planted_links_reach_nothing_outside(self):
        case = patch_cases.CASES[0]
        with self.subTest("UPDATE.TMP as a second name of a file outside"):
            victim, stamp = self.outside_file("victim.dat", b"x" * 1300)
            folder, code, boxes = self.run_with_link(self.program, case,
                                                     lambda folder: os.link(victim, folder / "UPDATE.TMP"))
            self.assertEqual((victim.read_bytes(), victim.stat().st_mtime), (b"x" * 1300, stamp))
            self.assertEqual(boxes, case.boxes(MAIN_TARGET))
            self.assertEqual(code, 0)
            patch_cases.check_install_folder(self, folder, self.product, case)

        # Wine resolves a Unix symbolic link to a file for every call on its
        # name and shows it as that file: the deletion that comes before the
        # new file removes what it points to, and the link that is left makes
        # CREATE_NEW fail. (Windows deletes the link itself.) Nothing is
        # written through it; the run stops at the temporary file's box.
        with self.subTest("UPDATE.TMP as a symbolic link to a file outside"):
            victim, _ = self.outside_file("victim.dat", b"x" * 1300)
            folder, code, boxes = self.run_with_link(self.program, case,
                                                     lambda folder: os.symlink(victim, folder / "UPDATE.TMP"))
            self.assertFalse(victim.exists() and victim.read_bytes() != b"x" * 1300, "written through the link")
            self.assertEqual(boxes, [patch_cases.Box("ファイルがオープンできません", FOLDER + "\\UPDATE.TMP",
                                                     owned=False, warning=True)])
            self.assertNotEqual(code, 0)
            self.assertEqual((folder / "Tega18.exe").read_bytes(), (self.product / case.installed).read_bytes())

        with self.subTest("a time stamp's target as a second name of a file outside"):
            victim, stamp = self.outside_file("Stamp.txt", b"Stamp.txt")
            _, code, boxes = self.run_with_link(self.programs / "stamp.exe", None,
                                                lambda folder: os.link(victim, folder / "Stamp.txt"))
            self.assertEqual(boxes, [patch_cases.Box("ファイルがオープンできません", FOLDER + "\\Stamp.txt",
                                                     owned=False, warning=True)])
            self.assertNotEqual(code, 0)
            self.assertEqual(victim.stat().st_mtime, stamp)

        for program, name in (("help_delete.exe", "Gone.txt"), ("help_new.exe", "New.txt")):
            with self.subTest(f"HELP as a link to a folder outside, {program}"):
                victim, _ = self.outside_file("Gone.txt", b"kept")
                _, code, boxes = self.run_with_link(self.programs / program, None,
                                                    lambda folder: os.symlink(victim.parent, folder / "HELP"))
                self.assertEqual(boxes, [patch_cases.Box("ファイルがオープンできません", FOLDER + "\\HELP\\" + name,
                                                         owned=False, warning=True)])
                self.assertNotEqual(code, 0)
                self.assertEqual(sorted(p.name for p in victim.parent.iterdir()), ["Gone.txt"])
                self.assertEqual(victim.read_bytes(), b"kept")
        shutil.rmtree(self.wine.host_path("C:\\") / "outside", ignore_errors=True)

if __name__ == "__main__":
    winetest.main()
