#!/usr/bin/env python3
"""Reads and checks a product profile, and writes what the build takes from it.

A profile (products/<name>/product.conf) holds `key = value` lines in UTF-8;
`#` starts a comment line, blank lines are ignored, and a value runs to the
end of its line, spaces around it dropped. In texts, \\r, \\n, \\t and \\\\
stand for a carriage return, a line feed, a tab and a backslash; names and
paths are taken as written. Every key below must be there, once.

    product_profile.py PROFILE OUTDIR

writes OUTDIR/product_texts.h (the texts and names as byte strings in the
profile's code page, for the front end) and OUTDIR/product_profile.cmake
(the values the resource scripts and the manifest take, in UTF-8). On a
fault it writes nothing, names the key on standard error and exits with 1.
Tests import read_profile to drive the programs by the profile's texts.
"""
import re
import sys
from pathlib import Path

# Texts the user sees, stored in the code page.
TEXT_KEYS = (
    "application_title", "update_caption", "font_face", "folder_label", "intro_line_1", "intro_line_2",
    "target_versions", "change_button", "next_button", "cancel_button", "select_folder_caption",
    "completed_heading", "completed", "version_line_1", "version_line_2", "finish_hint", "finish_button",
    "registry_read_failed", "registry_bad_type", "patch_module_missing", "folder_missing",
    "product_missing", "product_running", "update_failed", "link_in_folder", "usage",
)
# The messages the front end fills in with one path or name.
FORMAT_KEYS = ("registry_read_failed", "registry_bad_type", "patch_module_missing", "folder_missing",
               "link_in_folder")
# Names and paths, stored in the code page as written.
NAME_KEYS = ("main_executable", "patch_program_file", "uninstall_key", "uninstall_value", "default_subfolder",
             "running_mutex")
# Values of the resources and the manifest, kept in UTF-8.
RESOURCE_KEYS = (
    "manifest_name", "manifest_description", "company_name", "product_name", "front_end_version",
    "product_version", "front_end_icon", "patch_program_caption", "patch_program_font",
    "patch_program_font_size", "patch_program_description", "patch_program_version",
    "patch_program_internal_name", "patch_program_comments", "patch_program_icon",
)
ALL_KEYS = ("code_page", "language") + TEXT_KEYS + NAME_KEYS + RESOURCE_KEYS

# The code pages whose paths the programs can split: Shift-JIS, whose lead
# bytes they know, and the single-byte ANSI code pages.
SINGLE_BYTE_CODE_PAGES = (874, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258)
CHARACTER_SETS = {932: 128, 874: 222, 1250: 238, 1251: 204, 1252: 0, 1253: 161, 1254: 162, 1255: 177,
                  1256: 178, 1257: 186, 1258: 163}

# Bytes (without the terminating zero) of the buffers and system limits
# that hold a value: LOGFONT's face name, a registry key or value name, a
# mutex name, and an ANSI path (MAX_PATH) for the install folder's files.
FACE_NAME_LIMIT = 31
REGISTRY_NAME_LIMIT = 255
MUTEX_NAME_LIMIT = 259
# running_mutex names none (empty), one or several mutexes, split by this.
MUTEX_SEPARATOR = "|"
PATH_LIMIT = 259
ROOT = "C:\\"

ESCAPES = {"r": "\r", "n": "\n", "t": "\t", "\\": "\\"}


# A locale from which Wine takes each code page as the ANSI one (it reads
# the locale's name; C.UTF-8, which every system has, gives 1252).
WINE_LOCALES = {932: "ja_JP.UTF-8", 1252: "C.UTF-8", 874: "th_TH.UTF-8", 1250: "pl_PL.UTF-8",
                1251: "ru_RU.UTF-8", 1253: "el_GR.UTF-8", 1254: "tr_TR.UTF-8", 1255: "he_IL.UTF-8",
                1256: "ar_SA.UTF-8", 1257: "lt_LT.UTF-8", 1258: "vi_VN.UTF-8"}


def wine_locale(code_page: int) -> str:
    """The LC_ALL under which a program under Wine has this ANSI code page."""
    return WINE_LOCALES[code_page]


class ProfileError(Exception):
    pass


def unescape(key: str, value: str) -> str:
    def replace(match: re.Match) -> str:
        if match.group(1) not in ESCAPES:
            raise ProfileError(f"key '{key}': unknown escape \\{match.group(1)} (\\r, \\n, \\t and \\\\ are known)")
        return ESCAPES[match.group(1)]
    return re.sub(r"\\(.)", replace, value)


def parse(text: str) -> dict[str, str]:
    values: dict[str, str] = {}
    for number, line in enumerate(text.splitlines(), 1):
        stripped = line.strip()
        if not stripped or stripped.startswith("#"):
            continue
        key, equals, value = stripped.partition("=")
        key = key.strip()
        if not equals or not key:
            raise ProfileError(f"line {number}: expected key = value")
        if key not in ALL_KEYS:
            raise ProfileError(f"key '{key}' (line {number}) is not a key of a product profile")
        if key in values:
            raise ProfileError(f"key '{key}' is given twice (line {number})")
        values[key] = unescape(key, value.strip()) if key in TEXT_KEYS else value.strip()
    missing = [key for key in ALL_KEYS if key not in values]
    if missing:
        raise ProfileError(f"key '{missing[0]}' is missing" + (f" (and {len(missing) - 1} more)" if missing[1:] else ""))
    return values


def success_marker(main_executable: str) -> str:
    """The main executable's backup name: everything from its first dot
    replaced by ".OLD", as the patch program names backups."""
    return main_executable.split(".", 1)[0] + ".OLD"


def number(key: str, value: str, base: int = 10) -> int:
    try:
        return int(value, base)
    except ValueError:
        raise ProfileError(f"key '{key}': {value!r} is not a number") from None


def check_code_page(values: dict[str, str]) -> tuple[int, str]:
    code_page = number("code_page", values["code_page"])
    if code_page != 932 and code_page not in SINGLE_BYTE_CODE_PAGES:
        raise ProfileError(f"key 'code_page': {code_page} is neither 932 nor a single-byte ANSI code page "
                           f"({', '.join(map(str, SINGLE_BYTE_CODE_PAGES))})")
    language = number("language", values["language"], 16)
    if not 0 < language <= 0xFFFF:
        raise ProfileError(f"key 'language': {values['language']} is no language identifier")
    return code_page, f"cp{code_page}"


def encoded(values: dict[str, str], codec: str) -> dict[str, bytes]:
    """Every text and name in the code page; a character it cannot hold is an error."""
    result = {}
    for key in TEXT_KEYS + NAME_KEYS:
        try:
            result[key] = values[key].encode(codec)
        except UnicodeEncodeError as error:
            raise ProfileError(f"key '{key}': code page {codec[2:]} cannot hold "
                               f"{values[key][error.start:error.end]!r}") from None
    return result


def check_lengths(stored: dict[str, bytes], mutexes: list[bytes]) -> None:
    def at_most(key: str, size: int, limit: int, what: str) -> None:
        if size > limit:
            raise ProfileError(f"key '{key}': {size} bytes, longer than {what} ({limit} bytes)")
    at_most("font_face", len(stored["font_face"]), FACE_NAME_LIMIT, "a font's face name")
    for key in ("uninstall_key", "uninstall_value"):
        at_most(key, len(stored[key]), REGISTRY_NAME_LIMIT, "a registry name")
    for name in mutexes:
        at_most("running_mutex", len(name), MUTEX_NAME_LIMIT, "a mutex name")
    folder = len(ROOT) + len(stored["default_subfolder"])
    for key in ("main_executable", "patch_program_file"):
        at_most(key, folder + len(stored[key]) + len(".OLD"), PATH_LIMIT,
                "a path in the default folder, with default_subfolder")


def mutex_names(value: str) -> list[str]:
    """The mutexes of running_mutex, in order (split before the names are
    stored: a double-byte character may end in the separator's byte)."""
    return [name.strip() for name in value.split(MUTEX_SEPARATOR)] if value.strip() else []


def check_names(values: dict[str, str]) -> None:
    for key in TEXT_KEYS + NAME_KEYS + RESOURCE_KEYS:
        if not values[key] and key != "running_mutex":
            raise ProfileError(f"key '{key}' is empty")
    if any(not name for name in mutex_names(values["running_mutex"])):
        raise ProfileError(f"key 'running_mutex': an empty name between the '{MUTEX_SEPARATOR}'s")
    for key in ("main_executable", "patch_program_file"):
        if re.search(r'[\\/:*?"<>|]', values[key]) or values[key].startswith("."):
            raise ProfileError(f"key '{key}': {values[key]!r} is not a file name")
    if values["main_executable"].upper() == values["patch_program_file"].upper():
        raise ProfileError("key 'patch_program_file': the same name as main_executable")
    subfolder = values["default_subfolder"]
    if not subfolder.endswith("\\") or subfolder.startswith("\\") or ":" in subfolder or "\\\\" in subfolder:
        raise ProfileError(f"key 'default_subfolder': {subfolder!r} is not a relative folder ending in \\")
    if "\\" in values["uninstall_key"] or "\\" in values["uninstall_value"]:
        raise ProfileError("key 'uninstall_key': one key name below Uninstall, without a backslash")
    for key in FORMAT_KEYS:
        if re.findall(r"%.", values[key]) != ["%s"]:
            raise ProfileError(f"key '{key}': needs exactly one %s and no other %")
    for key in set(TEXT_KEYS) - set(FORMAT_KEYS):
        if "%" in values[key]:
            raise ProfileError(f"key '{key}': a text that is not filled in holds no %")
    if not re.fullmatch(r"[A-Za-z0-9_.-]+", values["manifest_name"]):
        raise ProfileError("key 'manifest_name': letters, digits, '.', '_' and '-' only")


def version_numbers(key: str, value: str) -> list[int]:
    parts = value.split(".")
    if len(parts) != 4 or not all(p.isdigit() and int(p) <= 0xFFFF for p in parts):
        raise ProfileError(f"key '{key}': {value!r} is not four numbers a.b.c.d up to 65535")
    return [int(p) for p in parts]


def check_resources(values: dict[str, str], folder: Path) -> None:
    for key in ("front_end_version", "product_version", "patch_program_version"):
        version_numbers(key, values[key])
    size = number("patch_program_font_size", values["patch_program_font_size"])
    if not 1 <= size <= 72:
        raise ProfileError(f"key 'patch_program_font_size': {size} is no point size")
    if len(values["patch_program_font"].encode("utf-16-le")) // 2 > FACE_NAME_LIMIT:
        raise ProfileError(f"key 'patch_program_font': longer than a font's face name ({FACE_NAME_LIMIT})")
    for key in ("front_end_icon", "patch_program_icon"):
        icon = folder / values[key]
        if not icon.is_file() or icon.read_bytes()[:4] != b"\0\0\1\0":
            raise ProfileError(f"key '{key}': {icon} is not an icon file")


def read_profile(path: Path) -> dict[str, str]:
    """The profile's values, checked; raises ProfileError naming the key."""
    values = parse(path.read_text(encoding="utf-8"))
    _, codec = check_code_page(values)
    stored = encoded(values, codec)
    check_names(values)
    check_lengths(stored, [name.encode(codec) for name in mutex_names(values["running_mutex"])])
    check_resources(values, path.parent)
    return values


def c_literal(data: bytes) -> str:
    """A C string literal of the bytes; octal escapes, which never run on
    into the character behind them."""
    out = []
    for byte in data:
        if byte in (0x22, 0x5C):
            out.append("\\" + chr(byte))
        elif 0x20 <= byte < 0x7F and byte != 0x3F:  # no "?", which could start a trigraph
            out.append(chr(byte))
        else:
            out.append(f"\\{byte:03o}")
    return '"' + "".join(out) + '"'


def texts_header(values: dict[str, str]) -> str:
    code_page = int(values["code_page"])
    stored = encoded(values, f"cp{code_page}")
    stored["success_marker"] = success_marker(values["main_executable"]).encode(f"cp{code_page}")
    lines = ["// The product's texts and names in its code page, made from its profile", "// by scripts/product_profile.py.",
             "#pragma once", "", f"#define PRODUCT_CODE_PAGE {code_page}",
             ]
    for key, data in stored.items():
        lines.append(f"#define PRODUCT_{key.upper()} {c_literal(data)}")
    # The running product's mutexes, each a string literal and a comma.
    mutexes = [name.encode(f"cp{code_page}") for name in mutex_names(values["running_mutex"])]
    names = "".join(f"{c_literal(name)}, " for name in mutexes)
    lines.append(f"#define PRODUCT_RUNNING_MUTEXES {names}")
    return "\n".join(lines) + "\n"


def rc_text(value: str) -> str:
    """A resource script string: quotes doubled, backslashes escaped."""
    return value.replace("\\", "\\\\").replace('"', '""')


def wide_escaped(value: str) -> str:
    """A resource script wide string with every character past ASCII (and a
    hex digit right behind one) as \\xNNNN."""
    out, escaped = [], False
    for character in value:
        escaped = ord(character) > 0x7E or (escaped and character in "0123456789abcdefABCDEF")
        out.append(f"\\x{ord(character):04X}" if escaped else rc_text(character))
    return "".join(out)


def xml_text(value: str) -> str:
    return value.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;").replace('"', "&quot;")


def cmake_values(values: dict[str, str], folder: Path) -> str:
    language = int(values["language"], 16)
    derived = {
        "LANGUAGE_BLOCK": f"{language:04X}04B0",
        "LANGUAGE_ID": f"0x{language:04X}",
        "LANGUAGE_PAIR": f"0x{language & 0x3FF:02X}, 0x{language >> 10:02X}",
        "FRONT_END_ICON": (folder / values["front_end_icon"]).resolve().as_posix(),
        "PATCH_PROGRAM_ICON": (folder / values["patch_program_icon"]).resolve().as_posix(),
        "PATCH_PROGRAM_CAPTION_WIDE": wide_escaped(values["patch_program_caption"]),
        "PATCH_PROGRAM_FONT_WIDE": wide_escaped(values["patch_program_font"]),
        "MANIFEST_NAME_XML": xml_text(values["manifest_name"]),
        "MANIFEST_DESCRIPTION_XML": xml_text(values["manifest_description"]),
        "CODE_PAGE": values["code_page"],
        "CHARACTER_SET": str(CHARACTER_SETS[int(values["code_page"])]),
    }
    for key in ("front_end_version", "product_version", "patch_program_version"):
        derived[key.upper() + "_NUMBERS"] = ", ".join(map(str, version_numbers(key, values[key])))
    for key in ("application_title", "company_name", "product_name", "front_end_version", "product_version",
                "patch_program_description", "patch_program_version", "patch_program_internal_name",
                "patch_program_comments", "patch_program_font_size"):
        derived[key.upper()] = rc_text(values[key])
    lines = ["# Made from the product profile by scripts/product_profile.py."]
    for name, value in derived.items():
        quoted = value.replace("\\", "\\\\").replace('"', '\\"').replace("$", "\\$").replace(";", "\\;")
        lines.append(f'set(PRODUCT_{name} "{quoted}")')
    return "\n".join(lines) + "\n"


def write_if_changed(path: Path, text: str) -> None:
    """Written only when it differs, so that an unchanged profile rebuilds nothing."""
    if not path.is_file() or path.read_text(encoding="utf-8") != text:
        path.write_text(text, encoding="utf-8")


def main(argv: list[str]) -> int:
    if len(argv) != 3:
        print("usage: product_profile.py PROFILE OUTDIR", file=sys.stderr)
        return 2
    profile, out = Path(argv[1]), Path(argv[2])
    try:
        values = read_profile(profile)
    except (OSError, UnicodeDecodeError) as error:
        print(f"product profile {profile}: {error}", file=sys.stderr)
        return 1
    except ProfileError as error:
        print(f"product profile {profile}: {error}", file=sys.stderr)
        return 1
    out.mkdir(parents=True, exist_ok=True)
    write_if_changed(out / "product_texts.h", texts_header(values))
    write_if_changed(out / "product_profile.cmake", cmake_values(values, profile.parent))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
