#!/usr/bin/env python3
"""No patch program image may hold the record magic "Diff" at or after offset
20000: the program looks for its first record from there and would take those
bytes for it. Usage: image_magic_test.py IMAGE..."""

import sys

MAGIC = b"Diff"
FIRST_RECORD_OFFSET = 20000


def main(paths):
    failed = False
    for path in paths:
        try:
            image = open(path, "rb").read()
        except OSError as error:
            print(f"FAIL {path}: {error.strerror} (build it first)")
            failed = True
            continue
        at = image.find(MAGIC, FIRST_RECORD_OFFSET)
        if at >= 0:
            print(f"FAIL {path}: {MAGIC!r} at offset {at}")
            failed = True
        else:
            print(f"ok   {path}: {len(image)} bytes, no {MAGIC!r} from offset {FIRST_RECORD_OFFSET}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
