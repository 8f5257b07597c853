"""The shape the whole-update Wine tests share: Update.exe of the build under
test in its own folder, the sample product's versions from the host build,
and for each test a fresh install folder with the product's uninstall entry."""

import unittest

import winetest

from build_cache import sample_product

KEY = r"HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\{3D7B91E4-52AC-4F08-B6E3-19F4A0C2D857}"
# The installer writes the uninstall entry into the 32-bit registry view,
# where the shipped 32-bit front end reads it; the win64 build reads it there too.
VIEW = 32
INSTALL = r"C:\ZUZAROD\TEGA18"
FRONT_END = r"C:\UpdateCD"


class SampleProductTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.product = sample_product(winetest.build_dir())
        if cls.product is None:
            raise unittest.SkipTest(f"the {winetest.build_name()} build carries a payload of its own, not the sample")
        cls.wine = winetest.open_session()
        cls.ui = cls.wine.ui
        cls.wine.fresh_folder(FRONT_END)
        cls.wine.copy_in(winetest.program("front_end/Update.exe"), FRONT_END + "\\")

    @classmethod
    def tearDownClass(cls):
        cls.wine.reg_delete(KEY, view=VIEW)
        cls.wine.close()

    def setUp(self):
        self.wine.fresh_folder(INSTALL)
        self.wine.reg_add(KEY, "DisplayIcon", INSTALL + r"\TEGA18.EXE,0", view=VIEW)

    def install(self, version: str) -> None:
        """The product's two files of a sample version."""
        for name in ("Tega18.exe", "TEGAPR18.dll"):
            self.wine.copy_in(self.product / version / name, INSTALL + "\\")

    def sample(self, version: str, name: str) -> bytes:
        return (self.product / version / name).read_bytes()
