"""Client of the uidriver helper: one `wine uidriver.exe serve` process that
answers commands with JSON lines, and the windows it reports."""

import json
import os
import select
import subprocess
import time
from dataclasses import dataclass, field
from pathlib import Path
from typing import Callable

DEFAULT_TIMEOUT = 30.0
POLL_INTERVAL = 0.1

# Win32 style bits that tests often look at.
WS_DISABLED = 0x08000000
WS_VISIBLE = 0x10000000
ES_PASSWORD = 0x0020


class UiError(RuntimeError):
    pass


@dataclass
class Rect:
    x: int
    y: int
    width: int
    height: int


@dataclass
class Window:
    """A window as the driver saw it when it was listed. Positions are in
    screen coordinates (rect, client) and in the parent's client area
    (in_parent); pid is the Windows process id."""
    hwnd: int
    parent: int
    owner: int
    cls: str
    id: int
    text: str
    rect: Rect
    client: Rect
    in_parent: Rect
    style: int
    exstyle: int
    enabled: bool
    visible: bool
    focused: bool
    active: bool
    pid: int
    children: list["Window"] = field(default_factory=list)

    @staticmethod
    def from_json(data: dict) -> "Window":
        return Window(
            hwnd=data["hwnd"], parent=data["parent"], owner=data["owner"], cls=data["class"],
            id=data["id"], text=data["text"], rect=Rect(**data["rect"]),
            client=Rect(**data["client"]), in_parent=Rect(**data["in_parent"]),
            style=data["style"], exstyle=data["exstyle"], enabled=data["enabled"],
            visible=data["visible"], focused=data["focused"], active=data["active"],
            pid=data["pid"],
            children=[Window.from_json(child) for child in data.get("children", [])])

    def controls(self, cls: str | None = None, text: str | None = None, id: int | None = None,
                 visible: bool | None = None) -> list["Window"]:
        """The child controls that match every criterion given (class names
        compare without regard to case, texts exactly)."""
        return [c for c in self.children
                if (cls is None or c.cls.lower() == cls.lower())
                and (text is None or c.text == text)
                and (id is None or c.id == id)
                and (visible is None or c.visible == visible)]

    def control(self, cls: str | None = None, text: str | None = None, id: int | None = None,
                visible: bool | None = None) -> "Window":
        """The one child control that matches; UiError if none or several do."""
        found = self.controls(cls, text, id, visible)
        if len(found) != 1:
            raise UiError(f"{len(found)} controls match class={cls!r} text={text!r} id={id!r} "
                          f"in window {self.text!r}; it has: {self.describe_children()}")
        return found[0]

    def texts(self, cls: str | None = None) -> list[str]:
        """The texts of the visible child controls, in z-order."""
        return [c.text for c in self.controls(cls=cls) if c.visible]

    def message_text(self) -> str:
        """A message box's body: its static text that is not the icon."""
        statics = [c for c in self.controls(cls="Static") if c.visible and c.text]
        if not statics:
            raise UiError(f"window {self.text!r} shows no text")
        return statics[-1].text if len(statics) > 1 else statics[0].text

    def describe_children(self) -> str:
        return ", ".join(f"{c.cls}#{c.id} {c.text!r}" for c in self.children) or "no controls"


class UiDriver:
    """Talks to one uidriver process that runs inside the session's prefix.
    Clicks and closes are posted and return at once (use the wait_* methods
    to see their effect); keys and typed text return once the program has
    taken them off its queue."""

    def __init__(self, command: list[str], env: dict[str, str], log_path: Path):
        self._log = open(log_path, "ab")
        self._process = subprocess.Popen(command, env=env, stdin=subprocess.PIPE,
                                         stdout=subprocess.PIPE, stderr=self._log)
        self._buffer = b""

    def close(self) -> None:
        """Ends the driver process."""
        if self._process.poll() is None:
            try:
                self._process.stdin.write(b"quit\n")
                self._process.stdin.close()
                self._process.wait(timeout=10)
            except (OSError, subprocess.TimeoutExpired):
                self._process.kill()
                self._process.wait()
        self._process.stdout.close()
        self._log.close()

    # ---- the protocol ----

    def call(self, *words: str | int, timeout: float = 30) -> dict:
        """Runs one driver command; returns its JSON answer or raises UiError."""
        line = "\t".join(_escape(str(w)) for w in words) + "\n"
        try:
            self._process.stdin.write(line.encode("utf-8"))
            self._process.stdin.flush()
        except OSError as error:
            raise UiError(f"uidriver is gone (exit code {self._process.poll()})") from error
        answer = json.loads(self._read_line(timeout))
        if not answer.get("ok"):
            raise UiError(f"uidriver {words[0]}: {answer.get('error')}")
        return answer

    def _read_line(self, timeout: float) -> str:
        deadline = time.monotonic() + timeout
        stdout = self._process.stdout
        while b"\n" not in self._buffer:
            remaining = deadline - time.monotonic()
            ready, _, _ = select.select([stdout], [], [], max(remaining, 0))
            if not ready:
                raise UiError(f"uidriver did not answer within {timeout} s")
            chunk = os.read(stdout.fileno(), 65536)
            if not chunk:
                raise UiError(f"uidriver ended (exit code {self._process.poll()})")
            self._buffer += chunk
        line, self._buffer = self._buffer.split(b"\n", 1)
        return line.decode("utf-8")

    # ---- looking ----

    def windows(self, include_hidden: bool = False) -> list[Window]:
        """The top-level windows (visible ones unless asked), with their controls."""
        answer = self.call("list", "all") if include_hidden else self.call("list")
        return [Window.from_json(w) for w in answer["windows"]]

    def refresh(self, window: Window) -> Window:
        """The window as it is now; UiError if it no longer exists."""
        return Window.from_json(self.call("show", window.hwnd)["window"])

    def exists(self, window: Window) -> bool:
        try:
            self.refresh(window)
            return True
        except UiError:
            return False

    def find_windows(self, caption: str | None = None, cls: str | None = None,
                     pid: int | None = None, contains_text: str | None = None,
                     include_hidden: bool = False) -> list[Window]:
        """Top-level windows matching every criterion given; contains_text
        matches a window that has a control showing exactly that text."""
        return [w for w in self.windows(include_hidden)
                if (caption is None or w.text == caption)
                and (cls is None or w.cls.lower() == cls.lower())
                and (pid is None or w.pid == pid)
                and (contains_text is None or any(c.text == contains_text for c in w.children))]

    def wait_for(self, condition: Callable[[], object], what: str,
                 timeout: float = DEFAULT_TIMEOUT):
        """Polls condition until it returns something true and returns that."""
        deadline = time.monotonic() + timeout
        while True:
            result = condition()
            if result:
                return result
            if time.monotonic() >= deadline:
                raise UiError(f"timed out after {timeout} s waiting for {what}; "
                              f"visible windows: {self.describe()}")
            time.sleep(POLL_INTERVAL)

    def wait_window(self, caption: str | None = None, cls: str | None = None,
                    pid: int | None = None, contains_text: str | None = None,
                    include_hidden: bool = False, timeout: float = DEFAULT_TIMEOUT) -> Window:
        """Waits until exactly one top-level window matches and returns it."""
        def one():
            found = self.find_windows(caption, cls, pid, contains_text, include_hidden)
            if len(found) > 1:
                raise UiError(f"{len(found)} windows match caption={caption!r}: {self.describe()}")
            return found[0] if found else None
        return self.wait_for(one, f"a window caption={caption!r} class={cls!r} "
                                  f"text={contains_text!r}", timeout)

    def wait_message_box(self, caption: str | None = None, pid: int | None = None,
                         timeout: float = DEFAULT_TIMEOUT) -> Window:
        """Waits for a message box (dialog class #32770)."""
        return self.wait_window(caption=caption, cls="#32770", pid=pid, timeout=timeout)

    def wait_gone(self, window: Window, timeout: float = DEFAULT_TIMEOUT) -> None:
        """Waits until the window is destroyed or hidden."""
        def gone():
            try:
                return not self.refresh(window).visible
            except UiError:
                return True
        self.wait_for(gone, f"window {window.text!r} to close", timeout)

    def wait_no_window(self, caption: str, timeout: float = DEFAULT_TIMEOUT) -> None:
        self.wait_for(lambda: not self.find_windows(caption=caption),
                      f"no window captioned {caption!r}", timeout)

    def describe(self) -> str:
        return "; ".join(f"{w.cls} {w.text!r} [{w.describe_children()}]" for w in self.windows()) \
            or "none"

    # ---- acting ----

    def click(self, control: Window) -> None:
        """Presses a button as a user would; UiError if it is disabled."""
        self.call("click", control.hwnd)

    def click_id(self, window: Window, control_id: int) -> None:
        self.call("click-id", window.hwnd, control_id)

    def answer(self, box: Window, button: str) -> None:
        """Presses a message box's button: ok, cancel, yes, no, retry, abort, ignore."""
        self.call("answer", box.hwnd, button)

    def command(self, window: Window, command_id: int) -> None:
        """Posts WM_COMMAND for a control id to the window."""
        self.call("command", window.hwnd, command_id)

    def set_text(self, control: Window, text: str) -> None:
        self.call("settext", control.hwnd, text)

    def bar_position(self, bar: Window) -> int:
        """A progress bar's position (PBM_GETPOS, answered by the bar's
        thread when it takes its messages)."""
        return int(self.call("bar-position", bar.hwnd)["position"])

    def type_text(self, window: Window, text: str) -> None:
        """Types the characters into the window's focused control: sent to an
        edit box, so that they are in it on return; posted to anything else."""
        self.call("type", window.hwnd, text)

    def key(self, window: Window, combo: str) -> None:
        """Posts a key to the window's focused control: Enter, Esc, Alt+F4, Alt+S..."""
        self.call("key", window.hwnd, combo)

    def close_window(self, window: Window) -> None:
        """Posts WM_CLOSE to the window."""
        self.call("close", window.hwnd)

    def sys_close(self, window: Window) -> None:
        """Closes as the title bar's close box does (SC_CLOSE)."""
        self.call("sysclose", window.hwnd)

    def mutex_exists(self, name: str) -> bool:
        return self.call("mutex-exists", name)["exists"]


def _escape(word: str) -> str:
    return word.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n")
