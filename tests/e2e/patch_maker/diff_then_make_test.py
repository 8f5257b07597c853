#!/usr/bin/env python3
"""patch_maker diff OLD NEW, then make and inspect --install OLD --expect NEW:
over two versions of the sample product with patched, new, deleted and
identical files, a subfolder and names in other letters, the list diff
writes is made without a warning, and the payload's dry run leaves the old
version as the new one. Also what diff refuses, and that it never writes
through the list's existing name. Usage: diff_then_make_test.py PATCH_MAKER
SAMPLE_PRODUCT"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

MAKER, SAMPLE_PRODUCT = (Path(a) for a in sys.argv[1:3])


def write(path: Path, data: bytes) -> None:
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(data)


class DiffThenMakeTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = Path(tempfile.mkdtemp(prefix="diff-then-make-"))
        product = cls.work / "product"
        subprocess.run([str(SAMPLE_PRODUCT), str(product)], check=True, capture_output=True)
        cls.old, cls.new = cls.work / "old", cls.work / "new"
        shutil.copytree(product / "v1.0", cls.old)
        shutil.copytree(product / "v3.0A", cls.new)
        for folder, help_folder, page in [(cls.old, "Help", "Index.htm"), (cls.new, "HELP", "INDEX.HTM")]:
            write(folder / help_folder / page, f"<p>{folder.name}</p>".encode() * 40)
            write(folder / help_folder / "style.css", b"p { margin: 0 }")
            write(folder / "TEGA18.DAT", b"data the same in both")
        write(cls.old / "retired.dll", b"only the old version")
        write(cls.new / "HELP" / "tour.htm", b"only the new version")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def run_maker(self, *arguments: str) -> subprocess.CompletedProcess:
        return subprocess.run([str(MAKER), *arguments], capture_output=True, text=True, timeout=60)

    def diff(self, list_path: Path | None, old: Path | None = None, new: Path | None = None):
        options = ["--list", str(list_path)] if list_path else []
        return self.run_maker("diff", str(old or self.old), str(new or self.new), "--main", "Tega18.exe", *options)

    def test_the_payload_of_the_list_ends_the_old_version_as_the_new(self):
        records = self.work / "update.records"
        result = self.diff(records)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, f"{records}: 3 patched, 1 new, 1 deleted, 2 the same; "
                                        "the main executable Tega18.exe last\n")
        self.assertIn("old = old/Help/Index.htm\nnew = new/HELP/INDEX.HTM\n", records.read_text(encoding="utf-8"))
        made = self.run_maker("make", str(records), "--payload", str(self.work / "update.bin"), "--jobs", "2")
        self.assertEqual(made.returncode, 0, made.stderr)
        self.assertEqual(made.stderr, "", "no warning: not of a place, nor of a stopped update")
        checked = self.run_maker("inspect", str(self.work / "update.bin"), "--install", str(self.old),
                                 "--expect", str(self.new))
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)
        self.assertRegex(checked.stdout, r"record 5: apply\n(.*\n)*.*the run ends with the expected version's 6 files\n$")

        # On standard output the list names the files by whole paths, so that
        # make finds them from wherever the list is kept: the same payload.
        shown = self.diff(None)
        self.assertEqual(shown.returncode, 0, shown.stderr)
        elsewhere = self.work / "lists" / "update.records"
        write(elsewhere, shown.stdout.encode())
        again = self.run_maker("make", str(elsewhere), "--payload", str(self.work / "again.bin"))
        self.assertEqual(again.returncode, 0, again.stderr)
        self.assertEqual((self.work / "again.bin").read_bytes(), (self.work / "update.bin").read_bytes())

    def test_the_list_is_made_new_never_written_through_its_name(self):
        records = self.work / "replaced.records"
        records.write_text("the old list")
        os.link(records, self.work / "second-name.records")
        self.assertEqual(self.diff(records).returncode, 0)
        self.assertTrue(records.read_text().startswith("# The update from"))
        self.assertEqual((self.work / "second-name.records").read_text(), "the old list")
        self.assertEqual(sorted(p.name for p in self.work.glob("replaced.records*")), ["replaced.records"])

    def test_refusals_write_nothing(self):
        linked = self.work / "linked"
        shutil.copytree(self.new, linked)
        (linked / "HELP" / "link.htm").symlink_to("tour.htm")
        rows = [
            # name, new folder, list, exit code, error
            ("a link in a folder", linked, self.work / "linked.records", 1,
             r"linked/HELP/link\.htm: a link, which diff never follows; no record list is written"),
            ("a folder missing", self.work / "missing", self.work / "missing.records", 1, r"missing: not a folder"),
            ("the list inside a version folder", self.new, self.new / "update.records", 1,
             r"lies in the version folder .*new; nothing is written"),
        ]
        for name, new, list_path, exit_code, error in rows:
            with self.subTest(name):
                result = self.diff(list_path, new=new)
                self.assertEqual(result.returncode, exit_code, result.stderr)
                self.assertRegex(result.stderr, error)
                self.assertFalse(list_path.exists())
        self.assertEqual(self.run_maker("diff", str(self.old)).returncode, 2, "one folder only")
        self.assertEqual(self.run_maker("diff", str(self.old), str(self.new), "--main").returncode, 2)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
