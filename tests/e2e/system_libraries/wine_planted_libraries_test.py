#!/usr/bin/env python3
"""Both Windows programs, under Wine, load no library planted beside them.

A run is made once as it is, with Wine's list of loaded libraries
(WINEDEBUG=+loaddll), and the name of every library that the processes of
Update.exe and of the patch program loaded is taken from it. Then a copy of
the tests' planted library (it leaves a file beside itself when it is
loaded) is put under each of those names beside Update.exe, in a downloads
folder, and in the install folder, where the patch program is written and
run, and the run is made again: no planted copy is loaded, every library of
both processes is the system's own, those the programs load themselves come
from the system folder, and the run ends as it did. The runs: the wizard
with its folder browser opened and closed (the shell and what it brings
along, loaded at run time), an update with /SILENT (the patch program's
progress window: the common controls), and the patch program showing a
document (the shell, in the patch program).

Wine mostly takes its own library for a name even where a file of that name
lies beside the program (it then names the file it found in its list, though
it maps its own); Windows takes the file it finds first, unless the name is
one of its known libraries. Which libraries a process maps as it starts (the
programs' imports and theirs) and which the system's libraries load later
is the system's choice, so Wine keeps its own order for those names:
system_libraries_imports holds the programs to imports that Windows maps
from its own folder. For every library that the programs' own calls of
LoadLibraryExA bring in (seen in Wine's relay trace), Wine is told to take a
file it finds first (DllOverrides "native,builtin"), as Windows does."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
from dataclasses import dataclass
from pathlib import Path, PureWindowsPath

import winetest

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
sys.path.insert(0, str(HERE.parent / "front_run"))
sys.path.insert(0, str(HERE.parent / "patch_program"))
import wine_patch  # noqa: E402
from pe_imports import read_image_size  # noqa: E402
from sample_session import FRONT_END, INSTALL, SampleProductTest  # noqa: E402

PATCH_PROGRAM = "TEGA1830Patch.exe"
PROGRAMS = ("Update.exe", PATCH_PROGRAM)
SYSTEM_FOLDER = PureWindowsPath(r"C:\windows\system32")
LOADED_MARK = "PLANTED_LIBRARY_LOADED"
SLOW = 180  # the patch program rebuilds about 3.5 MB under Wine
UPDATED, CANCELLED = 0, 2
# Record flags (tools/payload_writer/README.md). The document's type has no
# program to open it, so the shell opens nothing.
NEW_FILE, SHOW = 0x20, 0x80
DOCUMENT = "Readme.zzz"
# The call by which the programs load libraries at run time, in Wine's relay
# trace: "0123:0124:Call KERNEL32.LoadLibraryExA(...) ret=140001234" and its
# "Ret" line; the libraries loaded between the two, in +loaddll's lines.
LOAD = "LoadLibraryExA"
RELAY_LINE = re.compile(r"^([0-9a-f]+):([0-9a-f]+):(Call|Ret) +[\w.]+\." + LOAD + r"\(.*ret=([0-9a-f]+)$")
LOADED_LINE = re.compile(r'^([0-9a-f]+):([0-9a-f]+):trace:loaddll:\w+ Loaded L"(.*)" at ([0-9A-Fa-f]+): (\w+)')


@dataclass(frozen=True)
class Loaded:
    pid: int
    tid: int
    path: str   # as Wine spells it, e.g. C:\\windows\\system32\\shell32.dll
    base: int
    kind: str   # native or builtin


def loaded(line: str) -> Loaded | None:
    match = LOADED_LINE.match(line)
    if match is None:
        return None
    pid, tid, path, base, kind = match.groups()
    return Loaded(int(pid, 16), int(tid, 16), path.replace("\\\\", "\\"), int(base, 16), kind)


def is_program(path: str) -> bool:
    return PureWindowsPath(path).name.lower() in {p.lower() for p in PROGRAMS}


def overrides_key(program: str) -> str:
    return "HKCU\\Software\\Wine\\AppDefaults\\" + program + "\\DllOverrides"


class PlantedLibrariesTest(SampleProductTest):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.planted = winetest.program("tests/e2e/patch_program/planted/COMCTL32.dll")
        cls.work = Path(tempfile.mkdtemp(prefix="planted-libraries-"))
        cls.document_program = cls.make_document_program()
        cls.image_sizes = {name.lower(): read_image_size(winetest.program(path)) for name, path in (
            ("Update.exe", "front_end/Update.exe"), (PATCH_PROGRAM, "patch_program/" + PATCH_PROGRAM))}

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        shutil.rmtree(cls.work, ignore_errors=True)

    @classmethod
    def make_document_program(cls) -> Path:
        """The patch program with two records: a new file, then that file
        shown as a document (the shell opens it)."""
        writer = os.environ["PAYLOAD_WRITER"]
        (cls.work / "content").write_bytes(b"Readme\r\n")
        records = []
        for name, flags, extra in (("new", NEW_FILE, ["--new", str(cls.work / "content")]), ("show", SHOW, [])):
            records.append(str(cls.work / f"{name}.record"))
            subprocess.run([writer, "record", "--out", records[-1], "--target", DOCUMENT, "--flags", hex(flags),
                            *extra], check=True)
        program = cls.work / PATCH_PROGRAM
        subprocess.run([writer, "assemble", "--image", str(winetest.program("patch_program/" + PATCH_PROGRAM)),
                        "--out", str(program), *records], check=True)
        return program

    def setUp(self):
        self.fresh_folders()

    def fresh_folders(self):
        super().setUp()
        self.wine.fresh_folder(FRONT_END)
        self.wine.copy_in(winetest.program("front_end/Update.exe"), FRONT_END + "\\")

    def tearDown(self):
        # Other tests run programs of the same names in this session.
        for program in PROGRAMS:
            self.wine.reg_delete(overrides_key(program))

    def programs_processes(self, log: str) -> dict[int, list]:
        """What each process of Update.exe and of the patch program loaded,
        from a log that holds the lines of every process the run started."""
        modules = [module for line in log.splitlines() if (module := loaded(line))]
        pids = {m.pid for m in modules if is_program(m.path)}
        self.assertTrue(pids, "the trace names the programs' processes")
        return {pid: [m for m in modules if m.pid == pid] for pid in pids}

    def loaded_by_the_programs(self, log: str) -> set[str]:
        """The libraries that the programs' own calls of LoadLibraryExA
        brought in, each with what it needs in turn: the loads whose search
        the programs decide."""
        images = {PureWindowsPath(m.path).name.lower(): m for ms in self.programs_processes(log).values()
                  for m in ms if is_program(m.path)}
        ends = {name: image.base + self.image_sizes[name] for name, image in images.items()}
        own = {(image.pid, image.base, ends[name]) for name, image in images.items()}
        names, open_calls = set(), {}
        for line in log.splitlines():
            if match := RELAY_LINE.match(line):
                pid, tid, kind, ret = int(match[1], 16), int(match[2], 16), match[3], int(match[4], 16)
                if any(pid == p and base <= ret < end for p, base, end in own):
                    open_calls[tid] = kind == "Call"
            elif (module := loaded(line)) and open_calls.get(module.tid):
                names.add(PureWindowsPath(module.path).name.lower())
        return names

    def plant(self, names: set[str], found_first: set[str]) -> None:
        """Copies under `names` in both folders; for `found_first`, Wine takes
        a file it finds before its own library, as Windows does."""
        self.fresh_folders()  # the second run starts where the first did
        for folder in (FRONT_END, INSTALL):
            for name in names:
                shutil.copy(self.planted, self.wine.host_path(folder) / name)
        for program in PROGRAMS:
            for name in found_first:
                self.wine.reg_add(overrides_key(program), name.removesuffix(".dll"), "native,builtin")

    def check_run_with_planted_libraries(self, run, reaching: str, exit_code: int) -> None:
        """run(env) makes one run with that environment and gives its exit
        code and log; `reaching` names a library the programs load at run
        time, and both runs end with `exit_code`."""
        with self.wine.relay_traced(LOAD) as env:
            plain_code, plain_log = run(env)
            names = {PureWindowsPath(m.path).name.lower() for ms in self.programs_processes(plain_log).values()
                     for m in ms if not is_program(m.path)}
            loaded_by_the_programs = self.loaded_by_the_programs(plain_log)

            self.plant(names, found_first=loaded_by_the_programs)
            code, log = run(env)
        modules = [m for ms in self.programs_processes(log).values() for m in ms if not is_program(m.path)]
        self.assertEqual([m.path for m in modules if m.kind != "builtin"], [], "libraries not the system's")
        for folder in (FRONT_END, INSTALL):
            self.assertFalse(self.wine.exists(folder + "\\" + LOADED_MARK), f"a library planted in {folder} was loaded")
        self.assertEqual([m.path for m in modules if PureWindowsPath(m.path).name.lower() in loaded_by_the_programs
                          and PureWindowsPath(m.path).parent != SYSTEM_FOLDER], [],
                         "libraries the programs loaded from outside the system folder")
        self.assertEqual((plain_code, code), (exit_code, exit_code))
        self.assertIn(reaching, loaded_by_the_programs, "the run reached the load")

    def test_wizard_with_its_folder_browser(self):
        def run(env):
            program = self.wine.start(self.wine.host_path(FRONT_END + r"\Update.exe"),
                                      cwd=self.wine.host_path(FRONT_END), env=env)
            window = self.ui.wait_window(cls="TForm1", pid=None)
            self.ui.click(window.control(cls="Button", text="変更(&C)"))
            browser = self.ui.wait_window(cls="#32770", pid=window.pid)
            self.ui.answer(browser, "cancel")
            self.ui.wait_gone(browser)
            self.ui.key(window, "Esc")
            return program.wait(timeout=30), program.output()

        self.check_run_with_planted_libraries(run, reaching="shell32.dll", exit_code=CANCELLED)

    def test_silent_update(self):
        def run(env):
            self.install("v1.0")
            program = self.wine.start(self.wine.host_path(FRONT_END + r"\Update.exe"), "/SILENT",
                                      cwd=self.wine.host_path(FRONT_END), env=env)
            code = program.wait(timeout=SLOW)
            self.assertEqual(self.wine.read_file(INSTALL + r"\Tega18.exe"), self.sample("v3.0A", "Tega18.exe"))
            return code, program.output()

        self.check_run_with_planted_libraries(run, reaching="comctl32.dll", exit_code=UPDATED)

    def test_patch_program_showing_a_document(self):
        def run(env):
            shutil.copy(self.document_program, self.wine.host_path(INSTALL) / PATCH_PROGRAM)
            program = self.wine.start(self.wine.host_path(INSTALL) / PATCH_PROGRAM,
                                      cwd=self.wine.host_path(INSTALL), env=env)
            code, boxes, _ = wine_patch.answer_boxes(self.wine, program)
            self.assertEqual([box.body for box in boxes], ["ドキュメントを表示します"])
            return code, program.output()

        self.check_run_with_planted_libraries(run, reaching="shell32.dll", exit_code=UPDATED)


if __name__ == "__main__":
    unittest.main()
