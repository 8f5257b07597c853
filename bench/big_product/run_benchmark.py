#!/usr/bin/env python3
"""A large real product through the whole release path: two versions of a
folder of about 700 Windows libraries and programs (the Wine libraries of
Debian's current release, 8.0, and of the next one, 10.0), a record list for
them, `patch_maker make`, `inspect --install`, the Linux patch program on a
copy of the old folder, Windows builds with the payload built in, and the
update under Wine. Beside it, per-file deltas of the same files by
xdelta3 and zstd, and the payload gzipped.

    python3 bench/big_product/run_benchmark.py [--work DIR] [--steps LIST] [--skip LIST] ...

Steps (all by default, in this order; --steps names the ones to run,
--skip the ones to leave out): product, make, peers, inspect, apply,
windows, wine. Every figure goes to results.json in the work folder, and
the table at the end shows every figure measured there so far, so that
steps can be run one at a time. Another source tree's Windows builds, or
this tree's with further CMake options (--source, --label,
--cmake-option), can be run beside this one's under Wine, the builds
taking turns for several rounds (--wine-also, --rounds). Everything (packages, product, payload,
builds) goes to the work folder (default /tmp/big-product-bench), never
into the repository; the Wine step runs in a private session of the test
harness (a temporary folder, removed at its end). See README.md."""

import argparse
import datetime
import filecmp
import gzip
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import time
from pathlib import Path

SOURCE = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(SOURCE / "scripts"))
from debian_archive import KEYRING, PrivateApt, archive_address, machine_codename  # noqa: E402
STEPS = ["product", "make", "peers", "inspect", "apply", "windows", "wine"]

# The two versions: the Wine libraries of the current release and of the
# next one. The archive address comes from the machine's own apt sources.
OLD_SUITE = "bookworm"
NEW_SUITE = "trixie"
PACKAGE = "libwine"
# Architecture → the folder of the package that holds its Windows files.
WINDOWS_FOLDERS = {
    "amd64": "usr/lib/x86_64-linux-gnu/wine/x86_64-windows",
    "i386": "usr/lib/i386-linux-gnu/wine/i386-windows",
}
# The product's main executable Tega18.exe is this program of each version.
MAIN_SOURCE = "notepad.exe"
MAIN_TARGET = "Tega18.exe"
PROGRAM_NAME = "TEGA1830Patch.EXE"
DESCRIPTION = "アップデート Wine 8.0 → 10.0"

INSTALL = r"C:\ZUZAROD\TEGA18"
FRONT_END = r"C:\UpdateCD"
UNINSTALL_KEY = r"HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\{3D7B91E4-52AC-4F08-B6E3-19F4A0C2D857}"
BENCH_FOLDER = r"C:\BENCH"
FINISHED_CAPTION = "ファイルアップデート"


def say(text: str) -> None:
    print(f"big_product: {text}", flush=True)


def mb(size: int) -> str:
    return f"{size / 1e6:,.1f} MB"


# ---- results kept in the work folder ----

class Results:
    """The figures of every step run in the work folder, by row name; a row
    is replaced when its step runs again."""

    def __init__(self, path: Path):
        self.path = path

    def rows(self) -> dict[str, dict]:
        return json.loads(self.path.read_text()) if self.path.is_file() else {}

    def put(self, key: str, figure: str, value: str) -> None:
        """Stores one row; the file is read again first, so that two runs
        of different steps in one work folder keep each other's rows."""
        rows = self.rows()
        load = Path("/proc/loadavg").read_text().split()[0]
        rows.pop(key, None)  # a row measured again goes after the rows of its step measured before it
        rows[key] = {"figure": figure, "value": value,
                     "measured": datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC")
                     + f", load {load}"}
        temporary = self.path.with_suffix(f".{os.getpid()}")
        temporary.write_text(json.dumps(rows, indent=1, ensure_ascii=False))
        temporary.replace(self.path)
        say(f"{figure}: {value}")

    def table(self) -> str:
        """The rows in the order of the steps."""
        rows = self.rows()
        order = ["product", "make", "payload", "peer_", "inspect", "apply", "update_exe", "wine_"]
        rank = lambda key: next((i for i, prefix in enumerate(order) if key.startswith(prefix)), len(order))  # noqa: E731
        lines = ["| figure | value | measured (UTC, load average) |", "|---|---|---|"]
        for key in sorted(rows, key=rank):
            row = rows[key]
            lines.append(f"| {row['figure']} | {row['value']} | {row['measured']} |")
        return "\n".join(lines)


def run(command: list, **kwargs) -> subprocess.CompletedProcess:
    return subprocess.run([str(c) for c in command], check=True, **kwargs)


def timed(command: list, log: Path, cwd: Path | None = None, env: dict | None = None,
          timeout: float | None = None) -> dict:
    """Runs a command under /usr/bin/time -v, its output to log; gives wall
    and CPU seconds, peak memory (bytes) and the exit code."""
    figures = log.with_suffix(".time")
    start = time.monotonic()
    with open(log, "wb") as out:
        result = subprocess.run(["/usr/bin/time", "-v", "-o", str(figures), *[str(c) for c in command]],
                                stdout=out, stderr=subprocess.STDOUT, cwd=cwd, env=env, timeout=timeout)
    wall = time.monotonic() - start
    text = figures.read_text()
    user = float(re.search(r"User time \(seconds\): ([\d.]+)", text).group(1))
    system = float(re.search(r"System time \(seconds\): ([\d.]+)", text).group(1))
    peak = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", text).group(1)) * 1024
    return {"wall": wall, "cpu": user + system, "peak": peak, "code": result.returncode}


def time_text(figures: dict) -> str:
    return f"{figures['wall']:.1f} s wall ({figures['cpu']:.1f} s CPU), peak {mb(figures['peak'])}"


# ---- the packages, through a private apt configuration ----

def check_keyring(work: Path) -> None:
    """The keyring that signs both suites must hold the next release's key."""
    home = work / "gnupg"
    home.mkdir(mode=0o700, exist_ok=True)
    out = run(["gpg", "--homedir", home, "--show-keys", "--with-colons", KEYRING],
              capture_output=True, text=True).stdout
    uids = [line.split(":")[9] for line in out.splitlines() if line.startswith("uid:")]
    if not any(f"/{NEW_SUITE})" in uid for uid in uids):
        raise SystemExit(f"big_product: {KEYRING} holds no key for {NEW_SUITE}: {uids}")


# ---- the product ----

def windows_files(folder: Path) -> dict[str, Path]:
    """Relative path → file, for every PE file (MZ) of the folder."""
    found = {}
    for path in sorted(folder.rglob("*")):
        if path.is_file() and not path.is_symlink():
            with open(path, "rb") as f:
                if f.read(2) == b"MZ":
                    found[path.relative_to(folder).as_posix()] = path
    return found


def step_product(args, work: Path, results: Results) -> None:
    product = work / "product"
    apt = PrivateApt(work / "apt", args.arch)
    check_keyring(work)
    # The address that carries the current release, or else the machine's own.
    address = archive_address([OLD_SUITE, machine_codename()])
    if address is None:
        raise SystemExit(f"big_product: no apt source of this machine carries the suite {OLD_SUITE}")
    say(f"archive address from the machine's apt sources: {address}")
    apt.set_sources("deb", address, [OLD_SUITE, NEW_SUITE])
    apt.update()
    versions = {}
    for suite, side in ((OLD_SUITE, "old"), (NEW_SUITE, "new")):
        side_dir = product / side
        shutil.rmtree(side_dir, ignore_errors=True)
        side_dir.mkdir(parents=True)
        for arch in args.arch:
            package = f"{PACKAGE}:{arch}"
            version = apt.version(package, suite)
            if version is None:
                raise SystemExit(f"big_product: {package} has no version in {suite}")
            versions[(side, arch)] = version
            deb = apt.download(package, version, work / "debs")
            unpacked = work / "unpacked" / f"{suite}-{arch}"
            if not unpacked.is_dir():
                shutil.rmtree(unpacked.with_suffix(".part"), ignore_errors=True)
                unpacked.parent.mkdir(parents=True, exist_ok=True)
                run(["dpkg-deb", "-x", deb, unpacked.with_suffix(".part")])
                unpacked.with_suffix(".part").rename(unpacked)
            source = unpacked / WINDOWS_FOLDERS[arch]
            if not source.is_dir():
                raise SystemExit(f"big_product: {deb} has no {WINDOWS_FOLDERS[arch]}")
            target = side_dir / Path(WINDOWS_FOLDERS[arch]).name
            for relative, path in windows_files(source).items():
                (target / relative).parent.mkdir(parents=True, exist_ok=True)
                shutil.copy2(path, target / relative)
        main_source = side_dir / Path(WINDOWS_FOLDERS[args.arch[0]]).name / MAIN_SOURCE
        shutil.copy2(main_source, side_dir / MAIN_TARGET)
    old = windows_files(product / "old")
    new = windows_files(product / "new")
    patched = sorted(r for r in old if r in new and r != MAIN_TARGET and not filecmp.cmp(old[r], new[r], False))
    unchanged = sorted(r for r in old if r in new and r != MAIN_TARGET and r not in patched)
    added = sorted(r for r in new if r not in old)
    deleted = sorted(r for r in old if r not in new)
    write_records(work / "update.records", patched, added, deleted)
    summary = {"patched": patched, "new": added, "deleted": deleted, "unchanged": unchanged}
    (work / "product.json").write_text(json.dumps(summary, indent=1))
    old_bytes = sum(p.stat().st_size for p in old.values())
    new_bytes = sum(p.stat().st_size for p in new.values())
    label = ", ".join(f"{PACKAGE}:{a} {versions[('old', a)]} → {versions[('new', a)]}" for a in args.arch)
    results.put("product", "product (Windows PE files, Tega18.exe included)",
                f"{label}: {len(old)} files, {mb(old_bytes)} → {len(new)} files, {mb(new_bytes)}; "
                f"records: {len(patched) + 1} patched (Tega18.exe = {MAIN_SOURCE}), {len(added)} new, "
                f"{len(deleted)} deleted; {len(unchanged)} unchanged (no record)")


def write_records(path: Path, patched: list[str], added: list[str], deleted: list[str]) -> None:
    """The record list: every changed file is rebuilt without a backup; the
    main executable comes last and keeps its backup Tega18.OLD, the marker
    by which the front end knows that the update took place."""
    def place(relative: str) -> str:
        parts = relative.split("/")
        folder = "\\".join(parts[:-1])
        return f"target = {parts[-1]}\nfolder = {folder}\n"

    lines = ["# Made by bench/big_product/run_benchmark.py.", "version = 1.4", f"description = {DESCRIPTION}", ""]
    for relative in patched:
        lines.append(f"[patch]\n{place(relative)}old = old/{relative}\nnew = new/{relative}\nflags = no-backup\n")
    for relative in added:
        lines.append(f"[new-file]\n{place(relative)}new = new/{relative}\n")
    for relative in deleted:
        lines.append(f"[delete]\n{place(relative)}")
    lines.append(f"[patch]\ntarget = {MAIN_TARGET}\nold = old/{MAIN_TARGET}\nnew = new/{MAIN_TARGET}\nflags = none\n")
    path.write_text("\n".join(lines), encoding="utf-8")


def product_summary(work: Path) -> dict:
    path = work / "product.json"
    if not path.is_file():
        raise SystemExit("big_product: no product in the work folder yet: run the product step first")
    return json.loads(path.read_text())


# ---- host tools ----

def forget_other_source(build: Path, source: Path = SOURCE) -> None:
    """Removes a build folder of the work folder that was configured from
    another source tree than source (another checkout ran the benchmark
    there): CMake refuses to configure it from this one, and building it
    would build the other tree."""
    cache = build / "CMakeCache.txt"
    if not cache.is_file():
        return
    home = re.search(r"^CMAKE_HOME_DIRECTORY:INTERNAL=(.*)$", cache.read_text(errors="replace"), re.MULTILINE)
    if home and Path(home.group(1)).resolve() != source:
        say(f"{build} was configured from {home.group(1)}: made anew from {source}")
        shutil.rmtree(build)


def host_build(args, work: Path) -> Path:
    build = Path(args.host_build) if args.host_build else work / "build-host"
    if not args.host_build:
        forget_other_source(build)
    if not (build / "CMakeCache.txt").is_file():
        run(["cmake", "--preset", "host", "-B", build], cwd=SOURCE, stdout=subprocess.DEVNULL)
    run(["cmake", "--build", build, "--target", "patch_maker", "patch_program", "payload_writer_cli", "encode_patch_file",
         "-j", args.jobs],
        stdout=subprocess.DEVNULL)
    return build


def linux_program(build: Path, work: Path, payload: Path) -> Path:
    """The Linux patch program (stripped, as symbol names may hold "Diff")
    with the payload assembled behind it."""
    image = work / "patch_program.stripped"
    run(["strip", "-o", image, build / "patch_program" / "patch_program"])
    program = work / "linux_program"
    run([build / "tools" / "payload_writer" / "payload_writer", "assemble", "--image", image, "--out", program,
         payload])
    program.chmod(0o755)
    return program


# ---- steps ----

def step_make(args, work: Path, results: Results) -> None:
    product_summary(work)
    build = host_build(args, work)
    payload = work / "payload.bin"
    figures = timed([build / "tools" / "patch_maker" / "patch_maker", "make", work / "update.records",
                     "--root", work / "product", "--payload", payload], work / "make.log")
    if figures["code"] != 0:
        raise SystemExit(f"big_product: patch_maker make failed:\n{(work / 'make.log').read_text()[-3000:]}")
    results.put("make", "patch_maker make", time_text(figures))
    size = payload.stat().st_size
    results.put("payload", "payload", f"{size:,} bytes ({mb(size)})")
    start = time.monotonic()
    zipped = 0
    with open(payload, "rb") as source:
        compressor = gzip.GzipFile(fileobj=(counter := ByteCounter()), mode="wb", compresslevel=9)
        while piece := source.read(1 << 20):
            compressor.write(piece)
        compressor.close()
        zipped = counter.count
    results.put("payload_gzip", "payload, gzip -9 (zlib's deflate, best level)",
                f"{zipped:,} bytes ({mb(zipped)}), {zipped / size:.1%} of the payload, {time.monotonic() - start:.0f} s")


class ByteCounter:
    """A file object that only counts what is written to it."""

    def __init__(self):
        self.count = 0

    def write(self, data) -> int:
        self.count += len(data)
        return len(data)

    def flush(self) -> None:
        pass


PEERS = {
    "xdelta3": ("xdelta3 -9 -N -S none, per file",
                lambda old, new, out: ["xdelta3", "-9", "-N", "-S", "none", "-f", "-e",
                                       *(["-s", old] if old else []), new, out]),
    "xdelta3-lzma": ("xdelta3 -9 (its default secondary compression, lzma), per file",
                     lambda old, new, out: ["xdelta3", "-9", "-f", "-e", *(["-s", old] if old else []), new, out]),
    "zstd": ("zstd -19 --long=31 --patch-from, per file",
             lambda old, new, out: ["zstd", "-q", "-f", "-19", "--long=31",
                                    *([f"--patch-from={old}"] if old else []), new, "-o", out]),
}
# The whole folder as one delta: each version as one tar (names sorted, no
# owners or times), the new one from the old one.
FOLDER_PEER = ("zstd-folder", "zstd -19 --long=31 --patch-from, the whole folder as one tar",
               lambda old, new, out: ["zstd", "-q", "-f", "-19", "--long=31", "-T0", f"--patch-from={old}", new,
                                      "-o", out])


def folder_peer(work: Path, results: Results) -> None:
    tool, title, command = FOLDER_PEER
    folder = work / "peers"
    folder.mkdir(exist_ok=True)
    tars = {}
    for version in ("old", "new"):
        tars[version] = folder / f"{version}.tar"
        run(["tar", "--sort=name", "--owner=0", "--group=0", "--mtime=@0", "-cf", tars[version],
             "-C", work / "product" / version, "."])
    out = folder / f"{tool}.out"
    figures = timed(command(tars["old"], tars["new"], out), folder / f"{tool}.log")
    if figures["code"] != 0:
        raise SystemExit(f"big_product: {tool} failed: {(folder / f'{tool}.log').read_text()}")
    size = out.stat().st_size
    for path in (out, *tars.values()):
        path.unlink()
    results.put(f"peer_{tool}", title, f"{size:,} bytes ({mb(size)}); {time_text(figures)}")


def step_peers(args, work: Path, results: Results) -> None:
    """Each peer's delta of every patched file from its old version, and of
    every new file from nothing, one file at a time; their sizes summed.
    Results per file are kept in the work folder, so a run that stops at
    its time bound continues where it stopped the next time."""
    summary = product_summary(work)
    product = work / "product"
    jobs = [(r, product / "old" / r, product / "new" / r) for r in summary["patched"] + [MAIN_TARGET]]
    jobs += [(r, None, product / "new" / r) for r in summary["new"]]
    if FOLDER_PEER[0] in args.peers:
        folder_peer(work, results)
    per_file = [tool for tool in args.peers if tool != FOLDER_PEER[0]]
    missing = [tool for tool in per_file if not shutil.which(PEERS[tool][1](None, "new", "out")[0])]
    if missing:
        raise SystemExit(f"big_product: {', '.join(missing)} missing (apt-get install {' '.join(missing)})")
    for tool in per_file:
        title, command = PEERS[tool]
        cache_path = work / "peers" / f"{tool}.json"
        cache_path.parent.mkdir(exist_ok=True)
        cache = json.loads(cache_path.read_text()) if cache_path.is_file() else {}
        start = time.monotonic()
        out = work / "peers" / f"{tool}.out"
        for relative, old, new in jobs:
            key = f"{old and old.stat().st_size}:{old and old.stat().st_mtime}:{new.stat().st_size}:{new.stat().st_mtime}"
            if cache.get(relative, {}).get("key") == key:
                continue
            if time.monotonic() - start > args.peer_seconds:
                break
            figures = timed(command(old, new, out), work / "peers" / f"{tool}.log")
            if figures["code"] != 0:
                raise SystemExit(f"big_product: {tool} failed on {relative}: {(work / 'peers' / f'{tool}.log').read_text()}")
            cache[relative] = {"key": key, "size": out.stat().st_size, "wall": figures["wall"],
                               "cpu": figures["cpu"], "peak": figures["peak"]}
            cache_path.write_text(json.dumps(cache))
        out.unlink(missing_ok=True)
        done = [cache[r] for r, _, _ in jobs if r in cache]
        size = sum(d["size"] for d in done)
        wall = sum(d["wall"] for d in done)
        cpu = sum(d["cpu"] for d in done)
        peak = max((d["peak"] for d in done), default=0)
        part = "" if len(done) == len(jobs) else f" (PARTIAL: {len(done)} of {len(jobs)} files so far; run again to go on)"
        results.put(f"peer_{tool}", title,
                    f"{size:,} bytes ({mb(size)}); {wall:.0f} s wall ({cpu:.0f} s CPU) summed, "
                    f"peak {mb(peak)}{part}")


def step_inspect(args, work: Path, results: Results) -> None:
    build = host_build(args, work)
    figures = timed([build / "tools" / "patch_maker" / "patch_maker", "inspect", work / "payload.bin",
                     "--install", work / "product" / "old"], work / "inspect.log")
    verdict = "exit 0" if figures["code"] == 0 else f"EXIT {figures['code']} (see {work / 'inspect.log'})"
    results.put("inspect", "patch_maker inspect --install (old folder)", f"{time_text(figures)}, {verdict}")


def compare_folders(updated: Path, new: Path, allowed_extra: set[str]) -> str:
    """'byte for byte' when every file of new is in updated with the same
    bytes and updated holds nothing else but allowed_extra (names matched
    without regard to case); otherwise what differs."""
    updated_files = {p.relative_to(updated).as_posix(): p for p in updated.rglob("*") if p.is_file()}
    new_files = {p.relative_to(new).as_posix(): p for p in new.rglob("*") if p.is_file()}
    lower = {r.lower(): r for r in updated_files}
    faults = []
    for relative, path in new_files.items():
        mine = updated_files.get(relative) or updated_files.get(lower.get(relative.lower(), ""))
        if mine is None:
            faults.append(f"{relative} missing")
        elif not filecmp.cmp(mine, path, shallow=False):
            faults.append(f"{relative} differs")
    extra = [r for r in updated_files if r.lower() not in {n.lower() for n in new_files}
             and r.lower() not in {a.lower() for a in allowed_extra}]
    faults += [f"{r} left over" for r in extra]
    return "byte for byte" if not faults else f"FAILED: {len(faults)} faults: {'; '.join(faults[:5])}"


def step_apply(args, work: Path, results: Results) -> None:
    build = host_build(args, work)
    program = linux_program(build, work, work / "payload.bin")
    install = work / "apply"
    shutil.rmtree(install, ignore_errors=True)
    shutil.copytree(work / "product" / "old", install)
    shutil.copy2(program, install / PROGRAM_NAME)
    figures = timed([install / PROGRAM_NAME], work / "apply.log", cwd=install)
    check = compare_folders(install, work / "product" / "new", {PROGRAM_NAME, "Tega18.OLD"})
    results.put("apply_linux", "apply, Linux patch program (program file "
                f"{mb((install / PROGRAM_NAME).stat().st_size)})",
                f"{time_text(figures)}, exit {figures['code']}, {check}")
    shutil.rmtree(install, ignore_errors=True)


def builds_folder(work: Path, label: str | None) -> Path:
    """Where the Windows builds of a label lie: the work folder itself for
    the builds of this checkout, <work>/<label> for a labelled one."""
    return work / label if label else work


def windows_build(args, work: Path, preset: str) -> Path:
    source = Path(args.source).resolve() if args.source else SOURCE
    build = builds_folder(work, args.label) / f"build-{preset}"
    host = Path(args.host_build) if args.host_build else work / "build-host"
    forget_other_source(build, source)
    run(["cmake", "--preset", preset, "-B", build, f"-DUPDATER_PAYLOAD={work / 'payload.bin'}",
         f"-DUPDATER_HOST_BUILD_DIR={host}", *args.cmake_option], cwd=source, stdout=subprocess.DEVNULL)
    targets = ["front_end"] + (["uidriver"] if preset == "win64" else [])
    start = time.monotonic()
    run(["cmake", "--build", build, "--target", *targets, "-j", args.jobs], stdout=subprocess.DEVNULL)
    seconds = time.monotonic() - start
    say(f"{preset} build{f' ({args.label})' if args.label else ''}: {seconds:.0f} s")
    return build, seconds


def step_windows(args, work: Path, results: Results) -> None:
    if args.source:
        # Another tree's host build is made by hand (its targets differ).
        if not (args.host_build and (Path(args.host_build) / "CMakeCache.txt").is_file()):
            raise SystemExit("big_product: --source needs --host-build naming that tree's host build")
    else:
        host_build(args, work)
    suffix = f"_{args.label}" if args.label else ""
    for preset in args.windows:
        build, seconds = windows_build(args, work, preset)
        update = build / "front_end" / "Update.exe"
        program = build / "front_end" / "patch_program_file" / PROGRAM_NAME
        resource = resource_file(program)
        options = f"; CMake options {' '.join(args.cmake_option)}" if args.cmake_option else ""
        results.put(f"update_exe_{preset}{suffix}", f"Update.exe, {preset} build{f' ({args.label})' if suffix else ''}",
                    f"{update.stat().st_size:,} bytes ({mb(update.stat().st_size)}); its patch program file "
                    f"{program.stat().st_size:,} bytes, {resource_form(program, resource)}; built in {seconds:.0f} s"
                    f"{options}; {against_peers(results, update.stat().st_size)}")


def resource_form(program: Path, resource: Path) -> str:
    """How the resource holds the patch program file, by its marker."""
    if resource == program:
        return "stored whole in its resource"
    with resource.open("rb") as file:
        marker = file.read(8)
    form = {b"PATCHX03": "packed in .xz pieces", b"PATCHZ02": "deflated in pieces"}.get(marker, "deflated")
    return f"{form} in its resource {resource.stat().st_size:,} bytes"


def against_peers(results: Results, size: int) -> str:
    """The download beside the peers measured in the work folder: the
    per-file deltas summed and the whole folder as one delta."""
    shares = []
    for key, row in results.rows().items():
        if key.startswith("peer_") and (bytes_text := re.match(r"([\d,]+) bytes", row["value"])):
            shares.append(f"{size / int(bytes_text.group(1).replace(',', '')):.2f} x {row['figure']}")
    return "download " + ("; ".join(shares) if shares else "(no peer measured yet)")


def resource_file(program: Path) -> Path:
    """The file that the build's resource script embeds: the deflated
    file beside the patch program file, or the program file itself (also in
    builds older than the resource script, which embedded it whole). A
    deflated file left in the folder by an earlier configuration of it tells
    nothing."""
    script = program.with_name("patch_resource.rc")
    named = re.search(r'"([^"]*)"', script.read_text(errors="replace")) if script.is_file() else None
    return Path(named.group(1)) if named else program


# ---- under Wine ----

def patch_processes() -> set[int]:
    """Linux processes whose command line names the patch program file in
    the install folder."""
    name = (INSTALL + "\\" + PROGRAM_NAME).lower().encode()
    found = set()
    for entry in Path("/proc").iterdir():
        if entry.name.isdigit():
            try:
                if name in (entry / "cmdline").read_bytes().lower():
                    found.add(int(entry.name))
            except OSError:
                pass
    return found


def front_end_peak_memory() -> int:
    """The largest peak resident memory so far (VmHWM) of the Linux
    processes whose command line names Update.exe in the front end's folder,
    by its Windows or its host path: Wine's loader and the program's own
    process (the 32-bit one under qemu where the machine runs it so, with
    the emulator's own memory)."""
    folder, program = FRONT_END.split("\\")[-1].lower().encode(), b"update.exe"
    peak = 0
    for entry in Path("/proc").iterdir():
        try:
            command = (entry / "cmdline").read_bytes().lower() if entry.name.isdigit() else b""
            if folder in command and program in command and b"python" not in command:
                found = re.search(r"VmHWM:\s+(\d+) kB", (entry / "status").read_text())
                peak = max(peak, int(found.group(1)) * 1024 if found else 0)
        except OSError:
            pass
    return peak


def wine_builds(args, work: Path, preset: str) -> list[tuple[str | None, Path]]:
    """The builds of a preset that the wine step runs, by label: the work
    folder's own (no label), then each --wine-also one."""
    return [(None, work / f"build-{preset}")] + [(label, folder / f"build-{preset}")
                                                  for label, folder in args.wine_also]


def step_wine(args, work: Path, results: Results) -> None:
    os.environ["WINE_TEST_WIN64_DIR"] = str(work / "build-win64")
    os.environ["WINE_TEST_WIN32_DIR"] = str(work / "build-win32")
    os.environ.setdefault("LC_ALL", "ja_JP.UTF-8")
    sys.path.insert(0, str(SOURCE / "tests" / "wine"))
    import winetest

    if not (work / "build-win64" / "tests" / "wine" / "uidriver.exe").is_file():
        raise SystemExit("big_product: no win64 build in the work folder: run the windows step first")
    with winetest.open_session() as wine:
        for preset in args.wine:
            builds = []
            for label, build in wine_builds(args, work, preset):
                if (build / "front_end" / "Update.exe").is_file():
                    builds.append((label, build))
                else:
                    say(f"no {preset} build in {build.parent}: passed over")
            missing = winetest.missing_runtime(preset)
            if missing:
                results.put(f"wine_{preset}", f"{preset} under Wine", f"not run: {missing}")
                continue
            if "program" in args.wine_runs:
                for label, build in builds:
                    wine_program(wine, work, build, run_name(preset, label), results)
            if "update" in args.wine_runs:
                # The builds take turns, round after round, so that a change
                # of the machine's load falls on all of them alike.
                runs: dict[str | None, list[dict]] = {label: [] for label, _ in builds}
                for round_number in range(1, args.rounds + 1):
                    for label, build in builds:
                        name = run_name(preset, label) + (f"_round{round_number}" if args.rounds > 1 else "")
                        runs[label].append(wine_update(wine, work, build, name, results))
                if args.rounds > 1:
                    for label, done in runs.items():
                        put_medians(results, run_name(preset, label), done)


def run_name(preset: str, label: str | None) -> str:
    return f"{preset}_{label}" if label else preset


def put_medians(results: Results, name: str, runs: list[dict]) -> None:
    """The median of each time over the rounds (of the runs that have it)."""
    names = ["main window"] + list(dict.fromkeys(mark for run in runs for mark in run if mark != "main window"))
    medians = []
    for mark in names:
        values = [run[mark] for run in runs if mark in run]
        unit = "MB" if mark == "peak memory" else "s"
        medians.append(f"{mark} {statistics.median(values):.1f} {unit}" + ("" if len(values) == len(runs) else
                                                                       f" (of {len(values)} runs)"))
    results.put(f"wine_median_{name}", f"Update.exe under Wine, {name.replace('_', ' ')}: "
                f"medians of {len(runs)} rounds (main window after start; the rest from Next)", ", ".join(medians))


def wait_box(wine, process, start: float, limit: float) -> tuple[float, object]:
    """The first enabled message box (a #32770 window without a progress
    bar): seconds since start, and the box."""
    while True:
        for window in wine.ui.windows():
            if (window.cls == "#32770" and window.enabled and window.visible
                    and not any(c.cls == "msctls_progress32" for c in window.children)):
                return time.monotonic() - start, window
        if not process.running():
            return time.monotonic() - start, None
        if time.monotonic() - start > limit:
            raise RuntimeError(f"no box after {limit} s: {wine.ui.describe()}")
        time.sleep(0.05)


def wine_program(wine, work: Path, build: Path, name: str, results: Results) -> None:
    """The build's patch program file started by itself in a copy of the
    old folder: from its start until its closing box."""
    folder = wine.fresh_folder(BENCH_FOLDER)
    shutil.rmtree(folder)
    shutil.copytree(work / "product" / "old", folder)
    shutil.copy2(build / "front_end" / "patch_program_file" / PROGRAM_NAME, folder / PROGRAM_NAME)
    start = time.monotonic()
    process = wine.start(BENCH_FOLDER + "\\" + PROGRAM_NAME)
    seconds, box = wait_box(wine, process, start, 3600)
    if box is None:
        outcome = f"FAILED: the program ended without a box, exit {process.wait(10)}"
    else:
        text = box.message_text()
        wine.ui.answer(box, "ok")
        code = process.wait(timeout=120)
        if box.text == FINISHED_CAPTION:
            outcome = compare_folders(folder, work / "product" / "new", {PROGRAM_NAME, "Tega18.OLD"})
        else:
            outcome = f"FAILED: box {box.text!r}: {text!r}, exit {code}"
    results.put(f"wine_program_{name}", f"apply under Wine, {name.replace('_', ' ')} patch program file "
                "(start → closing box)",
                f"{seconds:.1f} s, {outcome}")
    shutil.rmtree(folder, ignore_errors=True)


def wine_update(wine, work: Path, build: Path, name: str, results: Results) -> dict[str, float]:
    """The whole update through Update.exe's windows: the old folder
    proposed from the uninstall entry, Next, and from then on the times at
    which the patch program file appears and is complete, its process
    starts, its progress window shows, its closing box shows. Gives the
    times: "main window" since the start, the rest since Next."""
    ui = wine.ui
    shutil.rmtree(wine.fresh_folder(INSTALL))
    folder = wine.host_path(INSTALL)
    shutil.copytree(work / "product" / "old", folder)
    wine.fresh_folder(FRONT_END)
    wine.copy_in(build / "front_end" / "Update.exe", FRONT_END + "\\")
    wine.reg_add(UNINSTALL_KEY, "DisplayIcon", INSTALL + r"\TEGA18.EXE,0", view=32)
    expected_size = (build / "front_end" / "patch_program_file" / PROGRAM_NAME).stat().st_size
    launched = time.monotonic()
    program = wine.start(wine.host_path(FRONT_END + r"\Update.exe"), cwd=wine.host_path(FRONT_END))
    window = ui.wait_window(cls="TForm1", timeout=300)
    shown = time.monotonic() - launched
    earlier = patch_processes()
    ui.click(window.control(cls="Button", text="次へ→(&N)"))
    start = time.monotonic()
    marks: dict[str, float] = {}
    peak = 0
    file = folder / PROGRAM_NAME
    box_text = None
    completed = False
    while program.running() and time.monotonic() - start < 3600:
        now = time.monotonic() - start
        if "file appears" not in marks and file.exists():
            marks["file appears"] = now
        if "file complete" not in marks and file.exists() and file.stat().st_size >= expected_size:
            marks["file complete"] = now
        # The program cannot start before its file is whole: a process of
        # that name seen earlier is another (under the 32-bit Wine one
        # shows up while the front end runs its commands) and is ignored.
        if "file complete" not in marks:
            earlier |= patch_processes()
        elif "process starts" not in marks and patch_processes() - earlier:
            marks["process starts"] = now
        if "process starts" in marks or "file complete" in marks:
            windows = ui.windows()
            if "progress window" not in marks and any(
                    w.cls == "#32770" and any(c.cls == "msctls_progress32" for c in w.children) for w in windows):
                marks["progress window"] = time.monotonic() - start
            boxes = [w for w in windows if w.cls == "#32770" and w.enabled and w.visible
                     and not any(c.cls == "msctls_progress32" for c in w.children)]
            end_forms = [w for w in windows if w.cls == "TEndForm" and w.visible]
            if boxes:
                box = boxes[0]
                marks.setdefault("closing box" if box.text == FINISHED_CAPTION else "other box",
                                 time.monotonic() - start)
                if box.text != FINISHED_CAPTION:
                    box_text = f"{box.text!r}: {box.message_text()!r}"
                ui.answer(box, "ok")
                ui.wait_gone(box, timeout=120)
            elif end_forms:
                marks["completion window"] = time.monotonic() - start
                ui.click(end_forms[0].control(cls="Button", text="完了"))
                completed = True
                ui.wait_gone(end_forms[0], timeout=120)
        peak = max(peak, front_end_peak_memory())
        time.sleep(0.02)
    code = program.wait(timeout=120)
    outcome = compare_folders(folder, work / "product" / "new", {"Tega18.OLD"}) if completed else "FAILED"
    if box_text:
        outcome += f", box {box_text}"
    left = "TEGA1830Patch.EXE left in the folder" if file.exists() else "nothing left behind"
    size = (build / "front_end" / "Update.exe").stat().st_size
    title = name.replace("_", " ")
    results.put(f"wine_update_{name}", f"Update.exe under Wine, {title} ({mb(size)}): main window after start",
                f"{shown:.1f} s")
    results.put(f"wine_next_{name}", f"Update.exe under Wine, {title}: from Next",
                ", ".join(f"{mark} {seconds:.1f} s" for mark, seconds in marks.items())
                + f"; front end's peak memory {mb(peak)}; exit {code}, {outcome}, {left}")
    shutil.rmtree(folder, ignore_errors=True)
    wine.reg_delete(UNINSTALL_KEY, view=32)
    return {"main window": shown, **marks, "peak memory": peak / 1e6}


# ---- main ----

def joined_cmake_options(argv: list[str]) -> list[str]:
    """The command line with each `--cmake-option -DNAME=VALUE` made one
    `--cmake-option=-DNAME=VALUE`: argparse takes a separate value that
    starts with a dash for an option of its own."""
    joined = []
    words = iter(argv)
    for word in words:
        value = next(words, None) if word == "--cmake-option" else None
        joined.append(word if value is None else f"{word}={value}")
    return joined


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--work", default="/tmp/big-product-bench", help="work folder (never in the repository)")
    parser.add_argument("--steps", default=",".join(STEPS), help=f"steps to run, of {','.join(STEPS)}")
    parser.add_argument("--skip", default="", help="steps to leave out")
    parser.add_argument("--arch", default="amd64", help="architectures of the Wine libraries: amd64, i386 or both")
    parser.add_argument("--peers", default="xdelta3,xdelta3-lzma,zstd", help=f"peers to run, of {','.join([*PEERS, FOLDER_PEER[0]])}")
    parser.add_argument("--peer-seconds", type=float, default=1800,
                        help="time bound of each peer in one run; cached files do not count (default 1800)")
    parser.add_argument("--windows", default="win64,win32", help="Windows builds to make with the payload")
    parser.add_argument("--wine", default="win64", help="builds to run under Wine: win64, win32 or win64,win32")
    parser.add_argument("--wine-runs", default="program,update",
                        help="under Wine: program (the patch program file by itself), update (Update.exe from Next)")
    parser.add_argument("--host-build", help="host build folder for the tools (default: build-host in the work folder)")
    parser.add_argument("--source", help="windows step: the source tree to build (default: this checkout; "
                        "another tree needs --host-build naming its host build)")
    parser.add_argument("--label", help="windows step: build into <work>/<label>/build-<preset>, rows named by it")
    parser.add_argument("--cmake-option", action="append", default=[], metavar="-DNAME=VALUE",
                        help="windows step: a further option of the Windows builds' configure (repeatable; "
                             "it stays in the build folder's cache), recorded in their rows")
    parser.add_argument("--wine-also", default="",
                        help="wine step: further builds, LABEL or LABEL=DIR (DIR holding build-<preset>; "
                             "default <work>/<label>), comma-separated")
    parser.add_argument("--rounds", type=int, default=1,
                        help="wine step: update runs per build, the builds taking turns; medians when above 1")
    parser.add_argument("--jobs", default="2")
    args = parser.parse_args(joined_cmake_options(sys.argv[1:]))
    split = lambda text: [t for t in text.split(",") if t]  # noqa: E731
    steps = [s for s in split(args.steps) if s not in split(args.skip)]
    unknown = [s for s in steps if s not in STEPS]
    if unknown:
        parser.error(f"unknown steps {unknown}; steps are {STEPS}")
    args.arch = ["amd64", "i386"] if args.arch == "both" else split(args.arch)
    args.peers, args.windows, args.wine, args.wine_runs = map(split, (args.peers, args.windows, args.wine,
                                                                         args.wine_runs))
    work = Path(args.work).resolve()
    if work == SOURCE or SOURCE in work.parents:
        parser.error("the work folder must lie outside the repository")
    work.mkdir(parents=True, exist_ok=True)
    if args.host_build:
        args.host_build = str(Path(args.host_build).resolve())  # cmake runs in the source tree
    args.wine_also = [(label, Path(folder).resolve() if folder else work / label)
                      for label, _, folder in (item.partition("=") for item in split(args.wine_also))]
    if "" in args.cmake_option:
        parser.error("--cmake-option needs a value, as in --cmake-option -DNAME=VALUE")
    if args.rounds < 1:
        parser.error("--rounds must be 1 or more")
    results = Results(work / "results.json")
    handlers = {"product": step_product, "make": step_make, "peers": step_peers, "inspect": step_inspect,
                "apply": step_apply, "windows": step_windows, "wine": step_wine}
    for step in STEPS:
        if step in steps:
            say(f"step {step}")
            handlers[step](args, work, results)
    print()
    print(results.table())


if __name__ == "__main__":
    main()
