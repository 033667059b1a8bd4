"""What the accessibility-bus tests share: their list of failures, waiting
on a condition while the bus's events are served, a walk of the tree and
the program found on the bus."""
import time

import pyatspi
from gi.repository import GLib

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)


def wait_for(condition, seconds=20.0):
    end = time.time() + seconds
    context = GLib.MainContext.default()
    while time.time() < end:
        if condition():
            return True
        while context.iteration(False):
            pass
        time.sleep(0.05)
    return condition()


def walk(node, depth=0):
    if node is None or depth > 60:
        return
    yield node
    try:
        count = node.childCount
    except Exception:
        return
    # One child at a time: a window just closed may still be listed, and
    # asking it anything times out.
    for index in range(count):
        try:
            child = node.getChildAtIndex(index)
        except Exception:
            continue
        yield from walk(child, depth + 1)


def app_on_bus(name, ready, seconds=30.0):
    """The application called `name` on the bus once `ready(app)` holds, or None."""
    app = None

    def found():
        nonlocal app
        for candidate in pyatspi.Registry.getDesktop(0):
            if candidate is not None and candidate.name == name:
                app = candidate
        return app is not None and ready(app)

    return app if wait_for(found, seconds) else None
