"""What the accessibility-bus tests share: their list of failures, waiting
on a condition while the bus's events are served, and a walk of the tree."""
import time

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
