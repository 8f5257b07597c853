#!/usr/bin/env python3
"""Whole updates under Wine, driven through the real windows of Update.exe
and of the patch program it carries: every installed version brought to
Ver3.0A with the completion window, the already updated product ending with
the failure message (its old backup left alone), the product running, a
folder that does not exist and the cancel button, each with Update.exe's
exit code. The access grant is seen in a relay trace (Wine keeps no access
lists): every folder and file of the install folder opened on itself
(FILE_FLAG_OPEN_REPARSE_POINT) and given its entry through that handle by
SetKernelObjectSecurity, nothing started but the patch program. Where Wine
reports Windows 98, nothing is granted. Also: the
running patch program's file cannot be renamed or written, a patch.dll beside
the front end does not replace its built-in patch program, and a front end
built without one takes it from patch.dll. Links a user left in the install
folder reach nothing outside it: the patch program file planted as a second
name of an outside file, or a sub-folder that links to an outside folder,
stops the update before anything is granted. A screenshot of a typical run goes
to build/front_run/ (build/front_run_win32/ for the win32 build)."""

import os
import re
import shutil
import zlib

import winetest
from winetest.builds import SOURCE_DIR

from sample_session import FRONT_END, INSTALL, SampleProductTest

TITLE = "キリナム 集計書・要約書アップデート"
SHOTS = SOURCE_DIR / "build" / ("front_run" if winetest.build_name() == "win64" else "front_run_win32")
FAILED = "アップデートに失敗しました。すでにインストールされているシステムのバージョンをご確認ください。"
PATCH_PROGRAM = "TEGA1830Patch.EXE"
SLOW = 120  # the patch program rebuilds about 3.5 MB under Wine
# Update.exe's exit codes.
UPDATED, NOT_UPDATED, CANCELLED, STOPPED_AT_CHECK = 0, 1, 2, 3


# The access grant's calls, as the relay trace shows them.
GRANT_FUNCTIONS = ("CreateFileA", "SetKernelObjectSecurity", "SetSecurityInfo", "SetNamedSecurityInfoA",
                   "CreateProcessA")
GRANT_ACCESS = 0x00060001  # FILE_READ_DATA | READ_CONTROL | WRITE_DAC
OPEN_REPARSE_POINT = 0x00200000
BACKUP_SEMANTICS = 0x02000000
_CALL = re.compile(r"^([0-9a-f]+):([0-9a-f]+):Call [\w.]*?(\w+)\((.*)\) ret=([0-9a-f]+)$")
_RET = re.compile(r"^([0-9a-f]+):([0-9a-f]+):Ret  [\w.]*?(\w+)\(\) retval=([0-9a-f]+) ret=([0-9a-f]+)$")
_NAMED = re.compile(r'^[0-9a-f]+ "((?:[^"\\]|\\.)*)",?(.*)$')


def relay_calls(log: str) -> list[tuple[str, str | None, list[int], int | None]]:
    """(function, the text of its first argument where Wine shows one, its
    other arguments, its return value) of each traced call, in order."""
    calls, open_calls = [], {}
    for line in log.splitlines():
        if match := _CALL.match(line):
            _, tid, function, arguments, ret = match.groups()
            name = None
            if named := _NAMED.match(arguments):
                name, arguments = named.group(1).replace("\\\\", "\\"), named.group(2)
            call = [function, name, [int(a, 16) for a in arguments.split(",") if a], None]
            calls.append(call)
            open_calls.setdefault(tid, []).append((call, ret))
        elif match := _RET.match(line):
            _, tid, function, retval, ret = match.groups()
            pending = open_calls.get(tid, [])
            if pending and pending[-1][0][0] == function and pending[-1][1] == ret:
                pending.pop()[0][3] = int(retval, 16)
    return [tuple(call) for call in calls]


class UpdateRunTest(SampleProductTest):
    def start_front_end(self, folder: str = FRONT_END, env: dict[str, str] | None = None):
        program = self.wine.start(self.wine.host_path(folder + r"\Update.exe"), cwd=self.wine.host_path(folder),
                                  env=env)
        window = self.ui.wait_window(cls="TForm1", pid=None)
        return program, window

    def press_next(self, window):
        self.ui.click(window.control(cls="Button", text="次へ→(&N)"))

    def folder_listing(self) -> dict[str, tuple[int, int]]:
        folder = self.wine.host_path(INSTALL)
        return {p.name: (p.stat().st_size, zlib.crc32(p.read_bytes())) for p in sorted(folder.iterdir())}

    def finish_update(self, program, window):
        """Next, the patch program's success box, the completion window's
        finish button, and the front end's end."""
        self.press_next(window)
        done = self.ui.wait_message_box(caption="ファイルアップデート", timeout=SLOW)
        self.assertEqual(done.message_text(), "正常終了")
        self.ui.answer(done, "ok")
        self.ui.click(self.ui.wait_window(cls="TEndForm").control(cls="Button", text="完了"))
        self.assertEqual(program.wait(timeout=30), UPDATED)

    def assert_front_end_files_gone(self):
        self.assertFalse(self.wine.exists(INSTALL + r"\TEGA1830Patch.EXE"))
        self.assertFalse(self.wine.exists(FRONT_END + r"\yes.txt"))

    def test_each_installed_version_is_updated(self):
        for version in ("v1.0", "v2.0", "v3.0"):
            with self.subTest(version=version):
                self.wine.fresh_folder(INSTALL)
                self.install(version)
                program, window = self.start_front_end()
                self.assertEqual(window.control(cls="Edit").text, INSTALL + "\\")

                self.press_next(window)
                done = self.ui.wait_message_box(caption="ファイルアップデート", timeout=SLOW)
                self.assertEqual(done.message_text(), "正常終了")
                if version == "v1.0":
                    self.wine.screenshot(SHOTS / "patch_program_done.png")
                self.ui.answer(done, "ok")
                end_form = self.ui.wait_window(cls="TEndForm")
                if version == "v1.0":
                    self.wine.screenshot(SHOTS / "completion_window.png", end_form)
                self.ui.click(end_form.control(cls="Button", text="完了"))
                self.assertEqual(program.wait(timeout=30), UPDATED)

                listing = self.folder_listing()
                self.assertEqual(self.wine.read_file(INSTALL + r"\Tega18.exe"), self.sample("v3.0A", "Tega18.exe"))
                self.assertEqual(self.wine.read_file(INSTALL + r"\TEGAPR18.dll"),
                                 self.sample("v3.0A", "TEGAPR18.dll"))
                # The marker is gone; the library's backup stays.
                self.assertEqual(sorted(n.upper() for n in listing), ["TEGA18.EXE", "TEGAPR18.DLL", "TEGAPR18.OLD"])
                self.assert_front_end_files_gone()

    def granted_objects(self, log: str, started: int = 1) -> list[str]:
        """The objects the front end gave an entry, each by the name its
        handle was opened with; asserts that each such handle was opened on
        the object itself, that the system's propagating calls were never
        made, and that nothing was started but the patch program."""
        calls = relay_calls(log)
        self.assertEqual([c for c in calls if c[0] in ("SetSecurityInfo", "SetNamedSecurityInfoA")], [])
        processes = [c for c in calls if c[0] == "CreateProcessA"]
        self.assertEqual(len(processes), started, processes)
        for call in processes:
            self.assertNotRegex((call[1] or "") + repr(call[2]), r"(?i)cmd\.exe|cacls")
        opened, granted = {}, []
        for function, name, arguments, retval in calls:
            if function == "CreateFileA" and arguments[0] == GRANT_ACCESS:
                self.assertEqual(arguments[1], 3, "shared for reading and writing, not for deleting")
                self.assertTrue(arguments[4] & OPEN_REPARSE_POINT, name)
                opened[retval] = (name, bool(arguments[4] & BACKUP_SEMANTICS))
            elif function == "SetKernelObjectSecurity":
                self.assertEqual(retval, 1)
                self.assertEqual(arguments[1], 4, "DACL_SECURITY_INFORMATION")
                name, as_folder = opened[arguments[0]]
                self.assertEqual(as_folder, self.wine.host_path(name).is_dir(), name)
                granted.append(name)
        return granted

    def test_grant_through_each_objects_own_handle(self):
        # A folder of a name the command processor would have expanded is
        # only a name: every folder and file of the tree gets its entry.
        folder = r"C:\ZUZAROD\100%PATH%"
        self.wine.fresh_folder(folder)
        for name in ("Tega18.exe", "TEGAPR18.dll"):
            self.wine.copy_in(self.product / "v3.0" / name, folder + "\\")
        self.wine.write_file(folder + r"\SUB\HELP.TXT", b"help")
        self.wine.host_path(folder + r"\SUB\DEEP").mkdir()
        with self.wine.relay_traced(*GRANT_FUNCTIONS) as env:
            program, window = self.start_front_end(env=env)
            edit = window.control(cls="Edit")
            self.ui.set_text(edit, folder)
            self.ui.wait_for(lambda: self.ui.refresh(window).control(cls="Edit").text == folder, "the typed folder")
            self.finish_update(program, window)

        self.assertEqual(self.wine.read_file(folder + r"\Tega18.exe"), self.sample("v3.0A", "Tega18.exe"))
        objects = [folder] + [folder + "\\" + name for name in ("SUB", "SUB\\DEEP", "SUB\\HELP.TXT", "Tega18.exe",
                                                                 "TEGAPR18.dll")]
        granted = self.granted_objects(program.output())
        self.assertEqual(sorted(n.upper() for n in granted), sorted(n.upper() for n in objects), program.log_path)
        self.assertFalse(self.wine.exists(folder + r"\TEGA1830Patch.EXE"))
        self.assertFalse(self.wine.exists(FRONT_END + r"\yes.txt"))

    def test_windows_98_family_grants_nothing(self):
        # Both programs are told they run on Windows 98: nothing is opened for
        # the grant, and a file yes.txt beside the front end stays as it is.
        self.install("v1.0")
        answer = b"left by someone else"
        self.wine.write_file(FRONT_END + r"\yes.txt", answer)
        try:
            with self.wine.reported_windows_version("Update.exe", "win98"), \
                    self.wine.reported_windows_version(PATCH_PROGRAM, "win98"), \
                    self.wine.relay_traced(*GRANT_FUNCTIONS) as env:
                program, window = self.start_front_end(env=env)
                self.finish_update(program, window)
            self.assertEqual(self.granted_objects(program.output()), [], program.log_path)
            self.assertEqual(self.wine.read_file(FRONT_END + r"\yes.txt"), answer)
        finally:
            self.wine.host_path(FRONT_END + r"\yes.txt").unlink(missing_ok=True)
        self.assertEqual(self.wine.read_file(INSTALL + r"\Tega18.exe"), self.sample("v3.0A", "Tega18.exe"))
        self.assertEqual(self.wine.read_file(INSTALL + r"\TEGAPR18.dll"), self.sample("v3.0A", "TEGAPR18.dll"))
        self.assertEqual(sorted(n.upper() for n in self.folder_listing()),
                         ["TEGA18.EXE", "TEGAPR18.DLL", "TEGAPR18.OLD"])
        self.assertFalse(self.wine.exists(INSTALL + "\\" + PATCH_PROGRAM))

    def test_patch_module_beside_the_front_end_does_not_replace_the_built_in_one(self):
        # This patch.dll's patch program has no payload: had it run, it would
        # have stopped with "差分データが確認できません".
        self.install("v1.0")
        module = self.wine.copy_in(winetest.program("tests/e2e/front_run/no_payload/patch.dll"),
                                   FRONT_END + "\\")
        try:
            program, window = self.start_front_end()
            self.finish_update(program, window)
        finally:
            module.unlink()
        self.assertEqual(self.wine.read_file(INSTALL + r"\Tega18.exe"), self.sample("v3.0A", "Tega18.exe"))
        self.assert_front_end_files_gone()

    def test_front_end_without_built_in_patch_program_takes_patch_dll_beside_it(self):
        separate = r"C:\UpdateSeparate"
        self.wine.fresh_folder(separate)
        self.wine.copy_in(winetest.program("tests/e2e/front_run/separate_payload/Update.exe"), separate + "\\")
        self.install("v2.0")
        before = self.folder_listing()

        # Without patch.dll: a plain box that names it, before anything is
        # changed; the window stays open.
        program, window = self.start_front_end(separate)
        self.press_next(window)
        box = self.ui.wait_message_box(caption=TITLE)
        self.assertEqual(box.message_text(),
                         rf"差分データ {separate}\patch.dll が存在しません。アップデートプログラムと同じフォルダに置いてください。")
        self.ui.answer(box, "ok")
        self.ui.wait_gone(box)
        self.assertEqual(self.folder_listing(), before)

        # patch.dll put in place: the next press updates the product.
        self.wine.copy_in(winetest.program("front_end/patch.dll"), separate + "\\")
        self.finish_update(program, self.ui.refresh(window))
        self.assertEqual(self.wine.read_file(INSTALL + r"\Tega18.exe"), self.sample("v3.0A", "Tega18.exe"))
        self.assert_front_end_files_gone()

    def test_running_patch_program_file_cannot_be_renamed_or_written(self):
        self.install("v1.0")
        patch_file = INSTALL + r"\TEGA1830Patch.EXE"
        program, window = self.start_front_end()
        self.press_next(window)
        done = self.ui.wait_message_box(caption="ファイルアップデート", timeout=SLOW)
        written = self.wine.read_file(patch_file)

        # Tried as another program on the machine would, while the patch
        # program's last box is up; none may succeed.
        for attempt in (rf'ren "{patch_file}" moved.EXE',
                        rf'move /y "{patch_file}" "{INSTALL}\moved.EXE"',
                        rf'copy /y "{INSTALL}\Tega18.exe" "{patch_file}"',
                        rf'echo planted>> "{patch_file}"'):
            with self.subTest(attempt=attempt):
                try:
                    self.wine.wine_command("cmd", "/c", attempt)
                except winetest.SessionError:
                    pass
                self.assertFalse(self.wine.exists(INSTALL + r"\moved.EXE"))
                self.assertEqual(self.wine.read_file(patch_file), written)

        self.ui.answer(done, "ok")
        self.ui.click(self.ui.wait_window(cls="TEndForm").control(cls="Button", text="完了"))
        self.assertEqual(program.wait(timeout=30), UPDATED)
        self.assertEqual(self.wine.read_file(INSTALL + r"\Tega18.exe"), self.sample("v3.0A", "Tega18.exe"))
        self.assert_front_end_files_gone()

    def test_patch_module_in_the_current_folder_is_not_loaded(self):
        self.install("v2.0")
        current = r"C:\Elsewhere"
        self.wine.fresh_folder(current)
        self.wine.copy_in(winetest.program("tests/e2e/front_run/no_payload/patch.dll"), current + "\\")
        program = self.wine.start(self.wine.host_path(FRONT_END + r"\Update.exe"), cwd=self.wine.host_path(current))
        self.finish_update(program, self.ui.wait_window(cls="TForm1"))
        self.assertEqual(self.wine.read_file(INSTALL + r"\Tega18.exe"), self.sample("v3.0A", "Tega18.exe"))

    def test_already_updated_product_fails_and_keeps_its_old_backup(self):
        self.install("v3.0A")
        old_backup = b"a backup from an earlier update"
        self.wine.write_file(INSTALL + r"\Tega18.OLD", old_backup)
        before = self.folder_listing()
        program, window = self.start_front_end()

        self.press_next(window)
        stop = self.ui.wait_message_box(caption="CRCが一致しません", timeout=SLOW)
        self.assertEqual(stop.message_text(), INSTALL + r"\Tega18.exe")
        self.ui.answer(stop, "ok")
        failed = self.ui.wait_message_box(caption=TITLE)
        self.assertEqual(failed.message_text(), FAILED)
        self.ui.answer(failed, "ok")
        self.assertEqual(program.wait(timeout=30), NOT_UPDATED)

        self.assertEqual(self.folder_listing(), before)
        self.assertEqual(self.wine.read_file(INSTALL + r"\Tega18.OLD"), old_backup)
        self.assert_front_end_files_gone()

    def check_stops_with(self, typed: str | None, message: str, shown_folder: str):
        program, window = self.start_front_end()
        if typed is not None:
            self.ui.set_text(window.control(cls="Edit"), typed)
            self.ui.wait_for(lambda: self.ui.refresh(window).control(cls="Edit").text == typed, "the typed folder")
        self.press_next(window)
        box = self.ui.wait_message_box(caption=TITLE)
        self.assertEqual(box.message_text(), message)
        self.ui.answer(box, "ok")
        self.ui.wait_gone(box)
        window = self.ui.refresh(window)
        self.assertTrue(window.enabled)
        self.assertEqual(window.control(cls="Edit").text, shown_folder)
        self.ui.click(window.control(cls="Button", text="キャンセル"))
        self.assertEqual(program.wait(timeout=30), STOPPED_AT_CHECK)
        self.assert_front_end_files_gone()

    def test_links_in_the_folder_stop_before_the_access_grant(self):
        # A link anywhere in the tree would carry the grant outside it: the
        # patch program file as a second name of an outside file, a
        # sub-folder that links to an outside folder, or a symbolic link to
        # an outside file. A plain box names it, nothing is changed, and the
        # window stays until it is closed.
        self.install("v1.0")
        outside = self.wine.host_path("C:\\") / "outside"
        plants = {
            PATCH_PROGRAM: lambda planted: os.link(outside / "victim.dll", planted),
            "HELP": lambda planted: os.symlink(outside, planted),
            # Wine shows it as the file it points to, save the final path
            # of its handle.
            "LINKED.DLL": lambda planted: os.symlink(outside / "victim.dll", planted),
        }
        for name, plant in plants.items():
            with self.subTest(planted=name):
                shutil.rmtree(outside, ignore_errors=True)
                outside.mkdir()
                (outside / "victim.dll").write_bytes(b"v" * 1300)
                planted = self.wine.host_path(INSTALL) / name
                plant(planted)
                try:
                    with self.wine.relay_traced(*GRANT_FUNCTIONS) as env:
                        program, window = self.start_front_end(env=env)
                        self.press_next(window)
                        box = self.ui.wait_message_box(caption=TITLE)
                    self.assertEqual(box.message_text(), INSTALL + "\\" + name + " はほかの場所へのリンクです。"
                                     "アップデートを中止しました。リンクを取り除いてから、もう一度実行してください。")
                    self.ui.answer(box, "ok")
                    self.ui.wait_gone(box)
                    self.ui.click(self.ui.refresh(window).control(cls="Button", text="キャンセル"))
                    self.assertEqual(program.wait(timeout=30), STOPPED_AT_CHECK)
                    self.assertEqual(self.granted_objects(program.output(), started=0), [], program.log_path)
                    self.assertEqual(sorted(p.name for p in outside.iterdir()), ["victim.dll"])
                    self.assertEqual((outside / "victim.dll").read_bytes(), b"v" * 1300)
                    self.assertEqual(self.wine.read_file(INSTALL + r"\Tega18.exe"), self.sample("v1.0", "Tega18.exe"))
                finally:
                    planted.unlink(missing_ok=True)
                    shutil.rmtree(outside, ignore_errors=True)

    def test_product_running(self):
        self.install("v1.0")
        with self.wine.mutex_held("KIRI_TEGA18_WIN"):
            self.check_stops_with(None, "アプリケーションが起動されています。\r終了してからインストールしてください。",
                                  INSTALL + "\\")
        self.assertEqual(self.wine.read_file(INSTALL + r"\Tega18.exe"), self.sample("v1.0", "Tega18.exe"))

    def test_folder_that_does_not_exist(self):
        self.check_stops_with(r"C:\NOPE", r"フォルダ C:\NOPE\ が存在しません。フォルダを指定しなおしてください。",
                              "C:\\NOPE\\")

    def test_cancel(self):
        self.install("v1.0")
        before = self.folder_listing()
        program, window = self.start_front_end()
        self.ui.click(window.control(cls="Button", text="キャンセル"))
        self.assertEqual(program.wait(timeout=30), CANCELLED)
        self.assertEqual(self.folder_listing(), before)
        self.assert_front_end_files_gone()


if __name__ == "__main__":
    winetest.main()
