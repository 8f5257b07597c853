"""A Wine session: one private prefix on one Xvfb display, shared by the Wine
tests of a ctest run (started by session_fixture.py) or private to one test
run by hand."""

import atexit
import json
import os
import shutil
import subprocess
import tempfile
import time
from contextlib import contextmanager
from pathlib import Path, PureWindowsPath

from winetest.builds import harness_program
from winetest.display import process_alive, start_display, stop_display
from winetest.prefix import create_prefix, end_prefix, wine_environment
from winetest.programs import WineProcess
from winetest.trace import RELAY_CHANNELS
from winetest.ui import UiDriver
from winetest.loader import wine_loader

STATE_FILE = "session.json"


class SessionError(RuntimeError):
    pass


def start_session(directory: Path) -> dict:
    """Starts Xvfb and creates the prefix under directory; returns the state
    that Session.attach reads back. Ends any session left there before."""
    missing = [tool for tool in ("Xvfb", "wine", "wineserver") if shutil.which(tool) is None]
    if missing:
        raise SessionError(f"{', '.join(missing)} not found: run scripts/setup.sh")
    stop_session(directory)
    directory.mkdir(parents=True, exist_ok=True)
    started = time.monotonic()
    display, xvfb_pid = start_display(directory / "xvfb.log")
    state = {"directory": str(directory), "prefix": str(directory / "prefix"),
             "display": display, "xvfb_pid": xvfb_pid}
    (directory / STATE_FILE).write_text(json.dumps(state))
    try:
        create_prefix(Path(state["prefix"]), wine_environment(Path(state["prefix"]), display),
                      directory / "wine.log")
    except Exception:
        stop_session(directory)
        raise
    state["drive_c_baseline"] = sorted(entry.name for entry in (directory / "prefix" / "drive_c").iterdir())
    state["startup_seconds"] = round(time.monotonic() - started, 1)
    (directory / STATE_FILE).write_text(json.dumps(state))
    return state


def stop_session(directory: Path) -> None:
    """Ends the wineserver (and with it every Windows program), Xvfb and the
    prefix of the session under directory, if there is one."""
    state_path = directory / STATE_FILE
    if not state_path.is_file():
        return
    state = json.loads(state_path.read_text())
    prefix = Path(state["prefix"])
    end_prefix(prefix, wine_environment(prefix, state["display"]))
    stop_display(state["xvfb_pid"])
    state_path.unlink()


def run_directory(base: Path, ctest_pid: int) -> Path:
    """Where the session of one ctest run lives: runs that share a build
    folder at the same time keep apart by the pid of their ctest."""
    return base / f"run-{ctest_pid}"


def end_finished_runs(base: Path) -> None:
    """Ends the sessions of ctest runs that are gone without their cleanup."""
    for directory in base.glob("run-*"):
        pid = directory.name.removeprefix("run-")
        if pid.isdigit() and not process_alive(int(pid)):
            stop_session(directory)
            shutil.rmtree(directory, ignore_errors=True)


def find_run_session(base: Path) -> Path:
    """The session of the ctest run this process belongs to: the one named
    after the nearest ancestor process that has one (ctest itself)."""
    pid = os.getppid()
    while pid > 1:
        directory = run_directory(base, pid)
        if (directory / STATE_FILE).is_file():
            return directory
        pid = _parent_pid(pid)
    raise SessionError(f"no Wine session of this ctest run under {base}: its start failed or never ran")


def open_session() -> "Session":
    """The session a test runs in: the ctest run's shared one when the CTest
    hook says so (WINE_TEST_SESSION: the sessions' folder, or one session's
    own folder), a private one otherwise."""
    shared = os.environ.get("WINE_TEST_SESSION")
    if shared:
        base = Path(shared)
        return Session.attach(base if (base / STATE_FILE).is_file() else find_run_session(base))
    return Session.private()


class Session:
    def __init__(self, state: dict, owned: bool):
        self.directory = Path(state["directory"])
        self.prefix = Path(state["prefix"])
        self.display = int(state["display"])
        self._xvfb_pid = int(state["xvfb_pid"])
        self._owned = owned
        self.env = wine_environment(self.prefix, self.display)
        self._processes: list[WineProcess] = []
        self._ui: UiDriver | None = None
        self._log_dir = self.directory / "logs"
        self._log_dir.mkdir(parents=True, exist_ok=True)

    @staticmethod
    def attach(directory: Path) -> "Session":
        state_path = directory / STATE_FILE
        if not state_path.is_file():
            raise SessionError(f"no Wine session in {directory}: its start failed or never ran")
        state = json.loads(state_path.read_text())
        if not process_alive(int(state["xvfb_pid"])):
            raise SessionError(f"the Xvfb of the Wine session in {directory} is not running")
        drive_c = Path(state["prefix"]) / "drive_c"
        if not (drive_c / "windows").is_dir():
            raise SessionError(f"the Wine prefix {state['prefix']} is missing")
        # Each test starts from the C: drive of the fresh prefix: whatever
        # earlier tests left at its top goes.
        baseline = set(state.get("drive_c_baseline", []))
        for entry in drive_c.iterdir():
            if not baseline or entry.name in baseline:
                continue
            if entry.is_dir() and not entry.is_symlink():
                shutil.rmtree(entry)
            else:
                entry.unlink()
        return Session(state, owned=False)

    @staticmethod
    def private() -> "Session":
        directory = Path(tempfile.mkdtemp(prefix="wine-session-"))
        session = Session(start_session(directory), owned=True)
        # Ended even when the test script stops without closing it.
        atexit.register(session.close)
        return session

    def close(self) -> None:
        """Ends the driver and every program this session object started; a
        private session also ends Wine and Xvfb and removes its folder."""
        if self._ui is not None:
            self._ui.close()
            self._ui = None
        for process in self._processes:
            process.kill()
        self._processes.clear()
        if self._owned:
            stop_session(self.directory)
            shutil.rmtree(self.directory, ignore_errors=True)

    def __enter__(self) -> "Session":
        return self

    def __exit__(self, *exc) -> None:
        self.close()

    # ---- programs ----

    def start(self, program: Path | str, *args: str, cwd: Path | None = None,
              env: dict[str, str] | None = None) -> WineProcess:
        """Starts a Windows program in the background. program is a Linux
        path or a Windows path inside the prefix (C:\\...); env adds to or
        overrides the session's environment (e.g. WINEDEBUG)."""
        name = PureWindowsPath(str(program)).name if _is_windows_path(program) else Path(program).name
        log = self._log_dir / f"{time.strftime('%H%M%S')}-{os.getpid()}-{len(self._processes)}-{name}.log"
        process = WineProcess([str(program), *args], {**self.env, **(env or {})}, log, cwd)
        self._processes.append(process)
        return process

    def run(self, program: Path | str, *args: str, timeout: float = 60) -> int:
        """Runs a Windows program to its end and returns its exit code."""
        process = self.start(program, *args)
        try:
            return process.wait(timeout)
        finally:
            process.kill()

    def wine_command(self, *args: str, timeout: float = 60) -> subprocess.CompletedProcess:
        """Runs `wine ARGS...` (cmd, reg, ...) and returns its result with
        text output; raises if it fails."""
        result = subprocess.run([wine_loader(), *args], env=self.env, stdin=subprocess.DEVNULL,
                                capture_output=True, timeout=timeout)
        if result.returncode != 0:
            raise SessionError(f"wine {' '.join(args)} failed with {result.returncode}: "
                               f"{_decode(result.stdout)}{_decode(result.stderr)}")
        return subprocess.CompletedProcess(result.args, result.returncode,
                                           _decode(result.stdout), _decode(result.stderr))

    @contextmanager
    def mutex_held(self, name: str):
        """Holds a named mutex in a Windows process for the with-block, the
        way a running program holds its own."""
        holder = subprocess.Popen([wine_loader(), str(harness_program("mutex_holder")), name],
                                  env=self.env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL)
        try:
            line = holder.stdout.readline().strip()
            if line != b"ready":
                raise SessionError(f"mutex_holder could not take {name!r}")
            yield
        finally:
            holder.stdin.close()
            try:
                holder.wait(timeout=10)
            except subprocess.TimeoutExpired:
                holder.kill()
                holder.wait()
            holder.stdout.close()

    # ---- windows ----

    @property
    def ui(self) -> UiDriver:
        """The UI driver, started on first use and kept for the session object."""
        if self._ui is None:
            self._ui = UiDriver([wine_loader(), str(harness_program("uidriver")), "serve"], self.env,
                                self._log_dir / "uidriver.log")
        return self._ui

    def screenshot(self, path: Path, window=None) -> Path:
        """Saves the screen, or one window (a ui.Window) of it, as a PNG."""
        command = ["import", "-display", f":{self.display}", "-window", "root"]
        if window is not None:
            r = window.rect
            command += ["-crop", f"{r.width}x{r.height}+{r.x}+{r.y}", "+repage"]
        path.parent.mkdir(parents=True, exist_ok=True)
        subprocess.run([*command, str(path)], check=True, timeout=30, stdin=subprocess.DEVNULL,
                       capture_output=True)
        return path

    # ---- registry ----
    # view: None for the registry as a 64-bit program sees it, 32 for the
    # 32-bit view (reg /reg:32: HKLM\SOFTWARE\WOW6432Node on 64-bit Windows).

    def reg_add(self, key: str, name: str | None, value: str, kind: str = "REG_SZ", view: int | None = None) -> None:
        """Sets a value (name None: the key's default value)."""
        which = ["/ve"] if name is None else ["/v", name]
        self.wine_command("reg", "add", key, *which, "/t", kind, "/d", value, "/f", *_view(view))

    def reg_query(self, key: str, name: str | None, view: int | None = None) -> str | None:
        """A value's data as reg prints it, or None when the key or value is missing."""
        which = ["/ve"] if name is None else ["/v", name]
        result = subprocess.run([wine_loader(), "reg", "query", key, *which, *_view(view)], env=self.env,
                                stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        if result.returncode != 0:
            return None
        for line in _decode(result.stdout).splitlines():
            parts = line.strip().split(None, 2)
            if len(parts) >= 2 and parts[1].startswith("REG_"):
                shown = "(Default)" if name is None else name
                if name is None or parts[0].lower() == shown.lower():
                    return parts[2] if len(parts) == 3 else ""
        return None

    def reg_delete(self, key: str, name: str | None = None, view: int | None = None) -> None:
        """Deletes a value, or the whole key when name is None; missing is fine."""
        which = ["/f"] if name is None else ["/v", name, "/f"]
        subprocess.run([wine_loader(), "reg", "delete", key, *which, *_view(view)], env=self.env,
                       stdin=subprocess.DEVNULL, capture_output=True, timeout=60)

    @contextmanager
    def reported_windows_version(self, program_name: str, version: str):
        """For the with-block, Wine tells programs of that file name (e.g.
        "Update.exe") that they run on another Windows version, e.g. "win98"
        (HKCU\\Software\\Wine\\AppDefaults\\<name>, value Version)."""
        key = r"HKCU\Software\Wine\AppDefaults" + "\\" + program_name
        self.reg_add(key, "Version", version)
        try:
            yield
        finally:
            # Gone for sure: a later test of the same program must not run
            # on the other version because Wine, on a loaded machine, failed
            # to start the reg command that deletes it.
            for _ in range(5):
                self.reg_delete(key)
                if self.reg_query(key, "Version") is None:
                    break

    @contextmanager
    def relay_traced(self, *functions: str):
        """For the with-block, Wine's relay trace covers these functions
        alone ("name" in any DLL, or "dll.name"; HKCU\\Software\\Wine\\Debug,
        value RelayInclude); yields the environment that turns it on for a
        program started with it (`start(..., env=...)`), whose log then holds
        the lines that winetest.trace.read_trace reads. Programs started
        without that environment trace nothing, and the value goes at the
        block's end."""
        key = r"HKCU\Software\Wine\Debug"
        self.reg_add(key, "RelayInclude", ";".join(functions))
        try:
            yield {"WINEDEBUG": RELAY_CHANNELS}
        finally:
            self.reg_delete(key, "RelayInclude")

    # ---- files ----

    def host_path(self, windows_path: str) -> Path:
        """The Linux path of a C:\\ path in the prefix (C: is drive_c). Names
        match existing files and folders without regard to case, as they do
        for the Windows programs: C:\\X\\TEGA18.OLD finds x/Tega18.OLD."""
        path = PureWindowsPath(windows_path)
        if path.drive.upper() != "C:":
            raise ValueError(f"{windows_path!r} is not on drive C:")
        host = self.prefix / "drive_c"
        for name in path.parts[1:]:
            host = host / _existing_name(host, name)
        return host

    def write_file(self, windows_path: str, data: bytes) -> Path:
        target = self.host_path(windows_path)
        target.parent.mkdir(parents=True, exist_ok=True)
        target.write_bytes(data)
        return target

    def read_file(self, windows_path: str) -> bytes:
        return self.host_path(windows_path).read_bytes()

    def copy_in(self, source: Path, windows_path: str) -> Path:
        """Copies a Linux file into the prefix; windows_path ending in a
        backslash names the folder to copy into."""
        target = self.host_path(windows_path)
        if windows_path.endswith("\\"):
            target = target / source.name
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copy2(source, target)
        return target

    def exists(self, windows_path: str) -> bool:
        return self.host_path(windows_path).exists()

    def fresh_folder(self, windows_path: str) -> Path:
        """Empties (or creates) a folder of the prefix for one test."""
        folder = self.host_path(windows_path)
        shutil.rmtree(folder, ignore_errors=True)
        folder.mkdir(parents=True)
        return folder


def _view(view: int | None) -> list[str]:
    if view not in (None, 32, 64):
        raise ValueError(f"registry view {view!r}: expected None, 32 or 64")
    return [] if view is None else [f"/reg:{view}"]


def _existing_name(folder: Path, name: str) -> str:
    """name as it is spelled in folder, if the folder holds it in any case."""
    if not (folder / name).exists() and folder.is_dir():
        for entry in folder.iterdir():
            if entry.name.upper() == name.upper():
                return entry.name
    return name


def _parent_pid(pid: int) -> int:
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return int(stat.read().rsplit(")", 1)[1].split()[1])
    except (OSError, IndexError, ValueError):
        return 0


def _is_windows_path(program: Path | str) -> bool:
    text = str(program)
    return len(text) > 1 and text[1] == ":"


def _decode(data: bytes) -> str:
    """Wine's console programs (reg, cmd) write in the console code page,
    932 under the Japanese locale."""
    return data.decode("cp932", errors="replace")
