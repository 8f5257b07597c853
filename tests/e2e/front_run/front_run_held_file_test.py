#!/usr/bin/env python3
"""Files another program holds during an update, under Wine: a helper
program (file_holder) opens a file for reading without write or delete
sharing, as a virus scanner or a backup does. The product's library, whose
older backup stays, held for about a second while the patch program is
ready to put its new version in place, is waited for and the update
completes; held for the whole run, the patch program stops at it with its
box after the wait, the library and the main executable after it old, and
the front end reports the failed update. The same library held while its
first backup is made is waited for as well.
An earlier TEGA1830Patch.EXE held while the front end makes its own is
waited for likewise; held for good, the run stops with the front end's error
box after the wait and nothing of the product changed.
A deployment tool's retry: the main executable held through a /VERYSILENT
run stops it with 1; once it is let go, the same command updates the folder
and ends with 0, with no backup of the main executable left."""

import re
import subprocess
import time
import unittest
import zlib
from contextlib import contextmanager

import winetest
from winetest.loader import wine_loader

from sample_session import FRONT_END, INSTALL, SampleProductTest

TITLE = "キリナム 集計書・要約書アップデート"
PATCH_PROGRAM = INSTALL + r"\TEGA1830Patch.EXE"
LIBRARY = INSTALL + r"\TEGAPR18.dll"
FAILED = "アップデートに失敗しました。すでにインストールされているシステムのバージョンをご確認ください。"
SLOW = 180  # the patch program rebuilds about 3.3 MB under Wine
HOLD = 1.0  # seconds the file stays held once the program is waiting for it
WAIT = 5.0  # seconds a program waits for a held file
UPDATED, NOT_UPDATED, STOPPED_AT_ERROR = 0, 1, 4


class HeldFileTest(SampleProductTest):
    def setUp(self):
        super().setUp()
        self.install("v3.0")  # one record of the main executable and the library's

    def listing(self) -> dict[str, int]:
        return {p.name.upper(): zlib.crc32(p.read_bytes()) for p in self.wine.host_path(INSTALL).iterdir()}

    @contextmanager
    def held(self, path: str):
        """file_holder holding `path` for the with-block; the block gets a
        function that lets the file go earlier."""
        # A loaded machine's Wine now and then fails to start a program at
        # all (it prints nothing); that start is tried again, a refusal to
        # hold ("error N") is not.
        for _ in range(3):
            holder = subprocess.Popen([wine_loader(), str(winetest.harness_program("file_holder")), path],
                                      env=self.wine.env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                      stderr=subprocess.DEVNULL)
            line = holder.stdout.readline().strip()
            if line:
                break
            holder.wait()
            holder.stdout.close()
            holder.stdin.close()

        def release():
            if holder.stdin.closed:
                return
            holder.stdin.close()
            try:
                holder.wait(timeout=30)
            except subprocess.TimeoutExpired:
                holder.kill()
                holder.wait()

        try:
            self.assertEqual(line, b"held", f"file_holder could not hold {path}")
            yield release
        finally:
            release()
            holder.stdout.close()

    def start_and_press_next(self, env: dict[str, str] | None = None):
        program = self.wine.start(self.wine.host_path(FRONT_END + r"\Update.exe"), cwd=self.wine.host_path(FRONT_END),
                                  env=env)
        self.addCleanup(self.end_programs, program)
        window = self.ui.wait_window(cls="TForm1")
        self.ui.click(window.control(cls="Button", text="次へ→(&N)"))
        return program

    def end_programs(self, program):
        """After a failed test: neither program may stay for the next."""
        if program.running():
            program.kill()
        try:
            self.wine.wine_command("taskkill", "/f", "/im", "TEGA1830Patch.EXE")
        except winetest.SessionError:
            pass  # not running

    def wait_until_library_is_ready_to_go_in(self):
        """Until the patch program has written the library's new version
        beside it (UPDATE.TMP of its full size): its next step moves the held
        file."""
        temp = self.wine.host_path(INSTALL) / "UPDATE.TMP"
        size = len(self.sample("v3.0A", "TEGAPR18.dll"))

        def ready():
            try:
                return temp.stat().st_size == size
            except FileNotFoundError:
                return False

        self.ui.wait_for(ready, "the library's new version in UPDATE.TMP", timeout=SLOW)
        return time.monotonic()

    def finish(self, program):
        done = self.ui.wait_message_box(caption="ファイルアップデート", timeout=SLOW)
        self.assertEqual(done.message_text(), "正常終了")
        self.ui.answer(done, "ok")
        self.ui.click(self.ui.wait_window(cls="TEndForm").control(cls="Button", text="完了"))
        self.assertEqual(program.wait(timeout=30), UPDATED)

    def library_held_for_a_moment(self):
        with self.held(LIBRARY) as release:
            program = self.start_and_press_next()
            self.wait_until_library_is_ready_to_go_in()
            time.sleep(HOLD)
            # Still waiting: no box, the library not yet replaced.
            self.assertEqual(self.ui.find_windows(caption="ファイル名が変更できません"), [])
            self.assertEqual(self.wine.read_file(LIBRARY), self.sample("v3.0", "TEGAPR18.dll"))
            release()
            self.finish(program)
        self.assertEqual(self.wine.read_file(INSTALL + r"\Tega18.exe"), self.sample("v3.0A", "Tega18.exe"))
        self.assertEqual(self.wine.read_file(LIBRARY), self.sample("v3.0A", "TEGAPR18.dll"))
        self.assertEqual(sorted(self.listing()), ["TEGA18.EXE", "TEGAPR18.DLL", "TEGAPR18.OLD"])

    def test_library_held_for_a_moment_is_waited_for(self):
        # The library's record is optional: an older backup stays, and the
        # new version replaces the library in one step.
        older_backup = b"a backup from an earlier update"
        self.wine.write_file(INSTALL + r"\TEGAPR18.OLD", older_backup)
        self.library_held_for_a_moment()
        self.assertEqual(self.wine.read_file(INSTALL + r"\TEGAPR18.OLD"), older_backup)

    def test_library_held_for_a_moment_while_its_backup_is_made_is_waited_for(self):
        # The backup is made as a second name of the library, then the new
        # version replaces the library in one step, once the library is let
        # go.
        self.library_held_for_a_moment()
        self.assertEqual(self.wine.read_file(INSTALL + r"\TEGAPR18.OLD"), self.sample("v3.0", "TEGAPR18.dll"))

    def test_library_held_through_the_run_stops_it_at_the_library(self):
        older_backup = b"a backup from an earlier update"
        self.wine.write_file(INSTALL + r"\TEGAPR18.OLD", older_backup)
        with self.held(LIBRARY):
            program = self.start_and_press_next()
            ready = self.wait_until_library_is_ready_to_go_in()
            stop = self.ui.wait_message_box(caption="ファイル名が変更できません", timeout=SLOW)
            self.assertGreaterEqual(time.monotonic() - ready, WAIT * 0.8, "the box came before the wait was over")
            self.assertEqual(stop.message_text(), LIBRARY)
            self.ui.answer(stop, "ok")
            failed = self.ui.wait_message_box(caption=TITLE)
            self.assertEqual(failed.message_text(), FAILED)
            self.ui.answer(failed, "ok")
            self.assertEqual(program.wait(timeout=30), NOT_UPDATED)

        # The library, the first record, old, and the main executable after it.
        self.assertEqual(self.wine.read_file(INSTALL + r"\Tega18.exe"), self.sample("v3.0", "Tega18.exe"))
        self.assertFalse(self.wine.exists(INSTALL + r"\Tega18.OLD"))
        self.assertEqual(self.wine.read_file(LIBRARY), self.sample("v3.0", "TEGAPR18.dll"))
        self.assertEqual(self.wine.read_file(INSTALL + r"\TEGAPR18.OLD"), older_backup)
        self.assertFalse(self.wine.exists(PATCH_PROGRAM))

    def run_very_silently(self) -> int:
        program = self.wine.start(self.wine.host_path(FRONT_END + r"\Update.exe"), "/VERYSILENT",
                                  cwd=self.wine.host_path(FRONT_END))
        self.addCleanup(self.end_programs, program)
        return program.wait(timeout=SLOW)

    def test_main_executable_held_through_a_silent_run_is_updated_by_the_next(self):
        main = INSTALL + r"\Tega18.exe"
        with self.held(main):
            self.assertEqual(self.run_very_silently(), NOT_UPDATED)
            self.assertEqual(self.wine.read_file(main), self.sample("v3.0", "Tega18.exe"))
        self.assertEqual(self.run_very_silently(), UPDATED)
        self.assertEqual(self.wine.read_file(main), self.sample("v3.0A", "Tega18.exe"))
        self.assertEqual(self.wine.read_file(LIBRARY), self.sample("v3.0A", "TEGAPR18.dll"))
        self.assertEqual(sorted(self.listing()), ["TEGA18.EXE", "TEGAPR18.DLL", "TEGAPR18.OLD"])

    def wait_until_front_end_makes_its_file(self, program):
        """Until the access grant is over (the relay trace of the program,
        started under it, shows an entry given to each object of the install
        folder): the front end's next step makes its patch program file."""
        objects = 1 + len(list(self.wine.host_path(INSTALL).iterdir()))
        granted = re.compile(r"^\w+:\w+:Ret  [\w.]*SetKernelObjectSecurity\(\)", re.MULTILINE)
        self.ui.wait_for(lambda: len(granted.findall(program.output())) >= objects, "the access grant's end",
                         timeout=60)
        return time.monotonic()

    def test_earlier_patch_program_file_held_for_a_moment_is_waited_for(self):
        self.wine.write_file(PATCH_PROGRAM, b"left by an earlier run")
        with self.held(PATCH_PROGRAM) as release:
            with self.wine.relay_traced("SetKernelObjectSecurity") as env:
                program = self.start_and_press_next(env)
            self.wait_until_front_end_makes_its_file(program)
            time.sleep(HOLD)
            self.assertEqual(self.wine.read_file(PATCH_PROGRAM), b"left by an earlier run")
            release()
            self.finish(program)
        self.assertEqual(self.wine.read_file(INSTALL + r"\Tega18.exe"), self.sample("v3.0A", "Tega18.exe"))
        self.assertEqual(self.wine.read_file(LIBRARY), self.sample("v3.0A", "TEGAPR18.dll"))
        self.assertFalse(self.wine.exists(PATCH_PROGRAM))

    def test_earlier_patch_program_file_held_for_good_stops_the_run(self):
        self.wine.write_file(PATCH_PROGRAM, b"left by an earlier run")
        before = self.listing()
        with self.held(PATCH_PROGRAM):
            with self.wine.relay_traced("SetKernelObjectSecurity") as env:
                program = self.start_and_press_next(env)
            ready = self.wait_until_front_end_makes_its_file(program)
            box = self.ui.wait_message_box(caption=TITLE, timeout=60)
            self.assertGreaterEqual(time.monotonic() - ready, WAIT * 0.8, "the box came before the wait was over")
            self.assertEqual(box.message_text(), f'Cannot create file "{PATCH_PROGRAM}" (error 32)')
            self.ui.answer(box, "ok")
            self.ui.wait_gone(box)
            window = self.ui.wait_window(cls="TForm1")
            self.assertTrue(window.enabled)
            self.ui.click(window.control(cls="Button", text="キャンセル"))
            self.assertEqual(program.wait(timeout=30), STOPPED_AT_ERROR)
        self.assertEqual(self.listing(), before)


if __name__ == "__main__":
    winetest.main()
