#!/usr/bin/env python3
"""The Windows patch program under Wine beside the Linux build, on the sample
payload (three records for Tega18.exe, one for TEGAPR18.dll) applied to the
sample product's Ver1.0, side by side in one run:

- win64 under Wine: from the start of the win64 patch program until its
  success box "正常終了" is listed;
- win64, empty: the win64 image without a payload, from its start until its
  box "差分データが確認できません" is listed: what Wine's start and a first
  box cost, whatever the program does;
- Linux: the Linux build on the same payload, start to end.

The Wine figures are taken by polling the window list every 10 ms, the same
way for both. The aim is a Wine run within twice the Linux run plus Wine's
start.

    python3 bench/apply/wine_benchmark.py [RUNS]

Needs the host and win64 builds (scripts/build.sh) and the Wine set-up of
the tests; runs in a private Wine prefix of its own. The machine's load
average is shown before and after."""

import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

SOURCE = Path(__file__).resolve().parents[2]
sys.path[:0] = [str(SOURCE / "tests" / "wine")]

import winetest  # noqa: E402

HOST = SOURCE / "build" / "host"
WIN64_IMAGE = SOURCE / "build" / "win64" / "patch_program" / "TEGA1830Patch.exe"
PAYLOAD = HOST / "sample_payload" / "payload.bin"
PRODUCT = HOST / "sample_payload" / "product"
WRITER = HOST / "tools" / "payload_writer" / "payload_writer"
FOLDER = "C:\\BENCH"
PROGRAM = "TEGA1830Patch.EXE"
FINISHED_CAPTION = "ファイルアップデート"
NO_PAYLOAD_CAPTION = "差分データが確認できません"
POLL = 0.01


def load() -> str:
    return " ".join(Path("/proc/loadavg").read_text().split()[:3])


def assemble(image: Path, out: Path) -> None:
    subprocess.run([str(WRITER), "assemble", "--image", str(image), "--out", str(out), str(PAYLOAD)], check=True)
    out.chmod(0o755)


def install(folder: Path, program: Path | None) -> None:
    """Ver1.0 of the product, and the program file when there is one."""
    for name in ("Tega18.exe", "TEGAPR18.dll"):
        shutil.copy(PRODUCT / "v1.0" / name, folder / name)
    if program is not None:
        shutil.copy(program, folder / PROGRAM)


def check_updated(folder: Path) -> None:
    for name in ("Tega18.exe", "TEGAPR18.dll"):
        if (folder / name).read_bytes() != (PRODUCT / "v3.0A" / name).read_bytes():
            raise RuntimeError(f"{folder / name} is not the Ver3.0A file")


def wine_run(wine, folder_path: Path, caption: str) -> float:
    """Seconds from the start of the program in the folder until a box with
    the caption is listed; the box is then answered and the program ends."""
    start = time.monotonic()
    process = wine.start(FOLDER + "\\" + PROGRAM)
    while True:
        found = wine.ui.find_windows(caption=caption, cls="#32770")
        if found:
            seconds = time.monotonic() - start
            break
        if not process.running():
            raise RuntimeError(f"the program ended without the box {caption!r}: {process.output()}")
        if time.monotonic() - start > 300:
            raise RuntimeError(f"no box {caption!r} after 300 s: {wine.ui.describe()}")
        time.sleep(POLL)
    wine.ui.answer(found[0], "ok")
    process.wait(timeout=60)
    return seconds


def linux_run(folder: Path) -> float:
    start = time.monotonic()
    subprocess.run([str(folder / PROGRAM)], check=True, stdout=subprocess.DEVNULL)
    return time.monotonic() - start


def summary(seconds: list[float]) -> str:
    return f"best {min(seconds):.3f} s, median {statistics.median(seconds):.3f} s"


def main(runs: int) -> None:
    work = Path(tempfile.mkdtemp(prefix="wine-apply-bench-"))
    try:
        linux_image = work / "patch_program"
        subprocess.run(["strip", "-o", str(linux_image), str(HOST / "patch_program" / "patch_program")], check=True)
        assemble(WIN64_IMAGE, work / "win64.exe")
        assemble(linux_image, work / "linux")
        print(f"load average before: {load()}; {runs} runs each, taking turns")
        times: dict[str, list[float]] = {"win64 under Wine": [], "win64, empty": [], "Linux": []}
        with winetest.open_session() as wine:
            for _ in range(runs):
                folder = wine.fresh_folder(FOLDER)
                install(folder, work / "win64.exe")
                times["win64 under Wine"].append(wine_run(wine, folder, FINISHED_CAPTION))
                check_updated(folder)

                folder = wine.fresh_folder(FOLDER)
                shutil.copy(WIN64_IMAGE, folder / PROGRAM)
                times["win64, empty"].append(wine_run(wine, folder, NO_PAYLOAD_CAPTION))

                linux_folder = work / "linux_run"
                shutil.rmtree(linux_folder, ignore_errors=True)
                linux_folder.mkdir()
                install(linux_folder, work / "linux")
                times["Linux"].append(linux_run(linux_folder))
                check_updated(linux_folder)
        for name, seconds in times.items():
            print(f"{name}: {summary(seconds)}")
        wine_s, empty_s, linux_s = (min(times[k]) for k in ("win64 under Wine", "win64, empty", "Linux"))
        print(f"Wine run less Wine's start: {wine_s - empty_s:.3f} s = {(wine_s - empty_s) / linux_s:.1f} × the Linux run"
              f" (aim: at most 2 ×, that is Wine run <= {2 * linux_s + empty_s:.3f} s)")
        print(f"load average after: {load()}")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main(int(sys.argv[1]) if len(sys.argv) > 1 else 5)
