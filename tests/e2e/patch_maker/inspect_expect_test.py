#!/usr/bin/env python3
"""patch_maker inspect --install OLD... --expect NEW over the sample product:
the release check passes a release whose dry run leaves every install as the
new version (its backups aside), and fails, naming the file and the record
that should have made it, one that does not. Usage: inspect_expect_test.py
PATCH_MAKER SAMPLE_PRODUCT SAMPLE_LIST"""

import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

MAKER, SAMPLE_PRODUCT, SAMPLE_LIST = (Path(a) for a in sys.argv[1:4])


class InspectExpectTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = Path(tempfile.mkdtemp(prefix="inspect-expect-"))
        cls.product = cls.work / "product"
        subprocess.run([str(SAMPLE_PRODUCT), str(cls.product)], check=True, capture_output=True)
        sample = SAMPLE_LIST.read_text(encoding="utf-8")
        # The library record's old file is the wrong one: every install
        # passes the record over and keeps the old library.
        wrong = sample.replace("old = v1.0/TEGAPR18.dll", "old = v1.0/Tega18.exe")
        assert wrong != sample
        for name, text in [("right", sample), ("wrong", wrong)]:
            records = cls.work / f"{name}.records"
            records.write_text(text, encoding="utf-8")
            subprocess.run([str(MAKER), "make", str(records), "--root", str(cls.product), "--payload",
                            str(cls.work / f"{name}.bin")], check=True, capture_output=True, timeout=60)
        # An install with a file of the customer's own, and a new version
        # with a file that no record makes.
        shutil.copytree(cls.product / "v1.0", cls.work / "v1.0-and-own-file")
        (cls.work / "v1.0-and-own-file" / "orrery.dat").write_bytes(b"the customer's own")
        shutil.copytree(cls.product / "v3.0A", cls.work / "v3.0A-and-readme")
        (cls.work / "v3.0A-and-readme" / "readme.txt").write_bytes(b"read me")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def inspect(self, payload: str, installs: list[str], expect: str | None) -> subprocess.CompletedProcess:
        options = [a for install in installs for a in ("--install", str(self.at(install)))]
        if expect is not None:
            options += ["--expect", str(self.at(expect))]
        return subprocess.run([str(MAKER), "inspect", str(self.work / f"{payload}.bin"), *options],
                              capture_output=True, text=True, timeout=60)

    def at(self, folder: str) -> Path:
        return self.product / folder if (self.product / folder).exists() else self.work / folder

    def test_the_release_is_checked_for_the_version_it_makes(self):
        passed = r"the run ends with the expected version's 2 files"
        rows = [
            # name, payload, installs, expected version, exit code, what the output says
            ("the right release, from every old version", "right", ["v1.0", "v2.0", "v3.0"], "v3.0A", 0,
             rf"--install .*v1\.0:\n(.*\n)*.*{passed}\n--install .*v2\.0:\n(.*\n)*.*{passed}\n"
             rf"--install .*v3\.0:\n(.*\n)*.*{passed}\n$"),
            ("the library record's old file is the wrong one", "wrong", ["v3.0"], "v3.0A", 1,
             r'"C:\\ZUZAROD\\TEGA18\\TEGAPR18\.dll": other bytes \(479232 bytes, CRC 0x[0-9A-F]{8}\) than the expected '
             r"631296 bytes, CRC 0x[0-9A-F]{8}: record 1 \(patch\) was passed over \(skip mode\): its source CRC "
             r"0x[0-9A-F]{8} is not that of the file there .*\n  1 difference: the run does not end with the expected version\n$"),
            ("a file of the install that no record deletes", "right", ["v1.0-and-own-file"], "v3.0A", 1,
             r'"C:\\ZUZAROD\\TEGA18\\orrery\.dat": left, which the expected version does not hold \(18 bytes, '
             r"CRC 0x[0-9A-F]{8}\): no record for it\n"),
            ("a file of the new version that no record makes", "right", ["v1.0"], "v3.0A-and-readme", 1,
             r'"C:\\ZUZAROD\\TEGA18\\readme\.txt": missing: no record for it\n'),
            ("an install already new stops at the last record", "right", ["v3.0A"], "v3.0A", 1,
             r"record 4: stop\n(.*\n)*.*the run ends with the expected version's 2 files\n$"),
        ]
        for name, payload, installs, expect, exit_code, output in rows:
            with self.subTest(name):
                result = self.inspect(payload, installs, expect)
                self.assertEqual(result.returncode, exit_code, result.stdout + result.stderr)
                self.assertRegex(result.stdout, output)

    def test_wrong_arguments(self):
        rows = [
            ("--expect without --install", [], "v3.0A", 2, r"--expect goes with --install"),
            ("--expect not a folder", ["v1.0"], "v3.0A/Tega18.exe", 1, r"Tega18\.exe: not a folder"),
        ]
        for name, installs, expect, exit_code, error in rows:
            with self.subTest(name):
                result = self.inspect("right", installs, expect)
                self.assertEqual(result.returncode, exit_code, result.stderr)
                self.assertRegex(result.stderr, error)
                self.assertEqual(result.stdout, "")
        result = subprocess.run([str(MAKER), "inspect", str(self.work / "right.bin"), "--install", str(self.at("v1.0")),
                                 "--expect", str(self.at("v3.0A")), "--expect", str(self.at("v3.0A"))],
                                capture_output=True, text=True, timeout=60)
        self.assertEqual(result.returncode, 2, "--expect given twice")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
