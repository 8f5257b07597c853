"""Where the Windows builds are: the CTest hook passes them in the
environment; run by hand, the default build folders are used."""

import os
from pathlib import Path

SOURCE_DIR = Path(__file__).resolve().parents[3]


def win64_build() -> Path:
    return Path(os.environ.get("WINE_TEST_WIN64_DIR", SOURCE_DIR / "build" / "win64"))


def win32_build() -> Path:
    return Path(os.environ.get("WINE_TEST_WIN32_DIR", SOURCE_DIR / "build" / "win32"))


def win64_program(relative: str) -> Path:
    """A program of the win64 build, e.g. "front_end/Update.exe"; it must exist."""
    path = win64_build() / relative
    if not path.is_file():
        raise FileNotFoundError(f"{path} is missing: build the win64 preset first")
    return path


def harness_program(name: str) -> Path:
    """One of the harness's own Windows helpers: uidriver, mutex_holder, smoke_box."""
    return win64_program(f"tests/wine/{name}.exe")
