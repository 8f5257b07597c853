#!/usr/bin/env python3
"""executable_formats_test.py WIN64_DIR WIN32_DIR LIST: every program of the
list exists in both Windows builds, and `file` calls every .exe of the win64
build PE32+ x86-64 and every .exe of the win32 build PE32 Intel 80386."""

import re
import subprocess
import sys
import unittest
from pathlib import Path

BUILDS = {
    "win64": re.compile(r"^PE32\+ executable .*x86-64"),
    "win32": re.compile(r"^PE32 executable .*Intel (80386|i386)"),
}


def listed_programs(list_file: Path) -> list[str]:
    lines = (line.strip() for line in list_file.read_text().splitlines())
    return [line for line in lines if line and not line.startswith("#")]


def built_programs(build: Path) -> list[Path]:
    """The build's .exe files, leaving out CMake's own probes."""
    return sorted(p for p in build.rglob("*.exe") if "CMakeFiles" not in p.parts)


def file_type(path: Path) -> str:
    return subprocess.run(["file", "-b", str(path)], check=True, capture_output=True,
                          text=True).stdout.strip()


class ExecutableFormatsTest(unittest.TestCase):
    builds: dict[str, Path] = {}
    required: list[str] = []

    def test_listed_programs_exist_in_both_builds(self):
        for name, build in self.builds.items():
            for relative in self.required:
                with self.subTest(build=name, program=relative):
                    self.assertTrue((build / relative).is_file(), f"{build / relative} is missing")

    def test_every_program_has_its_builds_format(self):
        for name, build in self.builds.items():
            programs = built_programs(build)
            with self.subTest(build=name):
                self.assertTrue(programs, f"no .exe in {build}")
            for program in programs:
                with self.subTest(build=name, program=str(program.relative_to(build))):
                    self.assertRegex(file_type(program), BUILDS[name])


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    ExecutableFormatsTest.builds = {"win64": Path(sys.argv[1]), "win32": Path(sys.argv[2])}
    ExecutableFormatsTest.required = listed_programs(Path(sys.argv[3]))
    unittest.main(argv=sys.argv[:1])
