#!/usr/bin/env python3
"""Whole updates under Wine, driven through the real windows of Update.exe
and of the patch program it carries: every installed version brought to
Ver3.0A with the completion window, the already updated product ending with
the failure message (its old backup left alone), the product running, a
folder that does not exist and the cancel button, each with Update.exe's
exit code. A stand-in cacls.exe in the prefix's system folder (as the
programs of the build under test see it) records how it is called; copies of
it planted as cmd.exe and cacls.exe beside the front end, in its current
folder, must never run. Where Wine reports Windows 98, the whole update runs
without the command processor and without cacls: nothing records. Also: the
running patch program's file cannot be renamed or written, a patch.dll beside
the front end does not replace its built-in patch program, and a front end
built without one takes it from patch.dll. Links a user left in the install
folder reach nothing outside it: the patch program file planted as a second
name of an outside file, or a sub-folder that links to an outside folder,
stops the update before the access grant. A screenshot of a typical run goes
to build/front_run/ (build/front_run_win32/ for the win32 build)."""

import os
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
WINE_OVERRIDES = r"HKCU\Software\Wine\DllOverrides"
# Update.exe's exit codes.
UPDATED, NOT_UPDATED, CANCELLED, STOPPED_AT_CHECK = 0, 1, 2, 3


def system_folder(wine) -> str:
    """The system folder as the programs of the build under test see it: in
    a 64-bit prefix a 32-bit program's system32 is the prefix's syswow64."""
    wow64 = r"C:\windows\syswow64"
    if winetest.build_name() == "win32" and wine.host_path(wow64).is_dir():
        return wow64
    return r"C:\windows\system32"


class UpdateRunTest(SampleProductTest):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        # The recording stand-in replaces the system's cacls.exe (run as
        # itself, not as Wine's built-in one); its copies beside the front
        # end, which is also its current folder, record too if they run.
        standin = winetest.program("tests/e2e/front_run/cacls.exe")
        cls.system = system_folder(cls.wine)
        for planted in ("cmd.exe", "cacls.exe"):
            shutil.copyfile(standin, cls.wine.host_path(FRONT_END) / planted)
        cls.system_cacls = cls.wine.host_path(cls.system + r"\cacls.exe")
        cls.system_cacls_before = cls.system_cacls.read_bytes()
        shutil.copyfile(standin, cls.system_cacls)
        cls.wine.reg_add(WINE_OVERRIDES, "cacls.exe", "native")

    @classmethod
    def tearDownClass(cls):
        cls.wine.reg_delete(WINE_OVERRIDES, "cacls.exe")
        cls.system_cacls.write_bytes(cls.system_cacls_before)
        cls.wine.host_path(cls.system + r"\cacls_calls.txt").unlink(missing_ok=True)
        super().tearDownClass()

    def setUp(self):
        super().setUp()
        self.forget_cacls_calls()

    def forget_cacls_calls(self):
        for folder in (self.system, FRONT_END):
            self.wine.host_path(folder + r"\cacls_calls.txt").unlink(missing_ok=True)

    def cacls_calls(self) -> list[str]:
        """What the system's cacls was called with; asserts that nothing
        planted beside the front end ran."""
        self.assertFalse(self.wine.exists(FRONT_END + r"\cacls_calls.txt"), "a planted cmd.exe or cacls.exe ran")
        if not self.wine.exists(self.system + r"\cacls_calls.txt"):
            return []
        return self.wine.read_file(self.system + r"\cacls_calls.txt").decode("cp932").splitlines()

    def start_front_end(self, folder: str = FRONT_END):
        program = self.wine.start(self.wine.host_path(folder + r"\Update.exe"), cwd=self.wine.host_path(folder))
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
                self.forget_cacls_calls()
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
                self.assert_cacls_called()

    def assert_cacls_called(self):
        calls = self.cacls_calls()
        self.assertEqual(len(calls), 2, calls)
        arguments = calls[0].removeprefix("ARGS ")
        # The command processor hands cacls the rest of command 2, less the
        # redirection; the answer file that command 1 wrote is its input.
        self.assertRegex(arguments, r'^cacls\s+"C:\\ZUZAROD\\TEGA18" /T /E /G "Authenticated Users":F\s*$')
        self.assertEqual(bytes.fromhex(calls[1].removeprefix("STDIN ")), b"Y\r\n")

    def test_windows_98_family_runs_no_command(self):
        # Both programs are told they run on Windows 98. Neither the system's
        # cacls stand-in nor the copies planted beside the front end may
        # record, and an answer file already there would be overwritten and
        # deleted by the commands.
        self.install("v1.0")
        answer = b"left by someone else"
        self.wine.write_file(FRONT_END + r"\yes.txt", answer)
        try:
            with self.wine.reported_windows_version("Update.exe", "win98"), \
                    self.wine.reported_windows_version(PATCH_PROGRAM, "win98"):
                program, window = self.start_front_end()
                self.finish_update(program, window)
            self.assertEqual(self.cacls_calls(), [], "neither cmd.exe nor cacls ran")
            self.assertEqual(self.wine.read_file(FRONT_END + r"\yes.txt"), answer)
        finally:
            self.wine.host_path(FRONT_END + r"\yes.txt").unlink(missing_ok=True)
        self.assertEqual(self.wine.read_file(INSTALL + r"\Tega18.exe"), self.sample("v3.0A", "Tega18.exe"))
        self.assertEqual(self.wine.read_file(INSTALL + r"\TEGAPR18.dll"), self.sample("v3.0A", "TEGAPR18.dll"))
        self.assertEqual(sorted(n.upper() for n in self.folder_listing()),
                         ["TEGA18.EXE", "TEGAPR18.DLL", "TEGAPR18.OLD"])
        self.assertFalse(self.wine.exists(INSTALL + "\\" + PATCH_PROGRAM))

    def test_folder_the_command_processor_would_expand(self):
        # cacls is started directly from the system folder, its answer on its
        # standard input; a failed start would stop the run with an
        # "Exec Error" box instead of the patch program's.
        folder = r"C:\ZUZAROD\100%PATH%"
        self.wine.fresh_folder(folder)
        for name in ("Tega18.exe", "TEGAPR18.dll"):
            self.wine.copy_in(self.product / "v3.0" / name, folder + "\\")
        program, window = self.start_front_end()
        edit = window.control(cls="Edit")
        self.ui.set_text(edit, folder)
        self.ui.wait_for(lambda: self.ui.refresh(window).control(cls="Edit").text == folder, "the typed folder")

        self.finish_update(program, window)

        self.assertEqual(self.wine.read_file(folder + r"\Tega18.exe"), self.sample("v3.0A", "Tega18.exe"))
        calls = self.cacls_calls()
        self.assertEqual(len(calls), 2, calls)
        self.assertRegex(calls[0], r'^ARGS cacls "C:\\ZUZAROD\\100%PATH%" /T /E /G "Authenticated Users":F$')
        self.assertEqual(bytes.fromhex(calls[1].removeprefix("STDIN ")), b"Y\r\n")
        self.assertFalse(self.wine.exists(folder + r"\TEGA1830Patch.EXE"))
        self.assertFalse(self.wine.exists(FRONT_END + r"\yes.txt"))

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
        self.assertEqual(self.cacls_calls(), [])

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
        self.assertEqual(self.cacls_calls(), [])
        self.assert_front_end_files_gone()

    def test_links_in_the_folder_stop_before_the_access_grant(self):
        # A link anywhere in the tree would carry cacls' grant outside it: the
        # patch program file as a second name of an outside file, or a
        # sub-folder that links to an outside folder. A plain box names it,
        # nothing is changed, and the window stays until it is closed.
        self.install("v1.0")
        outside = self.wine.host_path("C:\\") / "outside"
        plants = {
            PATCH_PROGRAM: lambda planted: os.link(outside / "victim.dll", planted),
            "HELP": lambda planted: os.symlink(outside, planted),
        }
        for name, plant in plants.items():
            with self.subTest(planted=name):
                shutil.rmtree(outside, ignore_errors=True)
                outside.mkdir()
                (outside / "victim.dll").write_bytes(b"v" * 1300)
                planted = self.wine.host_path(INSTALL) / name
                plant(planted)
                try:
                    program, window = self.start_front_end()
                    self.press_next(window)
                    box = self.ui.wait_message_box(caption=TITLE)
                    self.assertEqual(box.message_text(), INSTALL + "\\" + name + " はほかの場所へのリンクです。"
                                     "アップデートを中止しました。リンクを取り除いてから、もう一度実行してください。")
                    self.ui.answer(box, "ok")
                    self.ui.wait_gone(box)
                    self.ui.click(self.ui.refresh(window).control(cls="Button", text="キャンセル"))
                    self.assertEqual(program.wait(timeout=30), STOPPED_AT_CHECK)
                    self.assertEqual(self.cacls_calls(), [])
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
