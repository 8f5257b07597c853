"""A private Wine prefix: its environment, creation and end."""

import os
import shutil
import subprocess
from pathlib import Path
from winetest.loader import wine_loader


class PrefixError(RuntimeError):
    pass


def wine_environment(prefix: Path, display: int) -> dict[str, str]:
    """The environment every Windows program of the tests runs in: Japanese
    locale (ANSI code page 932), a fixed time zone nine hours east of UTC, no
    Wine debug noise, and no Mono or Gecko install prompts."""
    env = dict(os.environ)
    for name in ("LANG", "LANGUAGE", "LC_CTYPE", "LC_MESSAGES"):
        env.pop(name, None)
    env.update({
        "WINEPREFIX": str(prefix),
        "WINEARCH": "win64",
        "WINEDEBUG": "-all",
        "WINEDLLOVERRIDES": "mscoree,mshtml=",
        "LC_ALL": "ja_JP.UTF-8",
        "TZ": "JST-9",
        "DISPLAY": f":{display}",
    })
    return env


def create_prefix(prefix: Path, env: dict[str, str], log_path: Path) -> None:
    """Creates and warms the prefix, with a persistent wineserver that lives
    until end_prefix, and makes windows unmanaged so that none waits for a
    window manager."""
    prefix.mkdir(parents=True, exist_ok=True)
    with open(log_path, "ab") as log:
        # Detached and persistent: later wine calls reuse this server instead
        # of starting one that would inherit a test's output pipes.
        subprocess.Popen(["wineserver", "-p"], env=env, stdin=subprocess.DEVNULL, stdout=log,
                         stderr=log, start_new_session=True).wait(timeout=30)
        steps = [
            [wine_loader(), "wineboot", "-i"],
            [wine_loader(), "reg", "add", r"HKCU\Software\Wine\X11 Driver", "/v", "Managed", "/d", "N", "/f"],
            # A crash ends the program with its exception code (and a
            # backtrace in its log) instead of waiting on a dialog.
            [wine_loader(), "reg", "add", r"HKCU\Software\Wine\WineDbg", "/v", "ShowCrashDialog",
             "/t", "REG_DWORD", "/d", "0", "/f"],
        ]
        for step in steps:
            result = subprocess.run(step, env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                                    timeout=150, start_new_session=True)
            if result.returncode != 0:
                raise PrefixError(f"{' '.join(step)} failed with {result.returncode} (see {log_path})")
    if not (prefix / "drive_c" / "windows").is_dir():
        raise PrefixError(f"wine did not create the prefix {prefix} (see {log_path})")


def end_prefix(prefix: Path, env: dict[str, str], remove: bool = True) -> None:
    if prefix.exists():
        subprocess.run(["wineserver", "-k"], env=env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30)
        if remove:
            shutil.rmtree(prefix, ignore_errors=True)
