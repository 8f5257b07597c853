#!/usr/bin/env python3
"""The Windows patch program under Wine while another user races it: a
Windows program of that user's (folder_racer.exe) moves the subfolder SUB,
in which the records work, away as soon as it can, and the test then puts
a symbolic link SUB -> C:\\OUTSIDE in its place on the Unix side (Wine makes
no link through CreateSymbolicLinkA). Raced: a 48 MiB record, a
time-stamp-only record on that file, and a run of 40 small records. The
program holds every folder a record works in, from its own folder down,
without sharing their deletion: the racer's moves are refused while a
record runs, and nothing outside the install folder changes in any case.
The racer is a Windows program so that its moves meet Wine's sharing rules
as another user's would; a Unix process's rename would pass by them, as no
Windows program can."""

import os
import shutil
import tempfile
import unittest
from dataclasses import dataclass
from pathlib import Path

import winetest
from winetest.races import LinkPlanter

import patch_cases
import wine_patch

FOLDER = "C:\\RACE"
SUB = FOLDER + "\\SUB"
OUTSIDE = "C:\\OUTSIDE"
STOP = "C:\\RACE_STOP"
OUTSIDE_STAMP = 1_000_000_000  # 2001-09-09, the outside file's last-write time
FINISHED = [patch_cases.Box("ファイルアップデート", "正常終了", owned=True, warning=False)]


@dataclass(frozen=True)
class Race:
    name: str
    program: str
    held_throughout: bool  # one record: the folder is held for the whole run
    made: str | None = None  # what the record leaves in the folder it worked in


RACES = [
    Race("a 48 MiB record", "race_big.exe", True, "BIG.OLD"),
    Race("a time-stamp-only record on the 48 MiB file", "race_stamp.exe", True),
    Race("40 small records", "race_small.exe", False),
]


class WineFolderRaceTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = Path(tempfile.mkdtemp(prefix="patch-race-"))
        fixtures = os.environ["PATCH_FIXTURES"]
        import subprocess
        subprocess.run([fixtures, "race", str(winetest.program("patch_program/TEGA1830Patch.exe")), str(cls.work)],
                       check=True)
        cls.racer = winetest.program("tests/e2e/patch_program/folder_racer.exe")
        cls.wine = winetest.open_session()

    @classmethod
    def tearDownClass(cls):
        cls.wine.close()
        shutil.rmtree(cls.work, ignore_errors=True)

    def race(self, race: Race):
        wine = self.wine
        folder = wine.fresh_folder(FOLDER)
        (folder / "SUB").mkdir()
        shutil.copy(self.work / "BIG.BIN", folder / "SUB" / "BIG.BIN")
        shutil.copy(self.work / race.program, folder / patch_cases.PROGRAM_NAME)
        outside = wine.fresh_folder(OUTSIDE)
        shutil.copy(self.work / "BIG.BIN", outside / "BIG.BIN")  # a source check through a link would pass
        os.utime(outside / "BIG.BIN", (OUTSIDE_STAMP, OUTSIDE_STAMP))
        stop = wine.host_path("C:\\") / "RACE_STOP"
        stop.unlink(missing_ok=True)

        planter = LinkPlanter(folder / "SUB", folder / "SUB~", outside)
        planter.start()
        racer = wine.start(self.racer, SUB, STOP)
        program = wine.start(FOLDER + "\\" + patch_cases.PROGRAM_NAME)
        exit_code, boxes, _ = wine_patch.answer_boxes(wine, program, timeout=300)
        stop.write_text("stop")
        racer.wait(timeout=60)
        planter.done.set()
        planter.join()
        return folder, outside, exit_code, boxes, racer.output(), planter.planted

    def test_nothing_outside_the_install_folder_changes(self):
        big = (self.work / "BIG.BIN").read_bytes()
        for race in RACES:
            with self.subTest(race.name):
                folder, outside, exit_code, boxes, raced, planted = self.race(race)
                print(f"{race.name}: exit code {exit_code}, boxes {boxes}, racer: {raced.strip()}, "
                      f"link planted {planted}", flush=True)
                self.assertEqual(sorted(p.name for p in outside.iterdir()), ["BIG.BIN"])
                self.assertEqual((outside / "BIG.BIN").read_bytes(), big)
                self.assertEqual((outside / "BIG.BIN").stat().st_mtime, OUTSIDE_STAMP)
                lines = [line for line in raced.splitlines() if line.startswith("tries ")]
                self.assertEqual(len(lines), 1, f"the racer found the folder held: {raced}")
                words = lines[0].split()
                refused = int(words[3])
                self.assertGreater(refused, 0, "the racer's moves met the hold")
                self.assertEqual(set(words[7:]), {"32"} if refused else set(), "refused as shared")
                if race.held_throughout:
                    # Let go only once the run has ended: its record completed.
                    self.assertEqual((exit_code, boxes), (0, FINISHED))
                    if race.made:
                        # The folder worked in, moved away only after the run.
                        worked_in = folder / ("SUB~" if planted else "SUB")
                        self.assertEqual((worked_in / race.made).read_bytes(), big)
                elif planted:
                    # Moved between two records: the next one stopped at it.
                    self.assertEqual(exit_code, 1)


if __name__ == "__main__":
    winetest.main()
