#!/usr/bin/env python3
"""The sizes of the Windows patch program images against their limits.

Every image must stay at or below 20,992 bytes, the shipped original's size
(the build fails past it too). The win32 image, the one that ships, must also
end before offset 20000, where the program starts looking for its payload;
the win64 image aims at 19,960 bytes or less. An image between 20,000 and
20,992 bytes must still hold no "Diff" from offset 20000 on, which
image_magic_test.py checks. Usage: image_size_test.py WIN64_IMAGE WIN32_IMAGE"""

import os
import sys

LIMIT = 20992
FIRST_RECORD_OFFSET = 20000
WIN64_AIM = 19960


def main(win64, win32):
    failed = False
    for name, path, must_end_before in (("win64", win64, None), ("win32", win32, FIRST_RECORD_OFFSET)):
        try:
            size = os.path.getsize(path)
        except OSError as error:
            print(f"FAIL {name} {path}: {error.strerror} (build it first)")
            failed = True
            continue
        problems = []
        if size > LIMIT:
            problems.append(f"more than the limit of {LIMIT} bytes")
        if must_end_before is not None and size >= must_end_before:
            problems.append(f"not below {must_end_before} bytes")
        if problems:
            failed = True
        verdict = "FAIL" if problems else "ok  "
        print(f"{verdict} {name}: {size} bytes; limit {LIMIT}, {LIMIT - size} to spare"
              + (f"; {'; '.join(problems)}" if problems else ""))
        if name == "win64" and size > WIN64_AIM:
            print(f"note win64: {size} bytes, above its aim of {WIN64_AIM}")
    return 1 if failed else 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1], sys.argv[2]))
