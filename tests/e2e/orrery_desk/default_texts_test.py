#!/usr/bin/env python3
"""The programs built with Orrery Desk's profile carry none of the default
product's texts, names and resource strings: each value of the default
profile is looked for in Update.exe and the patch program image of both
of its builds, as code page 932 bytes (the front end's texts), UTF-16 (the
resources) and UTF-8 (the manifest).

    default_texts_test.py WIN64_DIR WIN32_DIR"""

import sys
import unittest
from pathlib import Path

SOURCE_DIR = Path(__file__).resolve().parents[3]
sys.path.insert(0, str(SOURCE_DIR / "scripts"))
from product_profile import NAME_KEYS, TEXT_KEYS, read_profile, success_marker  # noqa: E402

RESOURCE_TEXT_KEYS = ("manifest_name", "manifest_description", "company_name", "product_name",
                      "patch_program_caption", "patch_program_font", "patch_program_description",
                      "patch_program_internal_name", "patch_program_comments", "front_end_version",
                      "patch_program_version")
PROGRAMS = ("front_end/Update.exe", "patch_program/TEGA1830Patch.exe")


def default_values() -> dict[str, str]:
    profile = read_profile(SOURCE_DIR / "products" / "kirinamu" / "product.conf")
    values = {key: profile[key] for key in TEXT_KEYS + NAME_KEYS + RESOURCE_TEXT_KEYS}
    values["success_marker"] = success_marker(profile["main_executable"])
    return values


class DefaultTextsTest(unittest.TestCase):
    builds: list[Path] = []

    def test_no_default_value_in_the_programs(self):
        values = default_values()
        for build in self.builds:
            for relative in PROGRAMS:
                data = (build / relative).read_bytes()
                for key, value in values.items():
                    for encoding in ("cp932", "utf-16-le", "utf-8"):
                        with self.subTest(program=str(build / relative), key=key, encoding=encoding):
                            self.assertNotIn(value.encode(encoding), data)


if __name__ == "__main__":
    DefaultTextsTest.builds = [Path(folder) for folder in sys.argv[1:]]
    unittest.main(argv=sys.argv[:1])
