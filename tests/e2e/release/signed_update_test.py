#!/usr/bin/env python3
"""The signing round trip: a throw-away code-signing certificate is made
with openssl, the build under test is configured again in a folder of its
own with UPDATER_SIGN_ARGS naming it, and its patch program file, Update.exe
and patch.dll come out signed (osslsigncode verify, with the certificate as
the trusted root). Under Wine the signed patch program, alone in a Ver1.0
install folder, brings it to Ver3.0A, and the signed Update.exe does the
same through its windows."""

import os
import shutil
import subprocess
import sys
import unittest
from pathlib import Path

import winetest
from winetest.builds import SOURCE_DIR

sys.path.insert(0, str(Path(__file__).resolve().parent))
from build_settings import cache_values  # noqa: E402

WORK = Path(os.environ.get("RELEASE_WORK_DIR", SOURCE_DIR / "build" / "release"))
SIGNED = ["front_end/patch_program_file/TEGA1830Patch.EXE", "front_end/Update.exe", "front_end/patch.dll"]

KEY = r"HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\{3D7B91E4-52AC-4F08-B6E3-19F4A0C2D857}"
INSTALL = r"C:\ZUZAROD\TEGA18"
FRONT_END = r"C:\UpdateCD"
SLOW = 120  # the patch program rebuilds about 3.5 MB under Wine


def make_certificate(folder: Path) -> tuple[Path, Path]:
    """A self-signed code-signing certificate and its key, valid for a day."""
    cert, key = folder / "cert.pem", folder / "key.pem"
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", str(key),
                    "-out", str(cert), "-days", "1", "-subj", "/CN=Throw-away test vendor",
                    "-addext", "extendedKeyUsage=codeSigning"], check=True, capture_output=True)
    return cert, key


class SignedUpdateTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        build = winetest.build_dir()
        settings = cache_values(build)
        if settings.get("UPDATER_PAYLOAD"):
            raise unittest.SkipTest(f"the {winetest.build_name()} build carries a payload of its own, not the sample")
        cls.product = Path(settings["UPDATER_HOST_BUILD_DIR"]) / "sample_payload" / "product"
        cls.work = WORK / f"signed_{winetest.build_name()}"
        shutil.rmtree(cls.work, ignore_errors=True)
        cls.work.mkdir(parents=True)
        cls.cert, key = make_certificate(cls.work)
        cls.signed = cls.work / "build"
        sign_args = f"-certs;{cls.cert};-key;{key}"
        subprocess.run(["cmake", "-S", str(SOURCE_DIR), "-B", str(cls.signed), "-G", "Ninja",
                        f"-DUPDATER_SIGN_ARGS={sign_args}"] + [f"-D{k}={v}" for k, v in settings.items()],
                       check=True, capture_output=True)
        made = subprocess.run(["cmake", "--build", str(cls.signed), "-j", "2", "--target", "front_end", "patch_module"],
                              capture_output=True, text=True)
        if made.returncode != 0:
            raise AssertionError(f"the signed build failed:\n{made.stdout[-3000:]}")
        cls.wine = winetest.open_session()
        cls.ui = cls.wine.ui

    @classmethod
    def tearDownClass(cls):
        cls.wine.reg_delete(KEY, view=32)
        cls.wine.close()
        shutil.rmtree(cls.work, ignore_errors=True)

    def install_version_1(self):
        self.wine.fresh_folder(INSTALL)
        for name in ("Tega18.exe", "TEGAPR18.dll"):
            self.wine.copy_in(self.product / "v1.0" / name, INSTALL + "\\")

    def assert_updated(self):
        for name in ("Tega18.exe", "TEGAPR18.dll"):
            self.assertEqual(self.wine.read_file(INSTALL + "\\" + name), (self.product / "v3.0A" / name).read_bytes(),
                             name)

    def finished_box(self):
        done = self.ui.wait_message_box(caption="ファイルアップデート", timeout=SLOW)
        self.assertEqual(done.message_text(), "正常終了")
        self.ui.answer(done, "ok")

    def test_every_shipped_file_is_signed(self):
        for relative in SIGNED:
            with self.subTest(file=relative):
                verify = subprocess.run(["osslsigncode", "verify", "-in", str(self.signed / relative),
                                         "-CAfile", str(self.cert)], capture_output=True, text=True)
                self.assertEqual(verify.returncode, 0, verify.stdout + verify.stderr)
                # Trusting only the throw-away certificate: signed with it.
                self.assertIn("Signature verification: ok", verify.stdout)

    def test_the_signed_patch_program_applies_the_update(self):
        self.install_version_1()
        self.wine.copy_in(self.signed / SIGNED[0], INSTALL + "\\")
        program = self.wine.start(INSTALL + r"\TEGA1830Patch.EXE")
        self.finished_box()
        self.assertEqual(program.wait(timeout=30), 0)
        self.assert_updated()

    def test_the_signed_front_end_runs_it(self):
        self.install_version_1()
        self.wine.reg_add(KEY, "DisplayIcon", INSTALL + r"\TEGA18.EXE,0", view=32)
        self.wine.fresh_folder(FRONT_END)
        self.wine.copy_in(self.signed / SIGNED[1], FRONT_END + "\\")
        program = self.wine.start(self.wine.host_path(FRONT_END + r"\Update.exe"), cwd=self.wine.host_path(FRONT_END))
        window = self.ui.wait_window(cls="TForm1")
        self.ui.click(window.control(cls="Button", text="次へ→(&N)"))
        self.finished_box()
        self.ui.click(self.ui.wait_window(cls="TEndForm").control(cls="Button", text="完了"))
        self.assertEqual(program.wait(timeout=30), 0)
        self.assert_updated()
        self.assertFalse(self.wine.exists(INSTALL + r"\TEGA1830Patch.EXE"))


if __name__ == "__main__":
    winetest.main()
