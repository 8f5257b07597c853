"""Library for the Wine end-to-end tests: a private Wine prefix on an Xvfb
display, Windows programs of the build under test run under wine, and their
windows driven through the uidriver helper. See tests/wine/README.md."""

from winetest.builds import (build_dir, build_name, harness_program, missing_runtime, program, win32_build,
                             win64_build, win64_program)
from winetest.runner import main
from winetest.session import Session, SessionError, open_session
from winetest.ui import UiDriver, UiError, Window

__all__ = [
    "Session", "SessionError", "open_session", "UiDriver", "UiError", "Window", "main",
    "build_dir", "build_name", "program", "missing_runtime",
    "win32_build", "win64_build", "win64_program", "harness_program",
]
