"""Library for the Wine end-to-end tests: a private Wine prefix on an Xvfb
display, Windows programs run under wine, and their windows driven through
the uidriver helper. See tests/wine/README.md."""

from winetest.builds import win32_build, win64_build, win64_program, harness_program
from winetest.session import Session, SessionError, open_session
from winetest.ui import UiDriver, UiError, Window

__all__ = [
    "Session", "SessionError", "open_session", "UiDriver", "UiError", "Window",
    "win32_build", "win64_build", "win64_program", "harness_program",
]
