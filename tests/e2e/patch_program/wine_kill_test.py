#!/usr/bin/env python3
"""The Windows patch program under Wine, killed in the middle of the shipped
payload's update from Ver3.0: while record 3 rebuilds and replaces
Tega18.exe, and while the library's record does the same for TEGAPR18.dll.
Each kill comes at a moment the test sees in the install folder (the
temporary file appears, a backup appears, a target takes its new version),
with no clean-up after it. After every kill the folder holds Tega18.exe and
TEGAPR18.dll, each one whole version of itself, and a backup holds the
version its target had before."""

import datetime
import shutil
import tempfile
import time
import unittest
from dataclasses import dataclass
from pathlib import Path
from typing import Callable

import winetest

import patch_cases
import wine_patch

FOLDER = "C:\\ZUZAROD\\TEGA18"
PROGRAM = FOLDER + "\\" + patch_cases.PROGRAM_NAME
POLL_INTERVAL = 0.001
TRIGGER_TIMEOUT = 120


def stamped(path: Path, stamp: datetime.datetime) -> bool:
    """Whether the file carries a record's time stamp: it is that record's
    new version, in place."""
    try:
        return path.stat().st_mtime == stamp.timestamp()
    except FileNotFoundError:
        return False


@dataclass(frozen=True)
class Kill:
    name: str
    moment: Callable[[Path], bool]  # true in the install folder at the moment to kill
    delay: float = 0.0  # seconds from that moment to the kill


KILLS = [
    Kill("record 3 writes its temporary file",
         lambda folder: (folder / "UPDATE.TMP").exists() and not (folder / "Tega18.OLD").exists()),
    Kill("record 3 has made its backup", lambda folder: (folder / "Tega18.OLD").exists()),
    Kill("record 3 has made its backup, a moment later", lambda folder: (folder / "Tega18.OLD").exists(), 0.02),
    Kill("the library's record writes its temporary file",
         lambda folder: stamped(folder / "Tega18.exe", patch_cases.MAIN_STAMP) and (folder / "UPDATE.TMP").exists()),
    Kill("the library's record has made its backup", lambda folder: (folder / "TEGAPR18.OLD").exists()),
]


class WineKillTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = Path(tempfile.mkdtemp(prefix="patch-kill-"))
        cls.product, programs = wine_patch.fixtures(cls.work)
        cls.program = programs / "shipped.exe"
        cls.wine = winetest.open_session()

    @classmethod
    def tearDownClass(cls):
        cls.wine.close()
        shutil.rmtree(cls.work, ignore_errors=True)

    def versions(self, *names: str) -> list[bytes]:
        return [(self.product / name).read_bytes() for name in names]

    def kill_at(self, kill: Kill) -> Path:
        """Runs the program from Ver3.0 and kills it at the kill's moment;
        returns the install folder once the program is gone."""
        folder = self.wine.fresh_folder(FOLDER)
        shutil.copy(self.program, folder / patch_cases.PROGRAM_NAME)
        patch_cases.install(folder, self.product, patch_cases.CASES[2])
        process = self.wine.start(PROGRAM)
        deadline = time.monotonic() + TRIGGER_TIMEOUT
        while not kill.moment(folder):
            if not process.running() or time.monotonic() > deadline:
                process.kill()
                self.fail(f"the moment never came: {sorted(p.name for p in folder.iterdir())}")
            time.sleep(POLL_INTERVAL)
        if kill.delay:
            time.sleep(kill.delay)
        process.kill()
        self.wait_until_gone()
        return folder

    def wait_until_gone(self) -> None:
        """The program's windows go with its process; a window that stays
        means the kill missed it."""
        deadline = time.monotonic() + 30
        while any(w.text == patch_cases.WINDOW_CAPTION or wine_patch.is_box(w) for w in self.wine.ui.windows()):
            if time.monotonic() > deadline:
                self.fail("the program is still running after the kill")
            time.sleep(0.1)

    def test_every_kill_leaves_whole_targets(self):
        main_versions = self.versions("Tega18-3.0.exe", "Tega18-3.0A.exe")
        library_versions = self.versions("TEGAPR18-old.dll", "TEGAPR18-new.dll")
        for kill in KILLS:
            with self.subTest(kill.name):
                folder = self.kill_at(kill)
                present = sorted(p.name for p in folder.iterdir())
                print(f"{kill.name}: {present}", flush=True)
                for target, backup, (old, new) in (("Tega18.exe", "Tega18.OLD", main_versions),
                                                   ("TEGAPR18.dll", "TEGAPR18.OLD", library_versions)):
                    self.assertIn(target, present)
                    content = (folder / target).read_bytes()
                    self.assertIn(content, (old, new), f"{target} is a whole version")
                    if backup in present:
                        self.assertEqual((folder / backup).read_bytes(), old, f"{backup} holds what {target} was")


if __name__ == "__main__":
    winetest.main()
