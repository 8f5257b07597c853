#!/usr/bin/env python3
"""Fetches the source of liblzma (Debian's source package xz-utils of
bookworm, upstream version 5.4.1) with `apt-get source` through a private apt
configuration, into a cache folder outside the tracked files (default
build/third_party). The build compiles the library from it (cmake/liblzma.cmake);
its license, the package's debian/copyright, stays with the source and is
copied beside each build.

    python3 scripts/fetch_liblzma_source.py [--cache DIR]

Does nothing when the cache already holds that version. Prints the folder of
the unpacked source as its last line."""

import argparse
import shutil
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from debian_archive import KEYRING, PrivateApt, archive_address, machine_codename  # noqa: E402

PACKAGE = "xz-utils"
# bookworm's signed index is verified by the archive keyring of both Debian
# 12 and Debian 13, so either machine fetches the same source.
SUITE = "bookworm"
UPSTREAM_VERSION = "5.4.1"
ROOT = Path(__file__).resolve().parents[1]


def debian_version(apt: PrivateApt) -> str:
    """The suite's version of the package, which must be of the pinned
    upstream version (only its Debian revision may move on in the suite)."""
    version = apt.version(PACKAGE, SUITE)
    if version is None or version.split("-", 1)[0] != UPSTREAM_VERSION:
        raise SystemExit(f"fetch_liblzma_source: {SUITE} holds {PACKAGE} {version}, "
                         f"not of the pinned upstream version {UPSTREAM_VERSION}")
    return version


def fetch(cache: Path) -> Path:
    source = cache / f"{PACKAGE}-{UPSTREAM_VERSION}"
    stamp = cache / f"{PACKAGE}.fetched"
    if stamp.is_file() and (source / "debian" / "copyright").is_file():
        return source
    if not KEYRING.is_file():
        raise SystemExit(f"fetch_liblzma_source: {KEYRING} is missing (package debian-archive-keyring)")
    address = archive_address([SUITE, machine_codename()])
    if address is None:
        raise SystemExit(f"fetch_liblzma_source: no apt source of this machine carries {SUITE} "
                         "or the machine's own release")
    apt = PrivateApt(cache / "apt", ["amd64"])
    apt.set_sources("deb-src", address, [SUITE])
    apt.update()
    version = debian_version(apt)
    download = cache / "download"
    shutil.rmtree(download, ignore_errors=True)
    apt.source(PACKAGE, version, download)
    shutil.rmtree(source, ignore_errors=True)
    (download / source.name).rename(source)
    stamp.write_text(f"{PACKAGE} {version} from {address} {SUITE}\n")
    return source


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--cache", default=str(ROOT / "build" / "third_party"),
                        help="cache folder for the source and the private apt (default build/third_party)")
    args = parser.parse_args()
    cache = Path(args.cache).resolve()
    cache.mkdir(parents=True, exist_ok=True)
    print(fetch(cache))


if __name__ == "__main__":
    main()
