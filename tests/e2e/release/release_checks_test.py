#!/usr/bin/env python3
"""Nothing broken ships: the packaging step of the Windows builds
(front_end/packaging/make_patch_file.cmake, run here as the build runs it)
refuses a payload that the patch program would not walk, with the reason,
and leaves no file behind; patch_maker inspect reads the patch program file
inside the built Update.exe and patch.dll of both builds, and with
--install exits non-zero where a record would stop the run.

Usage: release_checks_test.py SOURCE_DIR HOST_BUILD WIN64_BUILD WIN32_BUILD WORK_DIR"""

import os
import shutil
import subprocess
import sys
import unittest
from pathlib import Path

SOURCE, HOST, WIN64, WIN32, WORK = (Path(a) for a in sys.argv[1:6])
MAKER = HOST / "tools" / "patch_maker" / "patch_maker"
WRITER = HOST / "tools" / "payload_writer" / "payload_writer"
SAMPLE = HOST / "sample_payload"
CARRIERS = ["front_end/patch_program_file/TEGA1830Patch.EXE", "front_end/Update.exe", "front_end/patch.dll"]


def inspect(path: Path, *options: str) -> subprocess.CompletedProcess:
    return subprocess.run([str(MAKER), "inspect", str(path), *options], capture_output=True, text=True, timeout=120)


def with_version_105(payload: bytes) -> bytes:
    """The first record's minor version byte made 5: format version 105."""
    return payload[:5] + bytes([5]) + payload[6:]


class ReleaseChecksTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = WORK / "release_checks"
        shutil.rmtree(cls.work, ignore_errors=True)
        cls.work.mkdir(parents=True)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def test_the_build_refuses_a_payload_the_program_would_not_walk(self):
        sample = (SAMPLE / "payload.bin").read_bytes()
        rows = [
            # name, payload, what the refusal says (None: built)
            ("the sample payload", sample, None),
            ("5 KB of random bytes", os.urandom(5000), r'no record: no "Diff" at or after offset 20000'),
            ("cut short", sample[:len(sample) // 2], r"PROBLEM: .*(runs? past the end of the file|before its new length)"),
            ("a newer format version", with_version_105(sample), r"PROBLEM: format version 105 is above 104"),
        ]
        for name, payload, refusal in rows:
            with self.subTest(name):
                given = self.work / "payload.bin"
                given.write_bytes(payload)
                out = self.work / "out" / "TEGA1830Patch.EXE"
                out.parent.mkdir(exist_ok=True)
                out.write_bytes(b"an earlier file")
                step = subprocess.run(
                    ["cmake", f"-DWRITER={WRITER}", f"-DMAKER={MAKER}",
                     f"-DIMAGE={WIN32 / 'patch_program' / 'TEGA1830Patch.exe'}", f"-DPAYLOAD={given}",
                     f"-DOUT={out}", "-P", str(SOURCE / "front_end" / "packaging" / "make_patch_file.cmake")],
                    capture_output=True, text=True, timeout=120)
                if refusal is None:
                    self.assertEqual(step.returncode, 0, step.stderr)
                    self.assertEqual(out.stat().st_size % 8, 0, "signable: a multiple of 8 bytes")
                    self.assertEqual(inspect(out).returncode, 0)
                else:
                    message = " ".join(step.stderr.split())
                    self.assertNotEqual(step.returncode, 0)
                    self.assertIn(f"The patch payload {given} is refused", message)
                    self.assertRegex(message, refusal)
                    self.assertFalse(out.exists(), "no file that looks up to date")
                    self.assertEqual(list(out.parent.iterdir()), [])
                # inspect of the bare payload agrees with the build.
                self.assertEqual(inspect(given).returncode, 0 if refusal is None else 1)

    def test_inspect_reads_the_built_files_and_predicts_a_stop(self):
        rows = [
            # installed version, inspect's exit code, what it says
            ("v1.0", 0, 'the run ends with "正常終了"'),
            ("v3.0", 0, 'the run ends with "正常終了"'),
            ("v3.0A", 1, "record 4: stop\n    the box \"CRCが一致しません\""),
        ]
        for build in (WIN64, WIN32):
            for carrier in CARRIERS:
                path = build / carrier
                with self.subTest(file=str(path)):
                    listing = inspect(path)
                    self.assertEqual(listing.returncode, 0, listing.stdout)
                    self.assertIn("the payload follows the format: 4 records", listing.stdout)
                    if carrier != CARRIERS[0]:
                        self.assertIn("the patch program file packed in its resource PATCHDAT/PATCH", listing.stdout)
                for version, code, says in rows:
                    with self.subTest(file=str(path), installed=version):
                        judged = inspect(path, "--install", str(SAMPLE / "product" / version))
                        self.assertEqual(judged.returncode, code, judged.stdout)
                        self.assertIn(says, judged.stdout)


if __name__ == "__main__":
    if len(sys.argv) != 6:
        sys.exit(__doc__)
    unittest.main(argv=sys.argv[:1])
