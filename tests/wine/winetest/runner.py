"""The main program of a Wine test file."""

import sys
import unittest

from winetest.builds import build_name, missing_runtime

# The exit code that CTest reports as a skipped test (SKIP_RETURN_CODE).
SKIPPED = 77

# Once in a few hundred starts, Wine fails to bring up a new process and
# CreateProcess answers ERROR_INTERNAL_ERROR (1359), which Windows never
# gives for a program that exists; the front end then shows its box for a
# command it could not start. A test that failed with that box on screen is
# run once more, and says so; any other failure stands as it is.
WINE_COULD_NOT_START = "Exec Error1359"


def _failed_for_wine(result: unittest.TestResult) -> list[unittest.TestCase]:
    return [test for test, text in result.failures + result.errors
            if WINE_COULD_NOT_START in text and isinstance(test, unittest.TestCase)]


def main() -> None:
    """unittest.main() for the build under test. Where that build cannot run
    on this machine, the test says why and ends as skipped."""
    reason = missing_runtime()
    if reason:
        print(f"skipped: the {build_name()} programs cannot run here: {reason}")
        sys.exit(SKIPPED)
    program = unittest.main(exit=False)
    result = program.result
    again = _failed_for_wine(result)
    if not again or len(again) != len(result.failures) + len(result.errors):
        sys.exit(0 if result.wasSuccessful() else 1)
    for test in again:
        print(f"\n{test.id()}: Wine could not start a process ({WINE_COULD_NOT_START}); running it once more",
              flush=True)
    rerun = unittest.TextTestRunner(verbosity=program.verbosity).run(
        unittest.TestSuite(type(test)(test._testMethodName) for test in again))
    sys.exit(0 if rerun.wasSuccessful() else 1)
