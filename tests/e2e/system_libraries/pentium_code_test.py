#!/usr/bin/env python3
"""The shipped 32-bit patch program runs on a Pentium: its code holds none of
the instructions that came with the Pentium Pro (CMOVcc, FCMOVcc, FCOMI,
FUCOMI), read from its disassembly by mingw-w64's objdump."""

import os
import re
import shutil
import subprocess
import unittest
from pathlib import Path

SOURCE_DIR = Path(__file__).resolve().parents[3]
OBJDUMP = "i686-w64-mingw32-objdump"
PENTIUM_PRO_INSTRUCTIONS = re.compile(r"\t(f?cmov[a-z]+|fu?comip?)\s")


def pentium_pro_instructions(disassembly: str) -> list[str]:
    return [line.strip() for line in disassembly.splitlines() if PENTIUM_PRO_INSTRUCTIONS.search(line)]


@unittest.skipIf(shutil.which(OBJDUMP) is None, f"{OBJDUMP} is missing")
class PentiumCodeTest(unittest.TestCase):
    def test_patch_program_holds_no_pentium_pro_instruction(self):
        build = Path(os.environ.get("WINE_TEST_WIN32_DIR", SOURCE_DIR / "build" / "win32"))
        program = build / "patch_program" / "TEGA1830Patch.exe"
        disassembly = subprocess.run([OBJDUMP, "-d", str(program)], check=True, capture_output=True, text=True).stdout
        self.assertIn("call", disassembly, "the code was disassembled")
        found = pentium_pro_instructions(disassembly)
        self.assertEqual(found, [], f"{program} holds {len(found)} instructions a Pentium lacks")

    def test_the_search_finds_them(self):
        self.assertEqual(len(pentium_pro_instructions(
            "  401000:\t0f 44 c2             \tcmove  %edx,%eax\n"
            "  401003:\tdb f1                \tfcomi  %st(1),%st\n"
            "  401005:\t89 c2                \tmov    %eax,%edx\n")), 2)


if __name__ == "__main__":
    unittest.main()
