#!/usr/bin/env python3
"""patch_maker make from the command line, over the sample product: a chain
whose links cannot follow each other is refused and nothing is written; an
unrelated pair is warned about; the progress line shows on a terminal and
nowhere else; any number of jobs makes the same payload. Usage: maker_command_line_test.py PATCH_MAKER SAMPLE_PRODUCT
SAMPLE_LIST"""

import os
import pty
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

MAKER, SAMPLE_PRODUCT, SAMPLE_LIST = (Path(a) for a in sys.argv[1:4])


def run_on_terminal(arguments: list[str]) -> tuple[int, str]:
    """Runs with standard error on a pseudo-terminal; its exit code and what
    the terminal got."""
    master, slave = pty.openpty()
    process = subprocess.Popen(arguments, stdout=subprocess.DEVNULL, stderr=slave)
    os.close(slave)
    received = b""
    while True:
        try:
            chunk = os.read(master, 4096)
        except OSError:  # the other end is closed once the process has ended
            break
        if not chunk:
            break
        received += chunk
    os.close(master)
    return process.wait(timeout=60), received.decode("utf-8")


class MakerCommandLineTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = Path(tempfile.mkdtemp(prefix="maker-cli-"))
        cls.product = cls.work / "product"
        subprocess.run([str(SAMPLE_PRODUCT), str(cls.product)], check=True, capture_output=True)
        cls.sample = SAMPLE_LIST.read_text(encoding="utf-8")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def make(self, list_text: str, payload: Path) -> subprocess.CompletedProcess:
        records = self.work / "list.records"
        records.write_text(list_text, encoding="utf-8")
        return subprocess.run([str(MAKER), "make", str(records), "--root", str(self.product), "--payload", str(payload)],
                              capture_output=True, text=True, timeout=60)

    def test_a_broken_chain_is_refused_and_nothing_written(self):
        # The last link of the main executable's chain names Ver2.0 as its old
        # file, which the link before has already made Ver3.0.
        broken, count = re.subn(r"(new = v3\.0A/Tega18\.exe)", r"old = v2.0/Tega18.exe\n\1", self.sample)
        self.assertEqual(count, 1)
        payload = self.work / "broken.bin"
        payload.write_bytes(b"earlier payload")
        result = self.make(broken, payload)
        self.assertEqual(result.returncode, 1)
        self.assertRegex(result.stderr, r"line \d+ \(Tega18\.exe\): the links of this chain cannot follow each other: "
                                        r"an install holding v1\.0/Tega18\.exe .* gets here holding v3\.0/Tega18\.exe")
        self.assertEqual(payload.read_bytes(), b"earlier payload")
        self.assertEqual(sorted(p.name for p in self.work.iterdir() if p.name.startswith("broken")), ["broken.bin"])

    def test_an_unrelated_pair_is_warned_about_and_made(self):
        (self.product / "first.dat").write_bytes(os.urandom(8000))
        (self.product / "other.dat").write_bytes(os.urandom(8000))
        result = self.make("[patch]\ntarget = Data.dat\nold = first.dat\nnew = other.dat\ntime = 2007-01-01 00:00:00\n",
                           self.work / "unrelated.bin")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertRegex(result.stderr, r"^patch_maker: warning: line 1 \(Data\.dat\): the command stream is 100% of the "
                                        r"new file's size: the old file first\.dat looks unrelated to the new file other\.dat\n$")
        self.assertTrue((self.work / "unrelated.bin").exists())

    def test_default_flags_a_record_cannot_take_are_named_and_left_out(self):
        (self.product / "readme.txt").write_bytes(b"read me")
        result = self.make("flags = optional, no-backup\n[new-file]\ntarget = Readme.txt\nnew = readme.txt\n",
                           self.work / "new-file.bin")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr, "patch_maker: warning: line 1: the default flags mean nothing to the records of "
                                        "line 2 (new-file: optional, no-backup), which are made without them; a new-file "
                                        "record passes over a file that is there and replaces none\n")
        listing = subprocess.run([str(MAKER), "inspect", str(self.work / "new-file.bin")], capture_output=True,
                                 text=True, timeout=60)
        self.assertRegex(listing.stdout, r"flags: +0x20 \(new-file\)\n")

    def test_progress_on_a_terminal_only(self):
        arguments = [str(MAKER), "make", str(SAMPLE_LIST), "--root", str(self.product)]
        piped = subprocess.run(arguments + ["--payload", str(self.work / "piped.bin")], capture_output=True, text=True,
                               timeout=60)
        self.assertEqual(piped.returncode, 0, piped.stderr)
        self.assertEqual(piped.stderr, "", "quiet when standard error is no terminal")

        for jobs in ("1", "8"):
            with self.subTest(jobs=jobs):
                payload = self.work / f"terminal-{jobs}.bin"
                code, shown = run_on_terminal(arguments + ["--payload", str(payload), "--jobs", jobs])
                self.assertEqual(code, 0, shown)
                counts = [int(n) for n in re.findall(r"\rpatch_maker: (\d+) of 4 records made", shown)]
                self.assertEqual(counts, [1, 2, 3, 4] if jobs == "1" else sorted(set(counts)))
                self.assertEqual(counts[-1], 4)
                self.assertIn("\rpatch_maker: checking the payload", shown)
                # The line is blanked at the end, so that the report starts clean.
                self.assertRegex(shown, r"\r +\r$")
                self.assertEqual(payload.read_bytes(), (self.work / "piped.bin").read_bytes())

    def test_jobs_make_the_same_payload_and_take_a_count_only(self):
        arguments = [str(MAKER), "make", str(SAMPLE_LIST), "--root", str(self.product)]
        outputs = {}
        for jobs in ("1", "2", "8"):
            payload = self.work / f"jobs-{jobs}.bin"
            result = subprocess.run(arguments + ["--payload", str(payload), "--jobs", jobs], capture_output=True,
                                    text=True, timeout=60)
            self.assertEqual(result.returncode, 0, result.stderr)
            # The report, but for the time each record took.
            outputs[jobs] = (payload.read_bytes(), re.sub(r" in [0-9.]+ s$", "", result.stdout, flags=re.M))
        self.assertEqual(outputs["2"], outputs["1"])
        self.assertEqual(outputs["8"], outputs["1"])
        for wrong in ("0", "-1", "two", "3x", "", "1025"):
            with self.subTest(jobs=wrong):
                payload = self.work / "wrong-jobs.bin"
                result = subprocess.run(arguments + ["--payload", str(payload), "--jobs", wrong], capture_output=True,
                                        text=True, timeout=60)
                self.assertEqual(result.returncode, 2)
                self.assertIn("--jobs takes a number from 1 to 1024", result.stderr)
                self.assertFalse(payload.exists())

if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
