#!/usr/bin/env python3
"""The second product, Orrery Desk, updated under Wine by the Update.exe
built with its profile (presets win64-orrery-desk, win32-orrery-desk), in a
locale whose ANSI code page is 1252: the wizard, driven by the profile's
texts, brings version 4.1 to 4.2 (a patched library and help page in a
subfolder, new files, a deleted one, the main executable last) in an install
folder whose name ends in a 1252 letter that Shift-JIS would take for a lead
byte, and so does /VERYSILENT; the product's own mutex stops the run, while the default
product's does not; and an install folder holding only the default product's
main executable is not taken for Orrery Desk."""

import os
import shutil
import sys
import unittest
from pathlib import Path

import winetest
from winetest.builds import SOURCE_DIR

sys.path.insert(0, str(SOURCE_DIR / "scripts"))
from product_profile import read_profile, success_marker, wine_locale  # noqa: E402

PROFILE = read_profile(SOURCE_DIR / "products" / "orrery_desk" / "product.conf")
DEFAULT = read_profile(SOURCE_DIR / "products" / "kirinamu" / "product.conf")
KEY = r"HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall" "\\" + PROFILE["uninstall_key"]
VIEW = 32
# A 1252 letter that is a lead byte in code page 932 right before the last
# backslash: read by the Shift-JIS rule, the folder part of the registered
# path would end one folder early.
INSTALL = r"C:\Programmes\Planétarium Société"
FRONT_END = r"C:\OrreryCD"
# Wine takes the ANSI code page from the locale (C.UTF-8 for 1252).
LOCALE = {"LC_ALL": wine_locale(int(PROFILE["code_page"]))}
SLOW = 180
UPDATED, STOPPED_AT_CHECK = 0, 3


def orrery_build() -> Path:
    variable = "ORRERY_DESK_WIN32_DIR" if winetest.build_name() == "win32" else "ORRERY_DESK_WIN64_DIR"
    default = SOURCE_DIR / "build" / f"{winetest.build_name()}-orrery-desk"
    return Path(os.environ.get(variable, default))


def files_below(folder: Path) -> dict[str, bytes]:
    """Every file below the folder by its relative name, in capitals (as
    Windows compares names)."""
    return {p.relative_to(folder).as_posix().upper(): p.read_bytes() for p in folder.rglob("*") if p.is_file()}


class OrreryDeskUpdateTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        update = orrery_build() / "front_end" / "Update.exe"
        if not update.is_file():
            raise unittest.SkipTest(f"{update} is missing: build the {winetest.build_name()}-orrery-desk preset")
        cls.product = SOURCE_DIR / "build" / "host" / "products" / "orrery_desk" / "product"
        cls.wine = winetest.open_session()
        cls.ui = cls.wine.ui
        cls.wine.fresh_folder(FRONT_END)
        cls.wine.copy_in(update, FRONT_END + "\\")

    @classmethod
    def tearDownClass(cls):
        cls.wine.reg_delete(KEY, view=VIEW)
        cls.wine.close()

    def setUp(self):
        shutil.rmtree(self.wine.fresh_folder(INSTALL))
        shutil.copytree(self.product / "v4.1", self.wine.host_path(INSTALL))
        self.wine.reg_add(KEY, PROFILE["uninstall_value"], INSTALL + "\\", view=VIEW)

    def start(self, *args: str):
        return self.wine.start(self.wine.host_path(FRONT_END + r"\Update.exe"), *args,
                               cwd=self.wine.host_path(FRONT_END), env=LOCALE)

    def assert_updated(self):
        """The folder holds 4.2, and the front end has removed its patch
        program file and the marker."""
        installed = files_below(self.wine.host_path(INSTALL))
        for name, data in files_below(self.product / "v4.2").items():
            self.assertEqual(installed.get(name), data, name)
        self.assertNotIn("STARCAT.DLL", installed)
        self.assertNotIn(PROFILE["patch_program_file"].upper(), installed)
        self.assertNotIn(success_marker(PROFILE["main_executable"]).upper(), installed)

    def test_wizard_updates_4_1_by_the_profile_texts(self):
        program = self.start()
        window = self.ui.wait_window(cls="TForm1")
        self.assertEqual(window.text, PROFILE["update_caption"])
        self.assertEqual(window.control(cls="Edit").text, INSTALL + "\\")
        for key in ("intro_line_1", "target_versions", "folder_label"):
            self.assertIn(PROFILE[key], window.texts(), key)
        self.ui.click(window.control(cls="Button", text=PROFILE["next_button"]))
        progress = PROFILE["patch_program_caption"]
        done = self.ui.wait_for(lambda: [w for w in self.ui.find_windows(cls="#32770") if w.text != progress],
                                "the patch program's closing box", timeout=SLOW)[0]
        self.ui.answer(done, "ok")
        end = self.ui.wait_window(cls="TEndForm")
        self.assertIn(PROFILE["completed"], end.texts())
        self.ui.click(end.control(cls="Button", text=PROFILE["finish_button"]))
        self.assertEqual(program.wait(timeout=30), UPDATED)
        self.assert_updated()

    def test_very_silent_updates_4_1(self):
        self.assertEqual(self.start("/VERYSILENT").wait(timeout=SLOW), UPDATED)
        self.assert_updated()

    def test_the_product_is_known_by_its_own_mutex(self):
        before = files_below(self.wine.host_path(INSTALL))
        with self.wine.mutex_held(DEFAULT["running_mutex"]):
            with self.wine.mutex_held(PROFILE["running_mutex"]):
                program = self.start()
                window = self.ui.wait_window(cls="TForm1")
                self.ui.click(window.control(cls="Button", text=PROFILE["next_button"]))
                box = self.ui.wait_message_box(caption=PROFILE["application_title"])
                self.assertEqual(box.message_text(), PROFILE["product_running"])
                self.ui.answer(box, "ok")
                self.ui.wait_gone(box)
                self.ui.click(self.ui.refresh(window).control(cls="Button", text=PROFILE["cancel_button"]))
                self.assertEqual(program.wait(timeout=30), STOPPED_AT_CHECK)
                self.assertEqual(files_below(self.wine.host_path(INSTALL)), before)
            # Only the default product's mutex is held now: it means nothing here.
            self.assertEqual(self.start("/VERYSILENT").wait(timeout=SLOW), UPDATED)
        self.assert_updated()

    def test_a_folder_without_its_main_executable_is_refused(self):
        folder = self.wine.host_path(INSTALL)
        (folder / PROFILE["main_executable"]).rename(folder / DEFAULT["main_executable"])
        program = self.start()
        window = self.ui.wait_window(cls="TForm1")
        self.ui.click(window.control(cls="Button", text=PROFILE["next_button"]))
        box = self.ui.wait_message_box(caption=PROFILE["application_title"])
        self.assertEqual(box.message_text(), PROFILE["product_missing"])
        self.ui.answer(box, "ok")
        self.ui.wait_gone(box)
        self.ui.click(self.ui.refresh(window).control(cls="Button", text=PROFILE["cancel_button"]))
        self.assertEqual(program.wait(timeout=30), STOPPED_AT_CHECK)


if __name__ == "__main__":
    winetest.main()
