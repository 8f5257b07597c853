#!/usr/bin/env bash
# The main job: sets everything up, builds the Linux, win64 and win32
# programs (the front end carrying the patch program file with the sample
# payload, or a vendor's own), then runs one whole update under Wine through
# the real windows: a Ver1.0 install folder proposed from the registry, Next,
# the patch program's progress and its closing message, the completion
# window, 完了. It ends by printing what changed in the install folder. The
# update runs the shipped 32-bit Update.exe (build/win32) when the 32-bit
# runtime is there, the win64 one otherwise, and says which. The windows are
# driven by the texts of the product profile the programs are built with,
# in a locale that gives Wine its code page.
#
#   bash scripts/main.sh [--product FILE] [--payload FILE] [--install DIR]
#
#   --product FILE  the product profile to build for (also the environment
#                   variable UPDATER_PRODUCT); default: products/kirinamu

#   --payload FILE  the patch payload to build into the front end (also the
#                   environment variable UPDATER_PAYLOAD); default: the sample
#                   payload made from the synthetic product versions
#   --install DIR   the installed product to update (its files are copied
#                   into the profile's default folder, C:\ZUZAROD\TEGA18
#                   for the default product, of a private Wine prefix);
#                   default: the synthetic Ver1.0
set -euo pipefail
cd "$(dirname "$0")/.."

payload=${UPDATER_PAYLOAD:-}
product=${UPDATER_PRODUCT:-$PWD/products/kirinamu/product.conf}
install=""
while [ $# -gt 0 ]; do
  case "$1" in
    --product) product=$(realpath "$2"); shift 2 ;;
    --payload) payload=$(realpath "$2"); shift 2 ;;
    --install) install=$(realpath "$2"); shift 2 ;;
    *) echo "usage: bash scripts/main.sh [--product FILE] [--payload FILE] [--install DIR]" >&2; exit 2 ;;
  esac
done
if [ -n "$payload" ] && [ -z "$install" ]; then
  echo "main: a payload of your own needs --install DIR, a folder of the product it updates" >&2
  exit 2
fi

bash scripts/setup.sh

# The host build comes first: it makes the sample payload and the payload
# writer that the Windows builds use to assemble the patch program file.
jobs=${JOBS:-$(nproc)}
cmake --preset host >/dev/null
cmake --build --preset host -j "$jobs"
for preset in win64 win32; do
  cmake --preset "$preset" -DUPDATER_PRODUCT="$product" -DUPDATER_PAYLOAD="$payload" \
        -DUPDATER_HOST_BUILD_DIR="$PWD/build/host" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
done
echo "built: build/host, build/win64, build/win32 (Update.exe and patch.dll in build/<preset>/front_end)"

install=${install:-$PWD/build/host/sample_payload/product/v1.0}
export UPDATE_INSTALL_SOURCE="$install"
export UPDATE_SHOTS="$PWD/build/main" UPDATE_PRODUCT="$product"
export LC_ALL=ja_JP.UTF-8 PYTHONPATH="$PWD/tests/wine:$PWD/scripts" PYTHONDONTWRITEBYTECODE=1
unset WINE_TEST_SESSION
exec python3 - <<'EOF'
"""One whole update under Wine, driven through the real windows."""
import os
import re
import sys
import time
import zlib
from pathlib import Path

import winetest
from product_profile import read_profile, success_marker, wine_locale

PROFILE = read_profile(Path(os.environ["UPDATE_PRODUCT"]))
KEY = r"HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall" "\\" + PROFILE["uninstall_key"]
INSTALL = "C:\\" + PROFILE["default_subfolder"].rstrip("\\")
FRONT_END = r"C:\UpdateCD"
# The value the product's installer writes: the main executable's icon, or its folder.
VALUE = PROFILE["uninstall_value"]
ENTRY = f"{INSTALL}\\{PROFILE['main_executable']},0" if VALUE == "DisplayIcon" else INSTALL + "\\"
LOCALE = {"LC_ALL": wine_locale(int(PROFILE["code_page"]))}
source = Path(os.environ["UPDATE_INSTALL_SOURCE"])
shots = Path(os.environ["UPDATE_SHOTS"])


def crc(data: bytes) -> int:
    """The zero-seeded CRC-32 by which the patch records know file versions."""
    return ~zlib.crc32(data, 0xFFFFFFFF) & 0xFFFFFFFF


def listing(folder: Path) -> dict[str, tuple[int, int]]:
    """Every file below the folder by its relative name."""
    return {str(p.relative_to(folder)): (p.stat().st_size, crc(p.read_bytes()))
            for p in sorted(folder.rglob("*")) if p.is_file()}


def button_name(text: str) -> str:
    """A button's text without its mnemonic: 次へ→(&N) is 次へ→, &Continue > is Continue >."""
    return re.sub(r"\(&.\)$", "", text).replace("&", "")


def say(text: str) -> None:
    print(f"main: {text}", flush=True)


print("main: starting a private Wine session (Xvfb and a fresh prefix)", flush=True)
missing_32_bit_runtime = winetest.missing_runtime("win32")
if missing_32_bit_runtime is None:
    build = winetest.win32_build()
    say(f"running the shipped 32-bit Update.exe of {build}")
else:
    build = winetest.win64_build()
    say(f"the 32-bit programs cannot run here ({missing_32_bit_runtime}): running the win64 Update.exe of {build}")
front_end = build / "front_end" / "Update.exe"
if not front_end.is_file():
    sys.exit(f"main: {front_end} is missing")
wine = winetest.open_session()
outcome = 1
try:
    ui = wine.ui
    wine.fresh_folder(FRONT_END)
    wine.copy_in(front_end, FRONT_END + "\\")
    folder = wine.fresh_folder(INSTALL)
    for item in sorted(source.rglob("*")):
        if item.is_file():
            wine.copy_in(item, INSTALL + "\\" + "\\".join(item.relative_to(source).parts))
    before = listing(folder)
    # The 32-bit registry view, where the product's installer writes it.
    wine.reg_add(KEY, VALUE, ENTRY, view=32)
    say(f"registry (32-bit view): {KEY} {VALUE} = {ENTRY}")

    program = wine.start(wine.host_path(FRONT_END + r"\Update.exe"), cwd=wine.host_path(FRONT_END), env=LOCALE)
    window = ui.wait_window(cls="TForm1")
    say(f"main window {window.text!r}, proposed folder {window.control(cls='Edit').text}")
    wine.screenshot(shots / "1_main_window.png")
    ui.click(window.control(cls="Button", text=PROFILE["next_button"]))
    say(f"pressed {button_name(PROFILE['next_button'])}")

    deadline = time.monotonic() + 600
    seen_progress = False
    completed = False
    while program.running() and time.monotonic() < deadline:
        windows = ui.windows()
        if not seen_progress:
            progress = [w for w in windows if w.cls == "#32770" and w.children and
                        any(c.cls == "msctls_progress32" for c in w.children)]
            if progress:
                seen_progress = True
                say(f"patch program running: {progress[0].text!r}, {' / '.join(progress[0].texts())}")
        boxes = [w for w in windows if w.cls == "#32770" and w.enabled and w.visible and
                 not any(c.cls == "msctls_progress32" for c in w.children)]
        end_forms = [w for w in windows if w.cls == "TEndForm" and w.visible]
        if boxes:
            box = boxes[0]
            say(f"message box {box.text!r}: {box.message_text()!r}")
            if box.text != PROFILE["application_title"]:
                wine.screenshot(shots / "2_patch_program_done.png")
            ui.answer(box, "ok")
            ui.wait_gone(box)
        elif end_forms:
            end_form = end_forms[0]
            wine.screenshot(shots / "3_completion_window.png", end_form)
            say(f"completion window: {' / '.join(t for t in end_form.texts() if t)}")
            ui.click(end_form.control(cls="Button", text=PROFILE["finish_button"]))
            say(f"pressed {button_name(PROFILE['finish_button'])}")
            completed = True
            ui.wait_gone(end_form)
        else:
            time.sleep(0.3)
    code = program.wait(timeout=60)
    say(f"Update.exe of {build} ended with exit code {code}")

    after = listing(folder)
    print()
    print(f"What changed in {INSTALL} (sizes in bytes, zero-seeded CRC-32):")
    print(f"  {'file':<20} {'before':>24}   {'after':>24}")
    for name in sorted(set(before) | set(after), key=str.upper):
        old = f"{before[name][0]:>10} 0x{before[name][1]:08X}" if name in before else "-"
        new = f"{after[name][0]:>10} 0x{after[name][1]:08X}" if name in after else "-"
        mark = "" if before.get(name) == after.get(name) else "  changed"
        print(f"  {name:<20} {old:>24}   {new:>24}{mark}")
    leftovers = [p for p in (INSTALL + "\\" + PROFILE["patch_program_file"], FRONT_END + r"\yes.txt",
                             INSTALL + "\\" + success_marker(PROFILE["main_executable"])) if wine.exists(p)]
    print(f"  left behind by the front end: {', '.join(leftovers) if leftovers else 'nothing'}")
    print(f"screenshots: {', '.join(str(p) for p in sorted(shots.glob('*.png')))}")
    # The front end always ends with 0; the update succeeded when it showed
    # its completion window.
    outcome = 0 if code == 0 and completed else 1
    if not completed:
        say("the update did not complete")
finally:
    wine.close()
sys.exit(outcome)
EOF
