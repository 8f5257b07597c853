#!/usr/bin/env python3
"""How Update.exe itself, under Wine, checks the patch program file it wrote,
seen in Wine's relay trace of SystemFunction036 alone during one unattended
update (/VERYSILENT, Ver1.0 to Ver3.0A, exit code 0).

- Both builds, whose resource holds the file packed in .xz pieces, take the
  key of their digest from the system's random source: exactly one call,
  made in Update.exe's process from Update.exe's own code, asking for 16
  bytes and answered TRUE, before the patch program it wrote is started. So
  the check of the held file runs on the keyed digest, not on the second
  unpacking that stands in where no key can be had.
- With the file stored in a patch.dll beside an Update.exe built without it,
  the file is checked against the resource itself: no key."""

import struct
from pathlib import Path, PureWindowsPath

import winetest
from winetest.trace import read_trace

from sample_session import FRONT_END, INSTALL, SampleProductTest

SLOW = 180  # the patch program rebuilds about 3.5 MB under Wine
KEY_BYTES = 16
# Looked up by name in advapi32; where advapi32 forwards it (to cryptbase on
# newer Windows and Wine), the name alone still matches in the DLL that has it.
RANDOM_FUNCTION = "SystemFunction036"
PATCH_PROGRAM = INSTALL + r"\TEGA1830Patch.EXE"


def image_size(path: Path) -> int:
    """SizeOfImage from a PE32 or PE32+ file's optional header (at the same
    place in both)."""
    data = path.read_bytes()
    (pe_offset,) = struct.unpack_from("<I", data, 0x3C)
    if data[pe_offset:pe_offset + 4] != b"PE\0\0":
        raise ValueError(f"{path}: no PE signature")
    (size,) = struct.unpack_from("<I", data, pe_offset + 24 + 56)
    return size


def same_path(a: str, b: str) -> bool:
    return PureWindowsPath(a) == PureWindowsPath(b)  # without regard to case


class DigestKeyTest(SampleProductTest):
    def traced_update(self, front_end_folder: str):
        """One unattended update from Ver1.0 by the Update.exe in the folder,
        under the relay trace; gives its path and the trace."""
        self.install("v1.0")
        front_end = front_end_folder + r"\Update.exe"
        with self.wine.relay_traced(RANDOM_FUNCTION) as env:
            program = self.wine.start(self.wine.host_path(front_end), "/VERYSILENT",
                                      cwd=self.wine.host_path(front_end_folder), env=env)
            code = program.wait(timeout=SLOW)
        self.assertEqual(code, 0, program.log_path)
        self.assertEqual(self.wine.read_file(INSTALL + r"\Tega18.exe"), self.sample("v3.0A", "Tega18.exe"))
        trace = read_trace(program.output())
        self.log_path = program.log_path
        calls = [c for c in trace.calls if c.function.split(".")[-1] == RANDOM_FUNCTION]
        return front_end, trace, calls

    def test_packed_file_checked_by_digest(self):
        front_end, trace, calls = self.traced_update(FRONT_END)
        loads = [m for m in trace.modules if same_path(m.path, front_end)]
        self.assertEqual(len(loads), 1, f"Update.exe loaded once (see {self.log_path})")
        update = loads[0]
        image_end = update.base + image_size(self.wine.host_path(front_end))
        self.assertEqual([(c.pid, c.arguments[1:], c.retval) for c in calls],
                         [(update.pid, (KEY_BYTES,), 1)], self.log_path)
        self.assertTrue(update.base <= calls[0].return_address < image_end,
                        f"called from {calls[0].return_address:#x}, outside Update.exe "
                        f"({update.base:#x}-{image_end:#x})")

        patch_loads = [m for m in trace.modules if same_path(m.path, PATCH_PROGRAM)]
        self.assertEqual(len(patch_loads), 1, self.log_path)
        self.assertNotEqual(patch_loads[0].pid, update.pid)
        self.assertLess(calls[0].line, patch_loads[0].line, "the key is taken before the patch program runs")

    def test_stored_patch_program_file_is_checked_without_a_key(self):
        folder = r"C:\UpdateStored"
        self.wine.fresh_folder(folder)
        self.wine.copy_in(winetest.program("tests/e2e/front_run/separate_payload/Update.exe"), folder + "\\")
        self.wine.copy_in(winetest.program("tests/e2e/front_run/stored_payload/patch.dll"), folder + "\\")
        _, trace, calls = self.traced_update(folder)
        self.assertEqual(calls, [], self.log_path)
        self.assertEqual(len([m for m in trace.modules if same_path(m.path, PATCH_PROGRAM)]), 1, self.log_path)


if __name__ == "__main__":
    winetest.main()
