#!/usr/bin/env python3
"""The front end's main window and completion window under Wine, driven
through the real Windows UI: their controls (class, text, place and size at
96 dpi, enabled, tab order, default and cancel buttons), the keys, the
ways of closing them with Update.exe's exit code, the install folder
proposed from a real registry entry (in the 32-bit registry view, where the
installer writes it), and the registry error box.
Screenshots of both windows go to build/front_windows/
(build/front_windows_win32/ for the win32 build)."""

import subprocess
import time
import shutil
import unittest
from pathlib import Path

import winetest
from winetest.builds import SOURCE_DIR
from winetest.loader import wine_loader

TITLE = "キリナム 集計書・要約書アップデート"
CAPTION = "キリナム 集計書・要約書 三訂版Ver3.0Aアップデート"
KEY = r"HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\{3D7B91E4-52AC-4F08-B6E3-19F4A0C2D857}"
SHOTS = SOURCE_DIR / "build" / ("front_windows" if winetest.build_name() == "win64" else "front_windows_win32")
VIEW = 32  # the registry view of the uninstall entry
# Update.exe's exit codes: closed without an update run, or after a run that
# stopped at a check.
CANCELLED, STOPPED_AT_CHECK = 2, 3

WS_TABSTOP, WS_MINIMIZEBOX, WS_MAXIMIZEBOX, WS_THICKFRAME = 0x00010000, 0x00020000, 0x00010000, 0x00040000
WS_CAPTION, WS_SYSMENU, WS_EX_DLGMODALFRAME = 0x00C00000, 0x00080000, 0x00000001
BS_DEFPUSHBUTTON, BS_TYPEMASK, SS_ICON = 0x1, 0xF, 0x3

# Control, class, text, left, top, width, height, enabled. Labels size
# themselves to their text: only their corner and line height are fixed.
MAIN_CONTROLS = [
    ("Label4", "Static", CAPTION, 8, 32, None, 21, True),
    ("Label2", "Static",
     "キリナム 集計書・要約書 三訂版Ver3.0Aのアップデートを行います。システムのインストールされている",
     24, 72, None, 12, True),
    ("Label3", "Static", "フォルダを指定して [次へ] を押してください。", 24, 88, None, 12, True),
    ("Label5", "Static", "アップデート対象バージョン\u3000：\u3000Ver1.0, 2.0, 3.0", 40, 112, None, 12, True),
    ("Label1", "Static", "キリナム 集計書・要約書 三訂版Ver1.0, 2.0, 3.0の入っているフォルダ(&S)",
     72, 168, None, 12, True),
    ("DirEdit", "Edit", "C:\\ZUZAROD\\TEGA18\\", 80, 184, 449, 20, True),
    ("DirSelectButton", "Button", "変更(&C)", 456, 208, 75, 25, True),
    ("NextButton", "Button", "次へ→(&N)", 432, 272, 75, 25, True),
    ("CancelButton", "Button", "キャンセル", 520, 272, 75, 25, True),
    ("Panel1", "Static", "", 8, 256, 590, 3, True),
]
MAIN_TAB_ORDER = ["DirEdit", "DirSelectButton", "NextButton", "CancelButton"]

END_CONTROLS = [
    ("Label1", "Static", CAPTION, 8, 32, None, 21, True),
    ("Label4", "Static", "が完了しました。", 392, 61, None, 21, True),
    ("Label2", "Static", "キリナム 集計書・要約書 三訂版Ver3.0Aアップデート は完了しました。", 96, 104, None, 12, True),
    ("Label3", "Static", "アップデート後はVer3.0Aとなります。キリナム 集計書・要約書 三訂版の", 96, 120, None, 12, True),
    ("Label5", "Static", "[ヘルプ(H)]-[バージョン情報(A)]でご確認ください。", 96, 136, None, 12, True),
    ("Label6", "Static", "完了ボタンを押すと終了します。", 96, 152, None, 12, True),
    ("NextButton", "Button", "完了", 432, 272, 75, 25, True),
    ("CancelButton", "Button", "キャンセル", 520, 272, 75, 25, False),
    ("Panel1", "Static", "", 8, 256, 590, 3, True),
]
END_TAB_ORDER = ["NextButton", "CancelButton"]  # the disabled one is passed over


def screen_size(display: int) -> tuple[int, int]:
    out = subprocess.run(["xdotool", "getdisplaygeometry"], env={"DISPLAY": f":{display}"},
                         capture_output=True, text=True, check=True).stdout.split()
    return int(out[0]), int(out[1])


def sign_in_again(session):
    """Ends the session's Wine server with every program and its desktop, and
    starts it again as the session made it (persistent)."""
    subprocess.run(["wineserver", "-k"], env=session.env, stdin=subprocess.DEVNULL, timeout=30)
    subprocess.Popen(["wineserver", "-p"], env=session.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                     stderr=subprocess.DEVNULL, start_new_session=True).wait(timeout=30)


class FrontWindowsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.wine = winetest.open_session()
        cls.ui = cls.wine.ui

    @classmethod
    def tearDownClass(cls):
        cls.delete_entry()
        cls.wine.close()

    @classmethod
    def delete_entry(cls):
        for view in (32, 64):
            cls.wine.reg_delete(KEY, view=view)

    def setUp(self):
        self.delete_entry()
        # The proposal must name a folder that does not exist, whatever an
        # earlier test of the session installed there.
        shutil.rmtree(self.wine.host_path("C:\\ZUZAROD"), ignore_errors=True)
        self.programs = []
        # Windows are found by class: none may be left from an earlier test.
        self.ui.wait_for(lambda: not self.ui.find_windows(cls="TForm1") and not self.ui.find_windows(cls="TEndForm"),
                         "no front end window left from an earlier test")

    def tearDown(self):
        # A failed test leaves no window behind for the next one.
        for program in self.programs:
            program.kill()

    def start(self, relative):
        program = self.wine.start(winetest.program(relative))
        self.programs.append(program)
        return program

    def start_front_end(self):
        program = self.start("front_end/Update.exe")
        return program, self.ui.wait_window(cls="TForm1", pid=None)

    @staticmethod
    def shows_icon(box):
        # The box keeps its icon control either way; an icon moves the text
        # to the right of it.
        icon = box.control(cls="Static", id=1088)
        text = [c for c in box.controls(cls="Static") if c.text][-1]
        return icon.style & 0xF == SS_ICON and text.in_parent.x >= icon.in_parent.x + icon.in_parent.width

    def check_form(self, window, controls, tab_order):
        """The frame, the centred place and every control of a form."""
        self.assertEqual(window.text, CAPTION)
        self.assertEqual((window.client.width, window.client.height), (602, 306))
        self.assertEqual(window.style & (WS_CAPTION | WS_SYSMENU), WS_CAPTION | WS_SYSMENU)
        self.assertEqual(window.style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME), 0)
        self.assertTrue(window.exstyle & WS_EX_DLGMODALFRAME)
        width, height = screen_size(self.wine.display)
        self.assertEqual((window.rect.x, window.rect.y),
                         ((width - window.rect.width) // 2, (height - window.rect.height) // 2))

        self.assertEqual(len(window.children), len(controls))
        by_name = {}
        for name, cls, text, left, top, w, h, enabled in controls:
            with self.subTest(control=name):
                matches = [c for c in window.children if c.cls == cls and c.text == text
                           and (c.in_parent.x, c.in_parent.y) == (left, top)]
                self.assertEqual(len(matches), 1, window.describe_children())
                control = by_name[name] = matches[0]
                if w is None:  # a label: one line of its own font, as wide as its text
                    self.assertGreater(control.in_parent.width, 0)
                    self.assertIn(control.in_parent.height, (h, h + 1, h + 2))
                else:
                    self.assertEqual((control.in_parent.width, control.in_parent.height), (w, h))
                self.assertEqual(control.enabled, enabled)
        stops = [c for c in window.children if c.style & WS_TABSTOP]
        self.assertEqual([c.hwnd for c in stops], [by_name[n].hwnd for n in tab_order])
        return by_name

    def test_main_window(self):
        program, window = self.start_front_end()
        controls = self.check_form(window, MAIN_CONTROLS, MAIN_TAB_ORDER)
        buttons = [c for c in window.children if c.cls == "Button"]
        self.assertEqual([c.text for c in buttons if c.style & BS_TYPEMASK == BS_DEFPUSHBUTTON], ["次へ→(&N)"])
        self.assertTrue(controls["DirEdit"].focused)
        app = self.ui.find_windows(cls="TApplication", pid=window.pid)
        self.assertEqual([a.text for a in app], [TITLE], "the taskbar shows the title")
        self.wine.screenshot(SHOTS / "main_window.png", window)

        # The focus came with the text selected: typing replaces it.
        self.ui.type_text(window, "X")
        self.ui.wait_for(lambda: self.ui.refresh(controls["DirEdit"]).text == "X", "the typed text")
        # Esc presses the cancel button, which ends the program.
        self.ui.key(window, "Esc")
        self.assertEqual(program.wait(timeout=20), CANCELLED)

    def test_layout_scales_with_the_screen_density(self):
        # Wine 10, as Windows, takes the density when the desktop starts (a
        # change holds from the next sign-in); Wine 8 took it for each
        # program. A private session signs in again at each density, and the
        # shared one stays at 96 dpi (test_main_window's); 120 rounds halves.
        with winetest.Session.private() as session:
            for dpi in (120, 144):
                with self.subTest(dpi=dpi):
                    session.reg_add(r"HKCU\Control Panel\Desktop", "LogPixels", str(dpi), kind="REG_DWORD")
                    sign_in_again(session)
                    ui = winetest.UiDriver([wine_loader(), str(winetest.harness_program("uidriver")), "serve"],
                                           session.env, session.directory / f"uidriver-{dpi}.log")
                    try:
                        program = session.start(winetest.program("front_end/Update.exe"))
                        window = ui.wait_window(cls="TForm1", pid=None)
                        self.check_scaled_layout(window, lambda pixels: (pixels * dpi + 48) // 96)  # MulDiv
                        ui.key(window, "Esc")
                        self.assertEqual(program.wait(timeout=20), CANCELLED)
                    finally:
                        ui.close()

    def check_scaled_layout(self, window, scale):
        self.assertEqual((window.client.width, window.client.height), (scale(602), scale(306)))
        for name, cls, text, left, top, w, h, _ in MAIN_CONTROLS:
            with self.subTest(control=name):
                control = window.control(cls=cls, text=text)
                self.assertEqual((control.in_parent.x, control.in_parent.y), (scale(left), scale(top)))
                if w is not None:
                    self.assertEqual((control.in_parent.width, control.in_parent.height), (scale(w), scale(h)))

    def test_ways_of_closing_the_main_window(self):
        ways = [
            ("Esc", lambda w: self.ui.key(w, "Esc")),
            ("cancel button", lambda w: self.ui.click(w.control(cls="Button", text="キャンセル"))),
            ("close box", lambda w: self.ui.sys_close(w)),
            ("Alt+F4", lambda w: self.ui.key(w, "Alt+F4")),
        ]
        for name, act in ways:
            with self.subTest(name):
                program, window = self.start_front_end()
                act(window)
                self.assertEqual(program.wait(timeout=20), CANCELLED)

    def test_mnemonics_move_focus_and_open_the_browser(self):
        program, window = self.start_front_end()
        edit = window.control(cls="Edit")
        cancel = window.control(cls="Button", text="キャンセル")
        self.ui.key(window, "Tab")
        self.ui.wait_for(lambda: self.ui.refresh(window.control(cls="Button", text="変更(&C)")).focused,
                         "Tab to the change button")
        self.ui.key(window, "Alt+S")
        self.ui.wait_for(lambda: self.ui.refresh(edit).focused, "Alt+S to the folder box")

        # Enter on a focused button presses that button, not the default one.
        self.ui.key(window, "Tab")
        self.ui.key(window, "Enter")
        browser = self.ui.wait_window(cls="#32770", pid=window.pid)
        self.ui.answer(browser, "cancel")
        self.ui.wait_gone(browser)
        self.ui.wait_for(lambda: self.ui.refresh(window).enabled, "the window enabled again")

        # Alt+C opens the folder browser; the window is disabled meanwhile.
        self.ui.key(window, "Alt+C")
        browser = self.ui.wait_window(cls="#32770", pid=window.pid)
        self.assertIn("ディレクトリの選択", [c.text for c in browser.children])
        self.assertFalse(self.ui.refresh(window).enabled)
        self.ui.answer(browser, "cancel")
        self.ui.wait_gone(browser)
        self.ui.wait_for(lambda: self.ui.refresh(window).enabled, "the window enabled again")
        self.assertEqual(self.ui.refresh(edit).text, "C:\\ZUZAROD\\TEGA18\\")

        # Alt+S selects the folder box's text: typing replaces it.
        self.ui.key(window, "Tab")
        self.ui.key(window, "Alt+S")
        self.ui.wait_for(lambda: self.ui.refresh(edit).focused, "the folder box focused")
        self.ui.type_text(window, "Z")
        self.ui.wait_for(lambda: self.ui.refresh(edit).text == "Z", "the typed text")
        self.ui.click(cancel)
        self.assertEqual(program.wait(timeout=20), CANCELLED)

    def test_folder_browser_opens_on_the_folder_and_returns_it(self):
        rows = [
            ("folder", "C:\\windows\\", "C:\\windows\\"),
            ("folder typed without a backslash", "C:\\windows", "C:\\windows\\"),
            ("drive root", "C:\\", "C:\\"),
        ]
        program, window = self.start_front_end()
        edit = window.control(cls="Edit")
        for name, typed, chosen in rows:
            with self.subTest(name):
                self.ui.set_text(edit, typed)
                self.ui.click(window.control(cls="Button", text="変更(&C)"))
                browser = self.ui.wait_window(cls="#32770", pid=window.pid)
                self.ui.answer(browser, "ok")
                self.ui.wait_gone(browser)
                self.ui.wait_for(lambda: self.ui.refresh(edit).text.lower() == chosen.lower(),
                                 f"the folder box to show {chosen}")
        self.ui.key(window, "Esc")
        self.assertEqual(program.wait(timeout=20), CANCELLED)

    def test_ways_of_pressing_next(self):
        """Each runs the update run, whose first check reports the missing
        folder in a plain box; the main window stays open."""
        missing = "フォルダ C:\\ZUZAROD\\TEGA18\\ が存在しません。フォルダを指定しなおしてください。"
        ways = [
            ("Enter in the folder box", lambda w: self.ui.key(w, "Enter")),
            ("Alt+N", lambda w: self.ui.key(w, "Alt+N")),
            ("click", lambda w: self.ui.click(w.control(cls="Button", text="次へ→(&N)"))),
        ]
        program, window = self.start_front_end()
        for name, act in ways:
            with self.subTest(name):
                act(window)
                box = self.ui.wait_message_box(caption=TITLE)
                self.assertEqual(box.message_text(), missing)
                self.assertFalse(self.shows_icon(box), "no icon")
                self.assertFalse(self.ui.refresh(window).enabled)
                self.ui.answer(box, "ok")
                self.ui.wait_gone(box)
                self.ui.wait_for(lambda: self.ui.refresh(window).enabled, "the window usable again")
        self.ui.key(window, "Esc")
        self.assertEqual(program.wait(timeout=20), STOPPED_AT_CHECK)

    def test_proposal_from_the_registry(self):
        rows = [
            ("icon index", VIEW, "REG_SZ", r"D:\KIRI\TEGA18\TEGA18.EXE,0", "D:\\KIRI\\TEGA18\\"),
            ("expandable string taken literally", VIEW, "REG_EXPAND_SZ", r"%ProgramFiles%\KIRI\TEGA18.EXE",
             "%ProgramFiles%\\KIRI\\"),
            ("no delimiter", VIEW, "REG_SZ", "TEGA18.EXE", "C:\\ZUZAROD\\TEGA18\\"),
            # What a 64-bit installer would write: not the shipped program's entry.
            ("entry in the 64-bit view only", 64, "REG_SZ", r"D:\KIRI\TEGA18\TEGA18.EXE,0",
             "C:\\ZUZAROD\\TEGA18\\"),
        ]
        for name, view, kind, value, proposal in rows:
            with self.subTest(name):
                self.delete_entry()
                self.wine.reg_add(KEY, "DisplayIcon", value, kind, view=view)
                program, window = self.start_front_end()
                self.assertEqual(window.control(cls="Edit").text, proposal)
                self.ui.sys_close(window)
                self.assertEqual(program.wait(timeout=20), CANCELLED)

    def test_registry_value_of_another_type(self):
        self.wine.reg_add(KEY, "DisplayIcon", "1", "REG_DWORD", view=VIEW)
        program = self.start("front_end/Update.exe")
        box = self.ui.wait_message_box(caption=TITLE)
        self.assertEqual(box.message_text(), "'DisplayIcon' のデータ型が不正です.")
        self.assertTrue(self.shows_icon(box), "a stop icon")
        self.assertEqual(box.texts(cls="Button"), ["OK"])
        self.ui.answer(box, "ok")
        window = self.ui.wait_window(cls="TForm1", pid=None)
        self.assertEqual(window.control(cls="Edit").text, "", "the folder box keeps its design text")
        self.assertEqual(window.text, CAPTION)
        self.assertEqual(self.ui.find_windows(cls="#32770"), [], "one box only")
        self.ui.key(window, "Esc")
        self.assertEqual(program.wait(timeout=20), CANCELLED)

    def test_completion_window(self):
        program = self.start("tests/e2e/front_windows/front_windows_completion.exe")
        window = self.ui.wait_window(cls="TEndForm", pid=None)
        controls = self.check_form(window, END_CONTROLS, END_TAB_ORDER)
        self.assertEqual(controls["NextButton"].style & BS_TYPEMASK, BS_DEFPUSHBUTTON)
        self.assertTrue(controls["NextButton"].focused)
        self.wine.screenshot(SHOTS / "completion_window.png", window)

        # Esc does nothing; the disabled button takes neither the focus nor a press.
        self.ui.key(window, "Tab")
        self.ui.key(window, "Esc")
        with self.assertRaises(winetest.UiError):
            self.ui.click(controls["CancelButton"])
        time.sleep(1.5)
        self.assertTrue(self.ui.refresh(window).visible)
        self.assertIsNone(program.exit_code)
        self.assertTrue(self.ui.refresh(controls["NextButton"]).focused)
        self.ui.key(window, "Enter")
        self.assertEqual(program.wait(timeout=20), 3)

    def test_ways_of_closing_the_completion_window(self):
        ways = [
            ("finish button", lambda w: self.ui.click(w.control(cls="Button", text="完了"))),
            ("close box", lambda w: self.ui.sys_close(w)),
            ("Alt+F4", lambda w: self.ui.key(w, "Alt+F4")),
            ("Space on the focused button", lambda w: self.ui.key(w, "Space")),
        ]
        for name, act in ways:
            with self.subTest(name):
                program = self.start("tests/e2e/front_windows/front_windows_completion.exe")
                act(self.ui.wait_window(cls="TEndForm", pid=None))
                self.assertEqual(program.wait(timeout=20), 3)


if __name__ == "__main__":
    winetest.main()
