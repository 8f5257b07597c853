#!/usr/bin/env python3
"""The harness's own tools against real Windows windows, processes, mutexes,
registry and files in the Wine session."""

import os
import struct
import unittest
from pathlib import Path

import winetest
from winetest import UiError

CAPTION = "キリナム 動作確認"
IDOK, IDCANCEL = 1, 2


class HarnessTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.wine = winetest.open_session()
        cls.ui = cls.wine.ui

    @classmethod
    def tearDownClass(cls):
        cls.wine.close()

    def show_box(self):
        program = self.wine.start(winetest.harness_program("smoke_box"))
        return program, self.ui.wait_message_box(caption=CAPTION)

    def test_each_way_of_answering_a_box_gives_its_button(self):
        ways = [
            ("answer ok", lambda box: self.ui.answer(box, "ok"), IDOK),
            ("answer cancel", lambda box: self.ui.answer(box, "cancel"), IDCANCEL),
            ("click by id", lambda box: self.ui.click_id(box, IDCANCEL), IDCANCEL),
            ("Enter on the default button", lambda box: self.ui.key(box, "Enter"), IDOK),
            ("Esc", lambda box: self.ui.key(box, "Esc"), IDCANCEL),
            ("Alt+F4", lambda box: self.ui.key(box, "Alt+F4"), IDCANCEL),
            ("close box", lambda box: self.ui.sys_close(box), IDCANCEL),
        ]
        for name, act, expected in ways:
            with self.subTest(name):
                program, box = self.show_box()
                act(box)
                self.assertEqual(program.wait(timeout=20), expected)

    def test_a_closed_window_can_no_longer_be_acted_on(self):
        program, box = self.show_box()
        self.ui.answer(box, "ok")
        program.wait(timeout=20)
        self.ui.wait_gone(box)
        self.assertFalse(self.ui.exists(box))
        with self.assertRaisesRegex(UiError, "no such window"):
            self.ui.answer(box, "ok")

    def test_unknown_keys_and_buttons_are_refused(self):
        program, box = self.show_box()
        for words in (("key", box.hwnd, "Hyper+Q"), ("answer", box.hwnd, "maybe"),
                      ("answer", box.hwnd, "yes"), ("frobnicate",)):
            with self.subTest(words):
                with self.assertRaises(UiError):
                    self.ui.call(*words)
        self.ui.answer(box, "ok")
        self.assertEqual(program.wait(timeout=20), IDOK)

    def test_edit_box_text_is_set_typed_and_read_back(self):
        program = self.wine.start("notepad")
        window = self.ui.wait_window(cls="Notepad")
        edit = window.control(cls="Edit")
        self.ui.set_text(edit, "表示 ソフト\\データ")
        self.assertEqual(self.ui.refresh(edit).text, "表示 ソフト\\データ")
        # Typed characters are in the box when type_text returns, though a
        # sent WM_GETTEXT would overtake characters still queued.
        self.ui.type_text(window, "ab")
        self.assertEqual(self.ui.refresh(edit).text, "ab表示 ソフト\\データ")
        program.kill()

    def ask_to_save(self):
        """Notepad with a change, asking whether to save it before closing."""
        program = self.wine.start("notepad")
        window = self.ui.wait_window(cls="Notepad")
        self.ui.type_text(window, "x")
        edit = window.control(cls="Edit")
        self.ui.wait_for(lambda: self.ui.refresh(edit).text == "x", "the typed character")
        self.ui.close_window(window)
        return program, window, edit, self.ui.wait_message_box(pid=window.pid)

    def test_a_box_button_is_chosen_by_mnemonic_or_by_name(self):
        for name, act in [("Alt+N", lambda box: self.ui.key(box, "Alt+N")),
                          ("answer no", lambda box: self.ui.answer(box, "no"))]:
            with self.subTest(name):
                program, _, _, box = self.ask_to_save()
                self.assertIn("いいえ(&N)", box.texts(cls="Button"))
                act(box)
                self.assertEqual(program.wait(timeout=20), 0)

    def test_controls_under_a_modal_box_cannot_be_pressed(self):
        program, window, edit, box = self.ask_to_save()
        self.assertEqual(box.owner, window.hwnd)
        self.assertFalse(self.ui.refresh(window).enabled)
        for name, act in [("click", lambda: self.ui.click(edit)),
                          ("type", lambda: self.ui.type_text(window, "y")),
                          ("key", lambda: self.ui.key(window, "Alt+F4"))]:
            with self.subTest(name), self.assertRaisesRegex(UiError, "disabled"):
                act()
        self.ui.answer(box, "cancel")
        self.ui.wait_gone(box)
        self.assertTrue(self.ui.refresh(window).enabled)
        self.assertTrue(program.running())
        program.kill()

    def test_mutex_is_seen_while_held_only(self):
        name = "KIRI_HARNESS_TEST_MUTEX"
        self.assertFalse(self.ui.mutex_exists(name))
        with self.wine.mutex_held(name):
            self.assertTrue(self.ui.mutex_exists(name))
        self.assertFalse(self.ui.mutex_exists(name))

    def test_registry_values_round_trip(self):
        key = r"HKLM\SOFTWARE\KirinamuHarnessTest"
        self.wine.reg_delete(key)
        self.assertIsNone(self.wine.reg_query(key, "DisplayIcon"))
        self.wine.reg_add(key, "DisplayIcon", r"C:\ZUZAROD\表示\TEGA18.EXE,0")
        self.assertEqual(self.wine.reg_query(key, "DisplayIcon"), r"C:\ZUZAROD\表示\TEGA18.EXE,0")
        self.assertIsNone(self.wine.reg_query(key, "Missing"))
        self.wine.reg_delete(key)
        self.assertIsNone(self.wine.reg_query(key, "DisplayIcon"))

    def test_files_written_on_linux_are_seen_by_windows_programs(self):
        self.wine.fresh_folder(r"C:\harness")
        self.wine.write_file(r"C:\harness\a.bin", bytes(range(256)))
        self.wine.wine_command("cmd", "/c", "copy", r"C:\harness\a.bin", r"C:\harness\b.bin")
        self.assertEqual(self.wine.read_file(r"C:\harness\b.bin"), bytes(range(256)))
        self.assertTrue(self.wine.exists(r"C:\harness\b.bin"))
        self.assertFalse(self.wine.exists(r"C:\harness\c.bin"))

    @unittest.skipUnless(os.environ.get("WINE_TEST_SESSION"), "needs the shared session")
    def test_the_next_test_starts_without_this_ones_folders(self):
        self.wine.write_file(r"C:\harness_left\x.txt", b"x")
        winetest.open_session().close()
        self.assertFalse(self.wine.exists(r"C:\harness_left"))
        self.assertTrue(self.wine.exists(r"C:\windows\system32"))

    def test_paths_match_whatever_case_the_program_wrote(self):
        self.wine.fresh_folder(r"C:\harness")
        self.wine.write_file(r"C:\harness\a.bin", b"x")
        self.wine.wine_command("cmd", "/c", "mkdir", r"C:\harness\Sub")
        self.wine.wine_command("cmd", "/c", "copy", r"C:\harness\a.bin", r"C:\harness\Sub\Tega18.OLD")
        self.assertTrue(self.wine.exists(r"C:\HARNESS\SUB\TEGA18.OLD"))
        self.assertEqual(self.wine.host_path(r"C:\HARNESS\SUB\TEGA18.OLD").name, "Tega18.OLD")
        self.assertFalse(self.wine.exists(r"C:\harness\sub\TEGA18.EXE"))

    def test_screenshot_of_a_window_has_its_size(self):
        program, box = self.show_box()
        shot = self.wine.screenshot(self.wine.directory / "logs" / "harness_box.png", box)
        width, height = png_size(shot)
        self.assertEqual((width, height), (box.rect.width, box.rect.height))
        self.ui.answer(box, "ok")
        program.wait(timeout=20)


def png_size(path: Path) -> tuple[int, int]:
    header = path.read_bytes()[:24]
    if header[:8] != b"\x89PNG\r\n\x1a\n":
        raise AssertionError(f"{path} is not a PNG")
    return struct.unpack(">II", header[16:24])


if __name__ == "__main__":
    unittest.main()
