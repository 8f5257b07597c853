#!/usr/bin/env python3
"""CTest fixture of the Wine tests: `start DIR` brings up Xvfb and a fresh Wine
prefix under DIR, `stop DIR` ends them and removes the prefix."""

import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from winetest.session import start_session, stop_session  # noqa: E402


def main(argv: list[str]) -> int:
    if len(argv) != 3 or argv[1] not in ("start", "stop"):
        print("usage: session_fixture.py start|stop DIR", file=sys.stderr)
        return 2
    directory = Path(argv[2])
    if argv[1] == "start":
        state = start_session(directory)
        print(f"Wine session ready in {state['startup_seconds']} s: "
              f"DISPLAY=:{state['display']} WINEPREFIX={state['prefix']}")
    else:
        stop_session(directory)
        print("Wine session ended")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
