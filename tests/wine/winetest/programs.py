"""Windows programs running under wine in the background."""

import subprocess
from pathlib import Path
from winetest.loader import wine_loader


class WineProcess:
    """One Windows program started with `wine`. Its output goes to a log
    file; its exit code is the program's own."""

    def __init__(self, command: list[str], env: dict[str, str], log_path: Path, cwd: Path | None):
        self.command = command
        self.log_path = log_path
        self._log = open(log_path, "ab")
        self._process = subprocess.Popen([wine_loader(), *command], env=env, cwd=cwd,
                                         stdin=subprocess.DEVNULL, stdout=self._log,
                                         stderr=subprocess.STDOUT)

    @property
    def pid(self) -> int:
        """The Linux process id (not the Windows one that windows report)."""
        return self._process.pid

    def running(self) -> bool:
        return self._process.poll() is None

    def wait(self, timeout: float = 30) -> int:
        """Waits for the program to end and returns its exit code; raises
        subprocess.TimeoutExpired if it is still running after timeout s."""
        code = self._process.wait(timeout=timeout)
        self._log.close()
        return code

    @property
    def exit_code(self) -> int | None:
        return self._process.poll()

    def kill(self) -> None:
        if self.running():
            self._process.kill()
            self._process.wait(timeout=10)
        self._log.close()

    def output(self) -> str:
        return self.log_path.read_text(errors="replace")
