#!/usr/bin/env python3
"""CTest fixture of the Wine tests: `start BASE` brings up Xvfb and a fresh
Wine prefix for the calling ctest run under BASE/run-<ctest pid>, `stop BASE`
ends them and removes the prefix (the logs stay until a later run starts)."""

import os
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from winetest.session import (end_finished_runs, run_directory, start_session,  # noqa: E402
                              stop_session)


def main(argv: list[str]) -> int:
    if len(argv) != 3 or argv[1] not in ("start", "stop"):
        print("usage: session_fixture.py start|stop BASE", file=sys.stderr)
        return 2
    base = Path(argv[2])
    # The fixture's tests are children of ctest, and so are the Wine tests.
    directory = run_directory(base, os.getppid())
    if argv[1] == "start":
        end_finished_runs(base)
        state = start_session(directory)
        print(f"Wine session ready in {state['startup_seconds']} s: "
              f"DISPLAY=:{state['display']} WINEPREFIX={state['prefix']}")
    else:
        stop_session(directory)
        print(f"Wine session ended; its logs are in {directory}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
