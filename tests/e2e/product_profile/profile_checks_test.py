#!/usr/bin/env python3
"""The product profile's checks as the configuration runs them (cmake -P
cmake/product_profile.cmake): each fault in a copy of the default profile
stops with an error that names its key and writes nothing; both profiles of
the repository pass and give their generated files."""

import shutil
import subprocess
import tempfile
import unittest
from pathlib import Path

SOURCE_DIR = Path(__file__).resolve().parents[3]
DEFAULT = SOURCE_DIR / "products" / "kirinamu" / "product.conf"


def replaced(text: str, key: str, value: str | None) -> str:
    """The profile text with the key's line set to `value` (added if the
    profile has no such key), or dropped for None."""
    lines = [line for line in text.splitlines() if line.split("=", 1)[0].strip() != key]
    if value is not None:
        lines.append(f"{key} = {value}")
    return "\n".join(lines) + "\n"


FAULTS = [
    # (what, key, value or None to drop the line, the key the error names)
    ("a key left out", "running_mutex", None, "running_mutex"),
    ("an empty main executable", "main_executable", "", "main_executable"),
    ("a main executable that is a path", "main_executable", r"BIN\TEGA18.EXE", "main_executable"),
    ("a text code page 932 cannot hold", "update_failed", "Échec de la mise à jour", "update_failed"),
    ("a name code page 1252 cannot hold", "code_page", "1252", "application_title"),
    ("a code page whose lead bytes are not known", "code_page", "936", "code_page"),
    ("a face name past LOGFONT's 31 bytes", "font_face", "ＭＳ Ｐゴシック ＭＳ Ｐゴシック ＭＳ", "font_face"),
    ("a mutex name past MAX_PATH", "running_mutex", "M" * 260, "running_mutex"),
    ("the second of two mutex names past MAX_PATH", "running_mutex", "KIRI_TEGA18_WIN | " + "M" * 260,
     "running_mutex"),
    ("an empty name in a list of mutexes", "running_mutex", "KIRI_TEGA18_WIN | ", "running_mutex"),
    ("an uninstall key past a registry name", "uninstall_key", "{" + "A" * 255 + "}", "uninstall_key"),
    ("a path in the default folder past MAX_PATH", "default_subfolder", "D\\" * 126, "main_executable"),
    ("a default folder without its backslash", "default_subfolder", r"ZUZAROD\TEGA18", "default_subfolder"),
    ("a message without its %s", "folder_missing", "フォルダが存在しません。", "folder_missing"),
    ("a message with two", "folder_missing", "%s と %s", "folder_missing"),
    ("an unknown escape", "product_running", r"起動中\x", "product_running"),
    ("a version of three numbers", "patch_program_version", "1.0.5", "patch_program_version"),
    ("an icon that is not there", "front_end_icon", "missing.ico", "front_end_icon"),
    ("a key no profile has", "main_exe", "TEGA18.EXE", "main_exe"),
]


def check(profile: Path, out: Path) -> subprocess.CompletedProcess:
    return subprocess.run(["cmake", f"-DUPDATER_PRODUCT={profile}", f"-DPRODUCT_PROFILE_DIR={out}",
                           "-P", str(SOURCE_DIR / "cmake" / "product_profile.cmake")],
                          capture_output=True, text=True, timeout=60)


class ProfileChecksTest(unittest.TestCase):
    def setUp(self):
        self.folder = Path(tempfile.mkdtemp(prefix="profile_checks_"))
        self.addCleanup(shutil.rmtree, self.folder)
        for icon in DEFAULT.parent.glob("*.ico"):
            shutil.copy(icon, self.folder)

    def test_each_fault_names_its_key(self):
        for what, key, value, named in FAULTS:
            with self.subTest(what):
                profile = self.folder / "product.conf"
                profile.write_text(replaced(DEFAULT.read_text(encoding="utf-8"), key, value), encoding="utf-8")
                out = self.folder / "out"
                result = check(profile, out)
                self.assertNotEqual(result.returncode, 0, result.stderr)
                self.assertIn(f"key '{named}'", " ".join(result.stderr.split()))
                self.assertFalse(out.exists(), "nothing is written for a faulty profile")

    def test_a_product_runs_under_none_one_or_several_mutexes(self):
        # "ポ" ends in the separator's byte (0x83 0x7C) and stays whole.
        cases = [("", ""), ("KIRI_TEGA18_WIN", r'"KIRI_TEGA18_WIN", '),
                 ("Ａ | ポ|B", r'"\202`", "\203|", "B", ')]
        for value, initializer in cases:
            with self.subTest(value):
                profile = self.folder / "product.conf"
                profile.write_text(replaced(DEFAULT.read_text(encoding="utf-8"), "running_mutex", value),
                                   encoding="utf-8")
                out = self.folder / "mutexes"
                result = check(profile, out)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertIn(f"#define PRODUCT_RUNNING_MUTEXES {initializer}\n",
                              (out / "product_texts.h").read_text())

    def test_the_repository_profiles_pass(self):
        for profile in sorted((SOURCE_DIR / "products").glob("*/product.conf")):
            with self.subTest(profile.parent.name):
                out = self.folder / profile.parent.name
                result = check(profile, out)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertIn("#define PRODUCT_SUCCESS_MARKER", (out / "product_texts.h").read_text())
                self.assertIn("set(PRODUCT_LANGUAGE_BLOCK", (out / "product_profile.cmake").read_text())


if __name__ == "__main__":
    unittest.main()
