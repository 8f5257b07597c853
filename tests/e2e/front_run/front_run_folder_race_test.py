#!/usr/bin/env python3
"""An administrator's `Update.exe /VERYSILENT /DIR=` under Wine while another
user races it: a Windows program of that user's (folder_racer.exe, the patch
program test's racer) moves a folder away as soon as the run holds the
install folder or SUB, and the test then puts a symbolic link to C:\\OUTSIDE
in its place on the Unix side (Wine makes none through CreateSymbolicLinkA).
Raced:
- the install folder itself: the run holds it from its first check to its
  end, so every move is refused until then and the update completes in the
  folder it checked;
- its subfolder SUB, the racer starting at the run's first check, or once
  the grant's walk holds SUB. Whatever the interleaving, one of these holds:
  the walk met the link (exit 3, the link box's text in the log, no grant at
  all); or the run completed, the racer's moves refused while the walk held
  SUB (code 32), or SUB moved before the walk listed the install folder (the
  walk then grants SUB~ as it finds it, and no SUB), or SUB passed over
  because the racer's own probe of it was open when the walk came (the walk
  skips an object it cannot open).
In every case C:\\OUTSIDE's file keeps its bytes and time stamp, and every
handle given an entry (SetKernelObjectSecurity in a relay trace: Wine keeps
no access lists) was opened on a name of the tree's own objects, none
through the link. Each trial prints the case it saw. Seen here on both
builds: the install folder's moves refused (code 32) until the run ended;
from the first check, mostly the walk meeting the link (exit 3; win64 also
SUB moved before the listing, exit 0); from the walk's hold, the moves
refused until the grant was done, once on win64 SUB passed over. Wine refused
every move of a held folder as Windows does."""

import os
import shutil
from dataclasses import dataclass
from pathlib import Path

import winetest
from winetest.races import LinkPlanter

from front_run_update_test import GRANT_ACCESS, relay_calls
from sample_session import FRONT_END, INSTALL, SampleProductTest

OUTSIDE = "C:\\OUTSIDE"
STOP = "C:\\RACE_STOP"
LOG = "C:\\logs\\update.log"
GRANT_FUNCTIONS = ("CreateFileA", "SetKernelObjectSecurity")
OUTSIDE_STAMP = 1_000_000_000  # 2001-09-09, the outside file's last-write time
LINK_BOX = "はほかの場所へのリンクです。"
SLOW = 300  # the patch program rebuilds about 3.5 MB under Wine; 32-bit is slower
UPDATED, STOPPED_AT_CHECK = 0, 3


@dataclass(frozen=True)
class Race:
    name: str
    moved: str  # the folder the racer moves away
    awaited: str  # the racer starts moving once the run holds this folder
    held_throughout: bool  # held from the first check to the run's end
    trials: int  # runs, each free to interleave otherwise


RACES = [
    Race("the install folder itself", INSTALL, INSTALL, True, 1),
    # Mostly moved before the walk reaches SUB.
    Race("SUB, from the run's first check", INSTALL + "\\SUB", INSTALL, False, 5),
    # Only while the walk holds SUB or after (when the racer sees the hold).
    Race("SUB, once the walk holds it", INSTALL + "\\SUB", INSTALL + "\\SUB", False, 3),
]


class FrontRunFolderRaceTest(SampleProductTest):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.racer = winetest.program("tests/e2e/patch_program/folder_racer.exe")

    def tidy(self, race: Race) -> None:
        for name in (race.moved, race.moved + "~"):
            path = self.wine.host_path(name)
            if path.is_symlink():
                path.unlink()
            else:
                shutil.rmtree(path, ignore_errors=True)

    def race(self, race: Race):
        wine = self.wine
        wine.fresh_folder(INSTALL)
        self.install("v1.0")
        wine.write_file(INSTALL + r"\SUB\HELP.TXT", b"help")
        wine.write_file(INSTALL + r"\SUB\DEEP\NOTE.TXT", b"note")
        outside = wine.fresh_folder(OUTSIDE)
        (outside / "VICTIM.TXT").write_bytes(b"v" * 1300)
        os.utime(outside / "VICTIM.TXT", (OUTSIDE_STAMP, OUTSIDE_STAMP))
        wine.fresh_folder("C:\\logs")
        stop = wine.host_path("C:\\") / "RACE_STOP"
        stop.unlink(missing_ok=True)

        moved = wine.host_path(race.moved)
        planter = LinkPlanter(moved, moved.with_name(moved.name + "~"), outside)
        planter.start()
        racer = wine.start(self.racer, race.moved, STOP, race.awaited)
        with wine.relay_traced(*GRANT_FUNCTIONS) as env:
            program = wine.start(wine.host_path(FRONT_END + r"\Update.exe"), "/VERYSILENT", "/DIR=" + INSTALL,
                                 "/LOG=" + LOG, cwd=wine.host_path(FRONT_END), env=env)
            exit_code = program.wait(timeout=SLOW)
        stop.write_text("stop")
        racer.wait(timeout=60)
        planter.done.set()
        planter.join()
        return outside, exit_code, program.output(), racer.output(), planter.planted

    def granted(self, trace: str) -> list[str]:
        """The names of the handles given an entry."""
        opened, granted = {}, []
        for function, name, arguments, retval in relay_calls(trace):
            if function == "CreateFileA" and arguments[0] == GRANT_ACCESS:
                opened[retval] = name
            elif function == "SetKernelObjectSecurity":
                granted.append(opened.get(arguments[0], f"a handle not opened for the grant: {arguments[0]:x}"))
        return granted

    def test_nothing_outside_the_install_folder_changes(self):
        for race in RACES:
            for trial in range(race.trials):
                with self.subTest(race.name, trial=trial):
                    try:
                        self.check(race)
                    finally:
                        self.tidy(race)

    def check(self, race: Race) -> None:
        outside, exit_code, trace, raced, planted = self.race(race)
        log = self.wine.read_file(LOG).decode("utf-8", "replace")
        granted = self.granted(trace)
        words = next((line.split() for line in raced.splitlines() if line.startswith("tries ")), None)
        refused = int(words[3]) if words else 0
        print(f"{race.name}: exit code {exit_code}, racer: {raced.strip()}, link planted {planted}, "
              f"granted {len(granted)}: {[n[len(INSTALL):] for n in granted]}", flush=True)

        self.assertEqual(sorted(p.name for p in outside.iterdir()), ["VICTIM.TXT"])
        self.assertEqual((outside / "VICTIM.TXT").read_bytes(), b"v" * 1300)
        self.assertEqual((outside / "VICTIM.TXT").stat().st_mtime, OUTSIDE_STAMP)
        # Each name the walk granted is one of the tree's own objects, under
        # its name before or after the move: none reached through the link.
        tree = [INSTALL + "\\" + name for name in ("Tega18.exe", "TEGAPR18.dll")] + [INSTALL]
        for folder in (INSTALL + r"\SUB", INSTALL + r"\SUB~"):
            tree += [folder + suffix for suffix in ("", r"\HELP.TXT", r"\DEEP", r"\DEEP\NOTE.TXT")]
        self.assertLessEqual({n.upper() for n in granted}, {n.upper() for n in tree}, granted)
        if words and refused:
            self.assertEqual(set(words[7:]), {"32"}, "refused as shared")

        if race.held_throughout:
            # Held from the first check to the end: the racer found it held,
            # every move before the end was refused, the update completed in
            # the folder it checked (moved away only after the run).
            self.assertIsNotNone(words, raced)
            self.assertGreater(refused, 0, raced)
            self.assertEqual(exit_code, UPDATED, log)
            worked_in = INSTALL + ("~" if planted else "")
            self.assertEqual(self.wine.read_file(worked_in + r"\Tega18.exe"), self.sample("v3.0A", "Tega18.exe"))
        elif exit_code == STOPPED_AT_CHECK:
            # SUB moved before the walk opened it: the walk met the link.
            self.assertTrue(planted)
            self.assertIn(LINK_BOX, log)
            self.assertEqual(granted, [])
            self.assertEqual(self.wine.read_file(INSTALL + r"\Tega18.exe"), self.sample("v1.0", "Tega18.exe"))
        else:
            # Refused while the walk held SUB, or moved before the walk
            # listed the install folder (the walk granted SUB~ as it found
            # it), or after the grant: the run completed.
            self.assertEqual(exit_code, UPDATED, log)
            self.assertEqual(self.wine.read_file(INSTALL + r"\Tega18.exe"), self.sample("v3.0A", "Tega18.exe"))

if __name__ == "__main__":
    winetest.main()
