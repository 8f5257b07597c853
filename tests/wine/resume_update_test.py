#!/usr/bin/env python3
"""An update stopped part-way is finished by running it again, under Wine:
the patch program file of the build (the sample payload: the library's
optional record, then the main executable's chain whose last, required link
comes last) is started on a Ver1.0 install and killed at a moment the test
sees in the install folder; then Update.exe /VERYSILENT runs the whole update
again over what the kill left, ends with exit code 0, and every file is the
new version."""

import os
import time
import unittest
from dataclasses import dataclass
from pathlib import Path
from typing import Callable

import winetest

KEY = r"HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\{3D7B91E4-52AC-4F08-B6E3-19F4A0C2D857}"
VIEW = 32  # the uninstall entry's view, where the shipped 32-bit front end reads it
INSTALL = r"C:\ZUZAROD\TEGA18"
FRONT_END = r"C:\UpdateCD"
LOG = FRONT_END + r"\update.log"
PROGRAM = "TEGA1830Patch.EXE"
PROGRESS_CAPTION = "File Reziva vez Avudaze95 Ver.1.05"
SLOW = 300  # the 32-bit patch program rebuilds about 3.5 MB through qemu
POLL_INTERVAL = 0.001
UPDATED = 0


def size_of(path: Path) -> int | None:
    try:
        return path.stat().st_size
    except FileNotFoundError:
        return None


@dataclass(frozen=True)
class Kill:
    name: str
    moment: Callable[[Path, dict[str, int]], bool]  # the install folder, sizes of the product's versions


KILLS = [
    Kill("the library's record has made its backup", lambda folder, sizes: (folder / "TEGAPR18.OLD").exists()),
    Kill("the main executable is Ver2.0", lambda folder, sizes: size_of(folder / "Tega18.exe") == sizes["v2.0"]),
    Kill("the last record writes its temporary file",
         lambda folder, sizes: size_of(folder / "Tega18.exe") == sizes["v3.0"] and (folder / "UPDATE.TMP").exists()),
]


class ResumeUpdateTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        sample = Path(os.environ["SAMPLE_PAYLOAD_DIR"])
        cls.product = sample / "product"
        cls.patch_file = winetest.build_dir() / "front_end" / "patch_program_file" / PROGRAM
        if (sample / "payload.bin").read_bytes() not in cls.patch_file.read_bytes():
            raise unittest.SkipTest(f"the {winetest.build_name()} build carries a payload of its own, not the sample")
        cls.sizes = {version: (cls.product / version / "Tega18.exe").stat().st_size
                     for version in ("v1.0", "v2.0", "v3.0")}
        cls.wine = winetest.open_session()
        cls.ui = cls.wine.ui
        cls.wine.fresh_folder(FRONT_END)
        cls.wine.copy_in(winetest.program("front_end/Update.exe"), FRONT_END + "\\")
        cls.wine.reg_add(KEY, "DisplayIcon", INSTALL + r"\TEGA18.EXE,0", view=VIEW)

    @classmethod
    def tearDownClass(cls):
        cls.wine.reg_delete(KEY, view=VIEW)
        cls.wine.close()

    def kill_at(self, kill: Kill) -> Path:
        """Runs the patch program on a Ver1.0 install and kills it at the
        kill's moment; returns the install folder once the program is gone,
        without the patch program file (the front end deletes it after its
        run)."""
        self.wine.fresh_folder(INSTALL)
        for name in ("Tega18.exe", "TEGAPR18.dll"):
            self.wine.copy_in(self.product / "v1.0" / name, INSTALL + "\\")
        self.wine.copy_in(self.patch_file, INSTALL + "\\")
        folder = self.wine.host_path(INSTALL)
        process = self.wine.start(INSTALL + "\\" + PROGRAM)
        deadline = time.monotonic() + SLOW
        while not kill.moment(folder, self.sizes):
            if not process.running() or time.monotonic() > deadline:
                process.kill()
                self.fail(f"the moment never came: {sorted(p.name for p in folder.iterdir())}")
            time.sleep(POLL_INTERVAL)
        process.kill()
        self.ui.wait_no_window(PROGRESS_CAPTION)
        (folder / PROGRAM).unlink()
        return folder

    def test_an_update_killed_part_way_is_finished_by_running_it_again(self):
        for kill in KILLS:
            with self.subTest(kill.name):
                folder = self.kill_at(kill)
                left = {p.name: size_of(p) for p in folder.iterdir()}
                print(f"{kill.name}: {sorted(left.items())}", flush=True)
                self.assertNotEqual((folder / "Tega18.exe").read_bytes(),
                                    (self.product / "v3.0A" / "Tega18.exe").read_bytes(), "stopped part-way")

                program = self.wine.start(self.wine.host_path(FRONT_END + r"\Update.exe"), "/VERYSILENT",
                                          f"/LOG={LOG}", cwd=self.wine.host_path(FRONT_END))
                self.assertEqual(program.wait(timeout=SLOW), UPDATED, self.wine.read_file(LOG).decode("utf-8-sig"))
                for name in ("Tega18.exe", "TEGAPR18.dll"):
                    self.assertEqual((folder / name).read_bytes(), (self.product / "v3.0A" / name).read_bytes(),
                                     f"{name} is new")
                self.assertEqual((folder / "TEGAPR18.OLD").read_bytes(),
                                 (self.product / "v1.0" / "TEGAPR18.dll").read_bytes())
                self.assertEqual(sorted(p.name.upper() for p in folder.iterdir()),
                                 ["TEGA18.EXE", "TEGAPR18.DLL", "TEGAPR18.OLD"])


if __name__ == "__main__":
    winetest.main()
