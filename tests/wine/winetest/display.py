"""A virtual X display (Xvfb) for the Windows programs' windows."""

import os
import select
import signal
import time
from pathlib import Path


class DisplayError(RuntimeError):
    pass


def start_display(log_path: Path, width: int = 1280, height: int = 1024) -> tuple[int, int]:
    """Starts Xvfb on the first free display number; returns (display, pid).

    Xvfb picks the number itself (-displayfd), so parallel runs never collide.
    It runs in its own session so that it outlives the test that started it,
    and holds none of that test's pipes."""
    read_end, write_end = os.pipe()
    os.set_inheritable(write_end, True)
    log = os.open(log_path, os.O_WRONLY | os.O_CREAT | os.O_APPEND, 0o644)
    try:
        pid = os.posix_spawnp(
            "Xvfb",
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{width}x{height}x24",
             "-nolisten", "tcp", "-noreset"],
            os.environ,
            file_actions=[(os.POSIX_SPAWN_OPEN, 0, "/dev/null", os.O_RDONLY, 0),
                          (os.POSIX_SPAWN_DUP2, log, 1), (os.POSIX_SPAWN_DUP2, log, 2)],
            setsid=True)
    finally:
        os.close(write_end)
        os.close(log)
    # Xvfb writes the number and a newline, maybe in two writes; closing our
    # end before the newline arrives would make it stop with an error.
    text = b""
    deadline = time.monotonic() + 20
    try:
        while not text.endswith(b"\n"):
            ready, _, _ = select.select([read_end], [], [], max(deadline - time.monotonic(), 0))
            chunk = os.read(read_end, 64) if ready else b""
            if not chunk:
                break
            text += chunk
    finally:
        os.close(read_end)
    number = text.decode().strip()
    if not number.isdigit():
        stop_display(pid)
        raise DisplayError(f"Xvfb did not start (see {log_path})")
    return int(number), pid


def stop_display(pid: int) -> None:
    if process_alive(pid):
        os.kill(pid, signal.SIGTERM)
        deadline = time.monotonic() + 5
        while process_alive(pid) and time.monotonic() < deadline:
            time.sleep(0.1)
        if process_alive(pid):
            os.kill(pid, signal.SIGKILL)
    # Reap it when it is our own child, so that no zombie stays behind.
    try:
        os.waitpid(pid, os.WNOHANG)
    except ChildProcessError:
        pass


def process_alive(pid: int) -> bool:
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    except PermissionError:
        return True
    # A zombie is gone for our purposes.
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().split(")")[-1].split()[0] != "Z"
    except OSError:
        return False
