#!/usr/bin/env python3
"""Processor time of Update.exe while its patch program runs, under Wine:
the sample product's Ver1.0 brought to Ver3.0A by `Update.exe /VERYSILENT`,
RUNS times (default 3). Update.exe's own user and system time is read from
/proc of its process (the patch program is a process of its own and is not
counted), and that of the session's wineserver, which serves every wait
and message call Update.exe makes, beside the run's wall time.

    python3 bench/front_wait/front_wait_benchmark.py [BUILD]

BUILD is win64 (default) or win32. UPDATE_EXE names another Update.exe (an
older build, say) to measure in place of the build's own."""

import os
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tests" / "wine"))
os.environ.setdefault("WINE_TEST_BUILD", sys.argv[1] if len(sys.argv) > 1 else "win64")

import winetest  # noqa: E402

KEY = r"HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\{3D7B91E4-52AC-4F08-B6E3-19F4A0C2D857}"
INSTALL = r"C:\ZUZAROD\TEGA18"
FRONT_END = r"C:\UpdateCD"
TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid: int) -> float | None:
    try:
        fields = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
    except OSError:
        return None
    return (int(fields[11]) + int(fields[12])) / TICKS  # utime, stime


def wineserver_of(prefix: str) -> int | None:
    """The prefix's wineserver: it works in the server folder named after the
    prefix's device and inode."""
    info = os.stat(prefix)
    folder = f"server-{info.st_dev:x}-{info.st_ino:x}"
    for entry in Path("/proc").iterdir():
        try:
            if entry.name.isdigit() and (entry / "comm").read_text().startswith("wineserver") and \
                    os.readlink(entry / "cwd").endswith(folder):
                return int(entry.name)
        except OSError:
            continue
    return None


def main() -> None:
    build = winetest.build_dir()
    cache = (build / "CMakeCache.txt").read_text()
    host = next(line.split("=", 1)[1] for line in cache.splitlines() if line.startswith("UPDATER_HOST_BUILD_DIR:"))
    product = Path(host) / "sample_payload" / "product"
    update = Path(os.environ.get("UPDATE_EXE", winetest.program("front_end/Update.exe")))
    with winetest.Session.private() as wine:
        wine.fresh_folder(FRONT_END)
        wine.copy_in(update, FRONT_END + r"\Update.exe")
        wine.reg_add(KEY, "DisplayIcon", INSTALL + r"\TEGA18.EXE,0", view=32)
        print(f"{update} ({winetest.build_name()})")
        for run in range(int(os.environ.get("RUNS", "3"))):
            wine.fresh_folder(INSTALL)
            for name in ("Tega18.exe", "TEGAPR18.dll"):
                wine.copy_in(product / "v1.0" / name, INSTALL + "\\")
            server = wineserver_of(wine.env["WINEPREFIX"])
            server_before = cpu_seconds(server) if server else None
            started = time.monotonic()
            program = wine.start(wine.host_path(FRONT_END + r"\Update.exe"), "/VERYSILENT",
                                 cwd=wine.host_path(FRONT_END))
            used = 0.0
            while program.running():
                used = cpu_seconds(program.pid) or used
                time.sleep(0.05)
            code = program.wait(timeout=10)
            wall = time.monotonic() - started
            served = f"{cpu_seconds(server) - server_before:.2f} s" if server_before is not None else "unknown"
            print(f"run {run + 1}: exit code {code}, wall {wall:.1f} s, Update.exe processor time {used:.2f} s, "
                  f"wineserver {served}")


if __name__ == "__main__":
    main()
