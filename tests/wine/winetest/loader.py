"""The Wine loader that starts every program of the tests.

Once the 32-bit runtime (wine32) is installed, plain `wine` starts the 32-bit
loader, which this machine runs only through qemu, even for 64-bit programs.
The 64-bit loader runs 64-bit programs natively and starts the 32-bit loader
by itself for a PE32 file, so the tests always go through it."""

import shutil
from pathlib import Path

_WINE64 = Path("/usr/lib/wine/wine64")


def wine_loader() -> str:
    if _WINE64.exists():
        return str(_WINE64)
    return shutil.which("wine") or "wine"
