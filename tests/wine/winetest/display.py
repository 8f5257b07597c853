"""A virtual X display (Xvfb) for the Windows programs' windows."""

import os
import select
import signal
import subprocess
import time
from pathlib import Path


class DisplayError(RuntimeError):
    pass


def start_display(log_path: Path, width: int = 1280, height: int = 1024) -> tuple[int, int]:
    """Starts Xvfb on the first free display number; returns (display, pid).

    Xvfb picks the number itself (-displayfd), so parallel runs never collide.
    It runs in its own session so that it outlives the test that started it
    and holds none of that test's pipes."""
    read_end, write_end = os.pipe()
    with open(log_path, "ab") as log:
        process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{width}x{height}x24",
             "-nolisten", "tcp", "-noreset"],
            stdin=subprocess.DEVNULL, stdout=log, stderr=log,
            pass_fds=(write_end,), start_new_session=True)
    os.close(write_end)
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
        process.kill()
        raise DisplayError(f"Xvfb did not start (see {log_path})")
    return int(number), process.pid


def stop_display(pid: int) -> None:
    if not process_alive(pid):
        return
    os.kill(pid, signal.SIGTERM)
    for _ in range(50):
        if not process_alive(pid):
            return
        time.sleep(0.1)
    os.kill(pid, signal.SIGKILL)


def process_alive(pid: int) -> bool:
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    except PermissionError:
        return True
    # A zombie of ours is gone for our purposes.
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().split(")")[-1].split()[0] != "Z"
    except OSError:
        return False
