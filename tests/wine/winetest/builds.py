"""Where the Windows builds are, and which of them a test runs.

The CTest hook passes the build folders in the environment (run by hand, the
default build folders are used) and names the build under test in
WINE_TEST_BUILD: win64, or win32 for the shipped 32-bit programs. The
harness's own helpers (uidriver, mutex_holder, smoke_box) always come from
the win64 build."""

import os
import subprocess
from pathlib import Path

SOURCE_DIR = Path(__file__).resolve().parents[3]
BUILDS = ("win64", "win32")
# The 32-bit loader of wine32. The tests start every program through the
# 64-bit loader, which hands a PE32 file to this one.
WINE32_LOADER = Path("/usr/lib/wine/wine")


def win64_build() -> Path:
    return Path(os.environ.get("WINE_TEST_WIN64_DIR", SOURCE_DIR / "build" / "win64"))


def win32_build() -> Path:
    return Path(os.environ.get("WINE_TEST_WIN32_DIR", SOURCE_DIR / "build" / "win32"))


def build_name() -> str:
    """The build under test: win64 unless WINE_TEST_BUILD says win32."""
    name = os.environ.get("WINE_TEST_BUILD", "win64")
    if name not in BUILDS:
        raise ValueError(f"WINE_TEST_BUILD={name!r}: expected one of {', '.join(BUILDS)}")
    return name


def build_dir() -> Path:
    return win32_build() if build_name() == "win32" else win64_build()


def _existing(path: Path, preset: str) -> Path:
    if not path.is_file():
        raise FileNotFoundError(f"{path} is missing: build the {preset} preset first")
    return path


def program(relative: str) -> Path:
    """A program of the build under test, e.g. "front_end/Update.exe"; it must exist."""
    return _existing(build_dir() / relative, build_name())


def win64_program(relative: str) -> Path:
    """A program of the win64 build; it must exist."""
    return _existing(win64_build() / relative, "win64")


def harness_program(name: str) -> Path:
    """One of the harness's own Windows helpers: uidriver, mutex_holder, smoke_box."""
    return win64_program(f"tests/wine/{name}.exe")


def missing_runtime(build: str | None = None) -> str | None:
    """Why the programs of a build cannot run on this machine, or None when
    they can. 32-bit programs need wine32, whose loader this kernel runs
    only through qemu registered with binfmt_misc (scripts/setup.sh)."""
    if (build or build_name()) != "win32":
        return None
    if not WINE32_LOADER.exists():
        return f"{WINE32_LOADER} is missing: wine32 is not installed (scripts/setup.sh installs it)"
    try:
        result = subprocess.run([str(WINE32_LOADER), "--version"], stdin=subprocess.DEVNULL,
                                capture_output=True, timeout=60)
    except (OSError, subprocess.TimeoutExpired) as error:
        return f"{WINE32_LOADER} does not start ({error}): is its binfmt_misc entry registered? (scripts/setup.sh)"
    if result.returncode != 0:
        return (f"{WINE32_LOADER} --version failed with {result.returncode}: "
                f"is its binfmt_misc entry registered? (scripts/setup.sh)")
    return None
