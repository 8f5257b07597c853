"""The settings a second configure of a Windows build must share with the
first, read from its CMakeCache.txt."""

from pathlib import Path

CACHE_KEYS = ["CMAKE_TOOLCHAIN_FILE", "CMAKE_BUILD_TYPE", "UPDATER_PAYLOAD", "UPDATER_HOST_BUILD_DIR"]


def cache_values(build: Path) -> dict[str, str]:
    values = {}
    for line in (build / "CMakeCache.txt").read_text().splitlines():
        name, _, rest = line.partition(":")
        if name in CACHE_KEYS and "=" in rest:
            values[name] = rest.split("=", 1)[1]
    return values
