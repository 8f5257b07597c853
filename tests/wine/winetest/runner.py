"""The main program of a Wine test file."""

import sys
import unittest

from winetest.builds import build_name, missing_runtime

# The exit code that CTest reports as a skipped test (SKIP_RETURN_CODE).
SKIPPED = 77


def main() -> None:
    """unittest.main() for the build under test. Where that build cannot run
    on this machine, the test says why and ends as skipped."""
    reason = missing_runtime()
    if reason:
        print(f"skipped: the {build_name()} programs cannot run here: {reason}")
        sys.exit(SKIPPED)
    unittest.main()
