"""What a build folder's CMake cache says about the payload it carries."""

import re
from pathlib import Path


def cache_value(build: Path, name: str) -> str:
    match = re.search(rf"^{name}:[A-Z]+=(.*)$", (build / "CMakeCache.txt").read_text(), re.MULTILINE)
    return match.group(1) if match else ""


def sample_product(build: Path) -> Path | None:
    """The synthetic product versions the built-in sample payload was made
    from; None when the build carries a payload of its own."""
    if cache_value(build, "UPDATER_PAYLOAD"):
        return None
    return Path(cache_value(build, "UPDATER_HOST_BUILD_DIR")) / "sample_payload" / "product"
