"""What another user does in the race tests beside their Windows racer:
putting a link where the racer has moved a folder away."""

import os
import threading
import time
from pathlib import Path


class LinkPlanter(threading.Thread):
    """Puts the link in the folder's place as soon as the racer has moved
    the folder away."""

    def __init__(self, folder: Path, moved: Path, target: Path):
        super().__init__(daemon=True)
        self.folder, self.moved, self.target = folder, moved, target
        self.done = threading.Event()
        self.planted = False

    def run(self) -> None:
        while not self.done.is_set():
            if self.moved.exists():
                os.symlink(self.target, self.folder)
                self.planted = True
                return
            time.sleep(0.0002)
