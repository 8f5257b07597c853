#!/usr/bin/env python3
"""The sizes of the Windows patch program images against their limits.

The win32 image, the one that ships, must end before offset 20000, where the
program starts looking for its payload. The win64 image may reach 22,528
bytes, its payload then right behind it; past 20,000 bytes it must still
hold no "Diff" from offset 20000 on, which image_magic_test.py checks. The
build fails past either limit too. Usage: image_size_test.py WIN64_IMAGE
WIN32_IMAGE"""

import os
import sys

LIMITS = {"win64": 22528, "win32": 19999}


def main(win64, win32):
    failed = False
    for name, path in (("win64", win64), ("win32", win32)):
        limit = LIMITS[name]
        try:
            size = os.path.getsize(path)
        except OSError as error:
            print(f"FAIL {name} {path}: {error.strerror} (build it first)")
            failed = True
            continue
        problem = size > limit
        failed = failed or problem
        print(f"{'FAIL' if problem else 'ok  '} {name}: {size} bytes; limit {limit}, {limit - size} to spare")
    return 1 if failed else 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1], sys.argv[2]))
