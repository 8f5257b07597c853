"""What the shipped payload's shape does, by the main executable installed
before the run: the table both the Linux and the Wine tests check, and the
fixtures they run on (made by patch_fixtures)."""

import datetime
import os
import subprocess
from dataclasses import dataclass
from pathlib import Path

PROGRAM_NAME = "TEGA1830Patch.EXE"
WINDOW_CAPTION = "File Reziva vez Avudaze95 Ver.1.05"
DESCRIPTION = "アップデート Ver1.0 → Ver3.0A"

# The last-write times the records give (local times in JST, as UTC).
JST = datetime.timezone(datetime.timedelta(hours=9))
MAIN_STAMP = datetime.datetime(2007, 10, 24, 14, 48, 26, tzinfo=JST)
LIBRARY_STAMP = datetime.datetime(2007, 5, 30, 14, 59, 14, tzinfo=JST)


@dataclass(frozen=True)
class Box:
    caption: str
    body: str
    owned: bool  # owned by the progress window
    warning: bool  # the warning icon (type 0x30), or no icon (type 0)


@dataclass(frozen=True)
class Case:
    name: str
    installed: str  # the product file that is Tega18.exe before the run
    updated: bool  # the run gets past the last Tega18.exe record

    def files_after(self) -> dict[str, str]:
        """The install folder's files after the run (besides the program),
        each with the product file it must equal."""
        if self.updated:
            return {"Tega18.exe": "Tega18-3.0A.exe", "Tega18.OLD": "Tega18-3.0.exe",
                    "TEGAPR18.dll": "TEGAPR18-new.dll", "TEGAPR18.OLD": "TEGAPR18-old.dll"}
        return {"Tega18.exe": self.installed, "TEGAPR18.dll": "TEGAPR18-old.dll"}

    def boxes(self, main_target: str) -> list[Box]:
        if self.updated:
            return [Box("ファイルアップデート", "正常終了", owned=True, warning=False)]
        return [Box("CRCが一致しません", main_target, owned=False, warning=True)]


CASES = [
    Case("installed Ver1.0: all three records apply", "Tega18-1.0.exe", updated=True),
    Case("installed Ver2.0: the first record passes", "Tega18-2.0.exe", updated=True),
    Case("installed Ver3.0: the first two pass", "Tega18-3.0.exe", updated=True),
    Case("already updated: the third record stops", "Tega18-3.0A.exe", updated=False),
    Case("unknown content: the third record stops", "Tega18-other.exe", updated=False),
]


def missing_target_box(main_target: str) -> Box:
    """A first record whose target is missing: before any window opens."""
    return Box("ファイルがオープンできません", main_target, owned=False, warning=True)


def make_fixtures(image: Path, directory: Path) -> tuple[Path, Path]:
    """The product files and the patch program files built on image; returns
    (product folder, programs folder)."""
    fixtures = os.environ.get("PATCH_FIXTURES")
    if not fixtures:
        raise RuntimeError("PATCH_FIXTURES names no fixture generator (run through ctest)")
    product = directory / "product"
    programs = directory / "programs"
    product.mkdir(parents=True, exist_ok=True)
    programs.mkdir(parents=True, exist_ok=True)
    subprocess.run([fixtures, "product", str(product)], check=True)
    subprocess.run([fixtures, "programs", str(image), str(programs)], check=True)
    return product, programs


def install(folder: Path, product: Path, case: Case | None) -> None:
    """The install folder before a run: the case's main executable and the
    library as the payload expects it (nothing for case None)."""
    if case is None:
        return
    (folder / "Tega18.exe").write_bytes((product / case.installed).read_bytes())
    (folder / "TEGAPR18.dll").write_bytes((product / "TEGAPR18-old.dll").read_bytes())


def check_install_folder(test, folder: Path, product: Path, case: Case) -> None:
    """The files after the run: each holds the version the table names, the
    new ones carry their record's time stamp, and nothing else is left."""
    expected = case.files_after()
    present = sorted(p.name for p in folder.iterdir() if p.name != PROGRAM_NAME)
    test.assertEqual(present, sorted(expected), "files in the install folder")
    for name, source in expected.items():
        test.assertTrue((folder / name).read_bytes() == (product / source).read_bytes(),
                        f"{name} should hold {source}")
    if case.updated:
        for name, stamp in (("Tega18.exe", MAIN_STAMP), ("TEGAPR18.dll", LIBRARY_STAMP)):
            written = datetime.datetime.fromtimestamp((folder / name).stat().st_mtime, datetime.timezone.utc)
            test.assertEqual(written, stamp.astimezone(datetime.timezone.utc), f"last-write time of {name}")
