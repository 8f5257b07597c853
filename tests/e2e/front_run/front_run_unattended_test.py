#!/usr/bin/env python3
"""Update.exe run by a deployment tool, under Wine: /VERYSILENT /LOG= brings
every installed version to Ver3.0A with exit code 0 while no window of
either program is ever listed, and appends one log (UTF-8 with one byte-order
mark) run after run; an already updated product ends with 1 and the patch
program's "CRCが一致しません" in the log; a record passed over is named in
the log, which counts the records of each fate; the product running, a /DIR=
that does not exist and a relative DisplayIcon's folder end with 3; a refused
option or a log that cannot be opened end with 2 and change nothing, as does a
log that is a symbolic, hard or dangling link to a file elsewhere, or that
lies in a folder that is a link (nothing outside is written or made); /SILENT
shows the patch program's
progress window and nothing else."""

import os
import re
import shutil
import zlib

import winetest

from sample_session import FRONT_END, INSTALL, KEY, VIEW, SampleProductTest

LOGS = r"C:\logs"
LOG = LOGS + r"\update.log"
PROGRESS_CAPTION = "File Reziva vez Avudaze95 Ver.1.05"
SLOW = 180  # the patch program rebuilds about 3.5 MB under Wine
BOM = b"\xef\xbb\xbf"
STAMP = re.compile(r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d ")
UPDATED, NOT_UPDATED, CANCELLED, STOPPED_AT_CHECK = 0, 1, 2, 3


class UnattendedUpdateTest(SampleProductTest):
    def setUp(self):
        super().setUp()
        self.wine.fresh_folder(LOGS)

    def listing(self) -> dict[str, int]:
        return {p.name: zlib.crc32(p.read_bytes()) for p in sorted(self.wine.host_path(INSTALL).iterdir())}

    def run_update(self, *args: str, folder: str = FRONT_END) -> tuple[int, list]:
        """The Update.exe in `folder` with `args`; its exit code and every
        window that was listed while it ran and was not there before."""
        before = {w.hwnd for w in self.ui.windows()}
        program = self.wine.start(self.wine.host_path(folder + r"\Update.exe"), *args,
                                  cwd=self.wine.host_path(folder))
        seen = {}
        while program.running():
            for window in self.ui.windows():
                if window.hwnd not in before:
                    seen.setdefault(window.hwnd, window)
        return program.wait(timeout=SLOW), list(seen.values())

    def log_lines(self) -> list[str]:
        data = self.wine.read_file(LOG)
        self.assertTrue(data.startswith(BOM), data[:20])
        self.assertEqual(data.count(BOM), 1, "one byte-order mark, at the start")
        lines = data[len(BOM):].decode("utf-8").split("\r\n")
        self.assertEqual(lines[-1], "")
        for line in lines[:-1]:
            self.assertRegex(line, STAMP)
        return [STAMP.sub("", line) for line in lines[:-1]]

    def test_very_silent_updates_each_version(self):
        for runs, version in enumerate(("v1.0", "v2.0", "v3.0"), start=1):
            with self.subTest(version=version):
                self.wine.fresh_folder(INSTALL)
                self.install(version)
                code, windows = self.run_update("/VERYSILENT", f"/LOG={LOG}")
                self.assertEqual(code, UPDATED)
                self.assertEqual([(w.cls, w.text) for w in windows], [])
                for name in ("Tega18.exe", "TEGAPR18.dll"):
                    self.assertEqual(self.wine.read_file(INSTALL + "\\" + name),
                                     (self.product / "v3.0A" / name).read_bytes())
                self.assertEqual(sorted(n.upper() for n in self.listing()),
                                 ["TEGA18.EXE", "TEGAPR18.DLL", "TEGAPR18.OLD"])
                # Appended: each run's lines follow the last.
                lines = self.log_lines()
                self.assertEqual(lines.count(f"Update.exe /VERYSILENT /LOG={LOG}"), runs)
                run = lines[max(i for i, line in enumerate(lines) if line.startswith("Update.exe /")):]
                for expected in (f"install folder: {INSTALL}\\",
                                 "check: the install folder exists: yes",
                                 "check: the product is not running: yes",
                                 f'start: "{INSTALL}\\TEGA1830Patch.EXE" /FRONTENDQUIET',
                                 "patch program box: ファイルアップデート | 正常終了",
                                 "check: the update took place (exit code 0 and TEGA18.OLD there after the run): yes",
                                 "completion window: the update took place",
                                 "Update.exe exit code 0"):
                    self.assertIn(expected, run)
                self.assertLess(run.index("patch program box: ファイルアップデート | 正常終了"),
                                run.index("Update.exe exit code 0"))

    def test_stored_patch_program_file_in_patch_dll(self):
        # The file as older patch.dll files carry it, beside an Update.exe
        # built without one: written and checked against the resource itself.
        folder = r"C:\UpdateStored"
        self.wine.fresh_folder(folder)
        self.wine.copy_in(winetest.program("tests/e2e/front_run/separate_payload/Update.exe"), folder + "\\")
        self.wine.copy_in(winetest.program("tests/e2e/front_run/stored_payload/patch.dll"), folder + "\\")
        self.install("v1.0")
        code, windows = self.run_update("/VERYSILENT", folder=folder)
        self.assertEqual((code, windows), (UPDATED, []))
        self.assertEqual(self.wine.read_file(INSTALL + r"\Tega18.exe"), self.sample("v3.0A", "Tega18.exe"))

    def test_very_silent_on_the_windows_98_family(self):
        # The front end reads the patch program's boxes through a pipe there
        # too, and runs no command of the folder access preparation.
        self.install("v1.0")
        with self.wine.reported_windows_version("Update.exe", "win98"), \
                self.wine.reported_windows_version("TEGA1830Patch.EXE", "win98"):
            code, windows = self.run_update("/VERYSILENT", f"/LOG={LOG}")
        self.assertEqual(code, UPDATED)
        self.assertEqual([(w.cls, w.text) for w in windows], [])
        self.assertEqual(self.wine.read_file(INSTALL + r"\Tega18.exe"),
                         (self.product / "v3.0A" / "Tega18.exe").read_bytes())
        lines = self.log_lines()
        self.assertIn("patch program box: ファイルアップデート | 正常終了", lines)
        self.assertEqual([line for line in lines if line.startswith("start: ")],
                         [f'start: "{INSTALL}\\TEGA1830Patch.EXE" /FRONTENDQUIET'])

    def test_records_passed_over_are_named(self):
        # A customer's library of its own: its optional record is passed
        # over, the update takes place all the same, and the log says so.
        self.install("v3.0")
        library = INSTALL + r"\TEGAPR18.dll"
        self.wine.write_file(library, b"a library of the customer's own")
        code, _ = self.run_update("/VERYSILENT", f"/LOG={LOG}")
        self.assertEqual(code, UPDATED)
        self.assertEqual(self.wine.read_file(library), b"a library of the customer's own")
        lines = self.log_lines()
        self.assertIn(f"patch program passed over: {library}", lines)
        # The library's record, and the main executable's chain from Ver1.0
        # and Ver2.0 before its own version.
        self.assertIn("patch program records: 1 applied, 3 passed over, 0 created, 0 deleted", lines)
        self.assertLess(lines.index("patch program records: 1 applied, 3 passed over, 0 created, 0 deleted"),
                        lines.index("Update.exe exit code 0"))

    def test_already_updated_product(self):
        self.install("v3.0A")
        before = self.listing()
        code, windows = self.run_update("-verysilent", f"/log={LOG}")
        self.assertEqual(code, NOT_UPDATED)
        self.assertEqual([(w.cls, w.text) for w in windows], [])
        self.assertEqual(self.listing(), before)
        lines = self.log_lines()
        self.assertIn(f"patch program box: CRCが一致しません | {INSTALL}\\Tega18.exe", lines)
        self.assertIn("ended: exit code 1", lines)
        self.assertEqual(lines[-1], "Update.exe exit code 1")

    def test_stops_at_a_check(self):
        self.install("v1.0")
        before = self.listing()
        with self.wine.mutex_held("KIRI_TEGA18_WIN"):
            code, windows = self.run_update("/VERYSILENT", f"/LOG={LOG}")
        self.assertEqual((code, windows), (STOPPED_AT_CHECK, []))
        self.assertIn("check: the product is not running: no", self.log_lines())

        code, windows = self.run_update("/VERYSILENT", r"/DIR=C:\NOPE", f"/LOG={LOG}")
        self.assertEqual((code, windows), (STOPPED_AT_CHECK, []))
        lines = self.log_lines()
        self.assertEqual(lines[-3:], ["check: the install folder exists: no",
                                      r"box: フォルダ C:\NOPE\ が存在しません。フォルダを指定しなおしてください。",
                                      "Update.exe exit code 3"])
        self.assertEqual(self.listing(), before)

    def test_a_relative_install_folder_is_refused(self):
        # An uninstall entry with a relative DisplayIcon, and a product below
        # the front end's current folder that the relative folder would reach.
        self.install("v1.0")
        below = FRONT_END + r"\ZUZAROD\TEGA18"
        self.wine.fresh_folder(below)
        for name in ("Tega18.exe", "TEGAPR18.dll"):
            self.wine.copy_in(self.product / "v1.0" / name, below + "\\")
        self.wine.reg_add(KEY, "DisplayIcon", r"ZUZAROD\TEGA18\TEGA18.EXE,0", view=VIEW)
        below_listing = lambda: sorted(p.name for p in self.wine.host_path(below).iterdir())
        before, below_before = self.listing(), below_listing()
        code, windows = self.run_update("/VERYSILENT", f"/LOG={LOG}")
        self.assertEqual((code, windows), (STOPPED_AT_CHECK, []))
        self.assertEqual(self.log_lines()[-3:], ["check: the install folder exists: no",
                                                 r"box: フォルダ ZUZAROD\TEGA18\ が存在しません。フォルダを指定しなおしてください。",
                                                 "Update.exe exit code 3"])
        self.assertEqual((self.listing(), below_listing()), (before, below_before))

    def test_refused_command_line_changes_nothing(self):
        self.install("v1.0")
        before = self.listing()
        for args in (("/VERYSILENT", "/BOGUS", f"/LOG={LOG}"),
                     ("/SILENT", "/DIR=", f"/LOG={LOG}"),
                     ("/VERYSILENT", r"/LOG=C:\no such folder\update.log")):
            with self.subTest(args=args):
                code, windows = self.run_update(*args)
                self.assertEqual((code, windows), (CANCELLED, []))
                self.assertFalse(self.wine.exists(LOG))
                self.assertEqual(self.listing(), before)

    def test_log_through_a_link_is_refused(self):
        # An elevated run given a log in a folder other users can write: what
        # a user left at the log's name never takes the run's lines elsewhere.
        self.install("v1.0")
        before = self.listing()
        outside = self.wine.host_path("C:\\") / "outside"
        logs = self.wine.host_path(LOGS)
        plants = {
            "a symbolic link to a file": (LOG, lambda: os.symlink(outside / "victim.log", logs / "update.log")),
            "a second name of a file": (LOG, lambda: os.link(outside / "victim.log", logs / "update.log")),
            "a link to no file": (LOG, lambda: os.symlink(outside / "made.log", logs / "update.log")),
            "in a folder that is a link": (r"C:\linked\update.log",
                                           lambda: os.symlink(outside, self.wine.host_path("C:\\") / "linked")),
        }
        for name, (log, plant) in plants.items():
            with self.subTest(planted=name):
                shutil.rmtree(outside, ignore_errors=True)
                outside.mkdir()
                (outside / "victim.log").write_bytes(b"v" * 100)
                self.wine.fresh_folder(LOGS)
                plant()
                try:
                    code, windows = self.run_update("/VERYSILENT", f"/LOG={log}")
                    self.assertEqual((code, windows), (CANCELLED, []))
                    self.assertEqual(sorted(p.name for p in outside.iterdir()), ["victim.log"])
                    self.assertEqual((outside / "victim.log").read_bytes(), b"v" * 100)
                    self.assertEqual(self.listing(), before)
                finally:
                    (self.wine.host_path("C:\\") / "linked").unlink(missing_ok=True)
                    shutil.rmtree(outside, ignore_errors=True)

    def test_silent_shows_the_progress_window_only(self):
        self.install("v1.0")
        code, windows = self.run_update("/SILENT")
        self.assertEqual(code, UPDATED)
        self.assertEqual(self.wine.read_file(INSTALL + r"\Tega18.exe"),
                         (self.product / "v3.0A" / "Tega18.exe").read_bytes())
        self.assertEqual({w.text for w in windows}, {PROGRESS_CAPTION})


if __name__ == "__main__":
    winetest.main()
