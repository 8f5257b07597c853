"""Running the Windows patch program under Wine and seeing what it shows."""

import time
from pathlib import Path

import winetest

from patch_cases import WINDOW_CAPTION, Box

SS_ICON = 0x0003
POLL_INTERVAL = 0.1


def fixtures(directory: Path) -> tuple[Path, Path]:
    """The product files and the patch program files, built on the patch
    program of the build under test."""
    import patch_cases
    return patch_cases.make_fixtures(winetest.program("patch_program/TEGA1830Patch.exe"), directory)


def is_box(window: winetest.Window) -> bool:
    return window.cls == "#32770" and window.text != WINDOW_CAPTION


def is_complete(box: winetest.Window) -> bool:
    """Every box of the program has a caption, a text and its OK button."""
    return bool(box.text) and bool(box.controls(cls="Button", text="OK")) and \
        any(c.cls.lower() == "static" and c.text for c in box.children)


def has_icon(box: winetest.Window) -> bool:
    """Whether the box shows an icon. The box keeps its icon control either
    way; without an icon its text is laid out over the icon's place."""
    statics = [c for c in box.children if c.cls.lower() == "static" and c.visible]
    icons = [c for c in statics if (c.style & 0x1F) == SS_ICON]
    texts = [c for c in statics if (c.style & 0x1F) != SS_ICON and c.text]
    if not icons or not texts:
        return False
    icon, text = icons[0].in_parent, texts[-1].in_parent
    return text.x >= icon.x + icon.width


def is_progress_window(window: winetest.Window) -> bool:
    return window.text == WINDOW_CAPTION and window.cls == "#32770"


def answer_boxes(wine, process, timeout: float = 120) -> tuple[int, list[Box], bool]:
    """Presses OK on every message box the program shows, in order, until it
    ends. Returns its exit code, the boxes and whether its progress window
    was ever seen."""
    ui = wine.ui
    boxes: list[Box] = []
    answered: set[int] = set()
    window_seen = False
    progress_hwnd = None
    deadline = time.monotonic() + timeout
    while process.running():
        if time.monotonic() > deadline:
            raise winetest.UiError(f"the patch program is still running after {timeout} s: {ui.describe()}")
        # The progress window first: a box it owns lies above it in the
        # listing, and a quick run may show both in the first listing.
        windows = ui.windows()
        for window in windows:
            if is_progress_window(window):
                window_seen = True
                progress_hwnd = window.hwnd
        for window in windows:
            if is_box(window) and window.hwnd not in answered:
                if not is_complete(window):
                    continue  # listed while it is still being made: look again
                owned = progress_hwnd is not None and window.owner == progress_hwnd
                boxes.append(Box(window.text, window.message_text(), owned, has_icon(window)))
                answered.add(window.hwnd)
                ui.answer(window, "ok")
        time.sleep(POLL_INTERVAL)
    return process.wait(timeout=10), boxes, window_seen
