#!/usr/bin/env python3
"""The Linux build of the patch program applies the shipped payload's shape
to real files with the same outcome as on Windows: final files, backups,
message boxes (from its terminal stand-in) and exit code, for each installed
version; a missing first target stops it before its window opens; and the
destination folders of records land where the Linux path rule puts them."""

import os
import re
import shutil
import subprocess
import tempfile
import unittest
from pathlib import Path

import patch_cases
from patch_cases import Box

BOX_LINE = re.compile(r"^message box \[(.*)\] (.*) \(owner: (window|none), type: 0x([0-9A-F]{2})\)$")


def run_program(folder: Path, **env_changes: str) -> tuple[int, list[str]]:
    """Runs the program file in folder, from another current folder, in JST."""
    env = dict(os.environ, TZ="JST-9", **env_changes)
    result = subprocess.run([str(folder / patch_cases.PROGRAM_NAME)], cwd="/", env=env,
                            capture_output=True, timeout=120)
    return result.returncode, result.stdout.decode("utf-8").splitlines()


def boxes_in(lines: list[str]) -> list[Box]:
    boxes = []
    for line in lines:
        match = BOX_LINE.match(line)
        if match:
            caption, body, owner, box_type = match.groups()
            boxes.append(Box(caption, body, owner == "window", int(box_type, 16) == 0x30))
    return boxes


def windows_form(path: Path) -> str:
    return str(path).replace("/", "\\")


class LinuxShippedPayloadTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = Path(tempfile.mkdtemp(prefix="patch-linux-"))
        cls.product, programs = patch_cases.make_fixtures(Path(os.environ["PATCH_PROGRAM_LINUX"]), cls.work)
        cls.program = programs / "shipped.exe"
        cls.folders_program = programs / "folders.exe"

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def install_folder(self, name: str, program: Path | None = None) -> Path:
        folder = self.work / name
        folder.mkdir()
        shutil.copy(program or self.program, folder / patch_cases.PROGRAM_NAME)
        os.chmod(folder / patch_cases.PROGRAM_NAME, 0o755)
        return folder

    def test_each_installed_version(self):
        for number, case in enumerate(patch_cases.CASES):
            with self.subTest(case.name):
                folder = self.install_folder(f"case{number}")
                patch_cases.install(folder, self.product, case)
                code, lines = run_program(folder)
                self.assertEqual(boxes_in(lines), case.boxes(windows_form(folder / "Tega18.exe")))
                self.assertEqual(code == 0, case.updated, f"exit code {code}")
                patch_cases.check_install_folder(self, folder, self.product, case)

    def test_missing_first_target_stops_before_the_window(self):
        folder = self.install_folder("missing")
        code, lines = run_program(folder)
        self.assertEqual(boxes_in(lines), [patch_cases.missing_target_box(windows_form(folder / "Tega18.exe"))])
        self.assertFalse(any(line.startswith("window") for line in lines), "no window before the box")
        self.assertNotEqual(code, 0)
        self.assertEqual(sorted(p.name for p in folder.iterdir()), [patch_cases.PROGRAM_NAME])

    def test_run_goes_on_when_nobody_reads_its_lines(self):
        case = patch_cases.CASES[0]
        folder = self.install_folder("unread")
        patch_cases.install(folder, self.product, case)
        process = subprocess.Popen([str(folder / patch_cases.PROGRAM_NAME)], cwd="/",
                                   env=dict(os.environ, TZ="JST-9"), stdout=subprocess.PIPE)
        process.stdout.close()  # the reader goes away before the first line
        self.assertEqual(process.wait(timeout=120), 0)
        patch_cases.check_install_folder(self, folder, self.product, case)

    def test_destination_folders(self):
        folder = self.install_folder("folders", self.folders_program)
        windows = self.work / "windows"
        for made in (folder / "HELP", folder / "ソフト", windows / "SYSTEM"):
            made.mkdir(parents=True)
        code, lines = run_program(folder, WINDIR=str(windows))
        self.assertEqual(boxes_in(lines), [Box("ファイルアップデート", "正常終了", owned=True, warning=False)])
        self.assertEqual(code, 0)
        placed = {
            folder / "Here.txt": "Here.txt",
            folder / "HELP" / "Help.txt": "Help.txt",
            folder / "ソフト" / "Soft.txt": "Soft.txt",
            windows / "Win.txt": "Win.txt",
            windows / "SYSTEM" / "Sys.txt": "Sys.txt",
        }
        for path, content in placed.items():
            with self.subTest(path=str(path)):
                self.assertEqual(path.read_text(), content)


if __name__ == "__main__":
    unittest.main()
