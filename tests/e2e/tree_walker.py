"""A second accessibility client beside the driver, as a screen reader is: it walks the whole
accessibility tree of one process, hidden branches included, every interval until it is ended.

    tree_walker.py PID COUNT_FILE [INTERVAL_S]

After each walk it writes how many walks it made to COUNT_FILE.
"""

import pathlib
import signal
import sys
import time

import pyatspi
from gi.repository import GLib


def application(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    desktop.clear_cache()
    for index in range(desktop.childCount):
        app = desktop.getChildAtIndex(index)
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def walk_as_a_reader(app, counted):
    """Every node below app, hidden branches included. Like a screen reader that holds the tree
    it read before, it asks each node for as many children as it counted then, and more if the
    node has more now."""
    stack = [app]
    while stack:
        node = stack.pop()
        node.clear_cache()
        node.getRoleName()  # a reader asks every node what it is
        try:
            count = node.childCount
        except GLib.Error:
            continue
        key = node.path
        asked = max(count, counted.get(key, 0))
        counted[key] = count
        for index in range(asked):
            try:
                child = node.getChildAtIndex(index)
            except GLib.Error:
                continue
            if child is not None:
                stack.append(child)


def main():
    pid, count_file = int(sys.argv[1]), pathlib.Path(sys.argv[2])
    interval = float(sys.argv[3]) if len(sys.argv) > 3 else 0.2
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    walks = 0
    counted = {}
    while True:
        try:
            app = application(pid)
            if app is not None:
                walk_as_a_reader(app, counted)
                walks += 1
                count_file.write_text(str(walks))
        except GLib.Error:
            pass  # the tree changed under the walk: walk it again
        time.sleep(interval)


if __name__ == "__main__":
    main()
