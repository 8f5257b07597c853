#!/usr/bin/env python3
"""The Windows patch program's progress window, under Wine, while a long
run of records works: the live dialog's controls (ids, classes, texts,
layout; the template itself is checked byte by byte in resources_test.py), a
screenshot for people to look at, and the close box, Alt+F4, Esc and WM_CLOSE
doing nothing: the run goes on to its success message."""

import os
import re
import shutil
import subprocess
import tempfile
import unittest
from pathlib import Path

import winetest

import patch_cases
import wine_patch
from patch_cases import Box

FOLDER = "C:\\ZUZAROD\\SLOW"
PROGRAM = FOLDER + "\\" + patch_cases.PROGRAM_NAME
DIALOG_STYLE = 0x90C800C0  # WS_POPUP|WS_VISIBLE|WS_CAPTION|WS_SYSMENU|DS_MODALFRAME|DS_SETFONT
CHILD_VISIBLE = 0x50000000  # WS_CHILD|WS_VISIBLE (the bar trades its WS_BORDER for an edge)

# id, class, text (None: checked apart)
CONTROLS = [
    (900, "Static", FOLDER + "\\Slow.dat"),
    (903, "Static", None),
    (902, "Static", "ファイルサイズ : 30000 ﾊﾞｲﾄ"),
    (901, "Static", None),
    (1000, "msctls_progress32", "Progress1"),
]


# Records of the slow run, which must outlast the checks and the close
# attempts below. Those took the time of 20 to 45 records of the win64 build
# here and of 7 to 10 records of the win32 build (whose Wine runs emulated):
# the counts leave the run about ten times that or more.
RECORDS = {"win64": 601, "win32": 101}


def percent(window: winetest.Window) -> int:
    text = window.control(id=901).text
    match = re.fullmatch(r"(\d{1,3})%", text)
    if not match:
        raise AssertionError(f"percent text {text!r}")
    return int(match.group(1))


def record_number(window: winetest.Window) -> int:
    """The number of the record at work, from its description line."""
    text = window.control(id=903).text
    match = re.fullmatch(rf"時間のかかる更新 \((\d+)/{RECORDS[winetest.build_name()]}\)", text)
    if not match:
        raise AssertionError(f"description line {text!r}")
    return int(match.group(1))


class WineProgressWindowTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = Path(tempfile.mkdtemp(prefix="patch-wine-window-"))
        cls.product, _ = wine_patch.fixtures(cls.work)
        cls.program = cls.work / "slow.exe"
        subprocess.run([os.environ["PATCH_FIXTURES"], "slow", str(winetest.program("patch_program/TEGA1830Patch.exe")),
                        str(RECORDS[winetest.build_name()]), str(cls.program)], check=True)
        cls.wine = winetest.open_session()
        name = "patch_progress_window.png" if winetest.build_name() == "win64" else "patch_progress_window_win32.png"
        cls.screenshot = Path(os.environ.get("PATCH_TEST_OUTPUT", cls.work)) / name

    @classmethod
    def tearDownClass(cls):
        cls.wine.close()
        shutil.rmtree(cls.work, ignore_errors=True)

    def refreshed_if(self, window, condition):
        """The window as it is now, if it meets the condition."""
        now = self.wine.ui.refresh(window)
        return now if condition(now) else None

    def test_window_while_running_and_closing_does_nothing(self):
        ui = self.wine.ui
        folder = self.wine.fresh_folder(FOLDER)
        shutil.copy(self.program, folder / patch_cases.PROGRAM_NAME)
        shutil.copy(self.product / "Slow.dat", folder / "Slow.dat")
        process = self.wine.start(PROGRAM)
        window = ui.wait_window(caption=patch_cases.WINDOW_CAPTION, cls="#32770")
        window = ui.wait_for(lambda: self.refreshed_if(window, lambda w: w.control(id=902).text),
                             "the record's size line")

        self.assertEqual(window.style & DIALOG_STYLE, DIALOG_STYLE)
        self.assertEqual([c.id for c in window.children], [c[0] for c in CONTROLS], "controls in template order")
        for control_id, cls, text in CONTROLS:
            with self.subTest(control=control_id):
                control = window.control(id=control_id)
                self.assertEqual(control.cls.lower(), cls.lower())
                self.assertEqual(control.style & CHILD_VISIBLE, CHILD_VISIBLE)
                if text is not None:
                    self.assertEqual(control.text, text)
        self.assertLessEqual(percent(window), 100)
        self.assertLess(record_number(window), RECORDS[winetest.build_name()], "the run is still at work")
        # The layout: the lines one below another, the percent text ending at
        # the lines' right edge (to a pixel of rounding), just above the bar.
        place = {c.id: c.in_parent for c in window.children}
        right = {i: place[i].x + place[i].width for i in place}
        self.assertEqual(right[900], right[903])
        self.assertLessEqual(abs(right[900] - right[901]), 1)
        self.assertLess(right[902], right[900])
        self.assertTrue(place[900].y < place[903].y < place[902].y < place[901].y < place[1000].y)

        # None of these closes the window or stops the run. The program
        # pumps its messages at the start of every record, so once a record
        # after the next one shows they have all been dispatched.
        ui.sys_close(window)
        ui.key(window, "Alt+F4")
        ui.key(window, "Esc")
        ui.close_window(window)
        closed_at = record_number(ui.refresh(window))
        now = ui.wait_for(lambda: self.refreshed_if(window, lambda w: record_number(w) > closed_at + 1),
                          "the run to move on")
        self.assertTrue(now.visible)
        self.assertTrue(process.running(), "the run goes on")
        self.wine.screenshot(self.screenshot, now)
        print(f"screenshot: {self.screenshot}")

        # The bar's steps and the lines' texts reach the controls at the
        # message pumps: with the success box up, the last record stands
        # complete.
        ui.wait_message_box(caption="ファイルアップデート")
        end = ui.refresh(window)
        self.assertEqual(record_number(end), RECORDS[winetest.build_name()])
        self.assertEqual(percent(end), 100)
        self.assertEqual(ui.bar_position(end.control(id=1000)), 100)

        code, boxes, _ = wine_patch.answer_boxes(self.wine, process)
        self.assertEqual(boxes, [Box("ファイルアップデート", "正常終了", owned=True, warning=False)])
        self.assertEqual(code, 0)
        self.assertTrue((folder / "Slow.dat").read_bytes() == (self.product / "Slow-end.dat").read_bytes())


if __name__ == "__main__":
    winetest.main()
