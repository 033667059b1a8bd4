#!/usr/bin/python3
"""The running program as a screen reader sees it over the accessibility bus:
the controls' names and roles, the barcode an image that says what it
carries, and the typed password nowhere in the tree, masked or revealed
(but in the revealed field's own text)."""
import os
import subprocess
import sys
import tempfile
import time

import pyatspi
from gi.repository import GLib

TYPED = "Typed-Secret-42"
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from atspi_walk import app_on_bus, check, failures, wait_for, walk  # noqa: E402


def words_of(node):
    said = [node.name or "", node.description or ""]
    try:
        text = node.queryText()
        said.append(text.getText(0, -1))
    except NotImplementedError:
        pass
    return said


def find(app, role, name=None):
    for node in walk(app):
        if node.getRole() == role and (name is None or node.name == name):
            return node
    return None


def expect_password_nowhere(app, own=None):
    seen = 0
    for node in walk(app):
        seen += 1
        for words in words_of(node):
            if TYPED in words and not (own is not None and node == own and words != node.name
                                       and words != node.description):
                failures.append("password in %s %r" % (node.getRoleName(), words))
    check(seen > 20, "the walk reached %d objects only" % seen)


def main(program):
    home = tempfile.mkdtemp()
    env = dict(os.environ, XDG_CONFIG_HOME=home, HOME=home)
    env.pop("NO_AT_BRIDGE", None)
    window = subprocess.Popen([program], env=env)
    try:
        app = app_on_bus("quorell", lambda app: find(app, pyatspi.ROLE_IMAGE) is not None)
        if app is None:
            print("the program never showed up on the accessibility bus")
            return 1
        barcode = find(app, pyatspi.ROLE_IMAGE)
        check(barcode.name == "QR code", "barcode named %r" % barcode.name)
        check(find(app, pyatspi.ROLE_TEXT, "Device certificate file") is not None,
              "no certificate path field named as such")
        masked = find(app, pyatspi.ROLE_PASSWORD_TEXT)
        check(masked is not None, "no password-text field")

        masked.queryEditableText().setTextContents(TYPED)
        check(wait_for(lambda: barcode.description == "password, 15 characters"),
              "barcode described as %r" % barcode.description)
        check(wait_for(lambda: any(
            "Unencrypted Password: 15 characters" in (n.name or "") for n in walk(app))),
            "the status bar's text is not readable")
        expect_password_nowhere(app)

        # The status is a live region, and turning red is an event on it.
        status = find(app, pyatspi.ROLE_LABEL, "Password WILL NOT be encrypted.")
        check(status is not None and "live:polite" in status.getAttributes(),
              "the status is no live region")
        heard = []

        def listen(event):
            if "Choose a valid certificate" in str(event.any_data) + (event.source.name or ""):
                heard.append(event.type)

        pyatspi.Registry.registerEventListener(listen, "object:property-change:accessible-name",
                                               "object:text-changed")
        find(app, pyatspi.ROLE_CHECK_BOX, "Encrypt password").queryAction().doAction(0)
        check(wait_for(lambda: heard), "turning red raised no event on the status")
        find(app, pyatspi.ROLE_CHECK_BOX, "Encrypt password").queryAction().doAction(0)

        reveal = find(app, pyatspi.ROLE_PUSH_BUTTON, "Reveal Password")
        reveal.queryAction().doAction(0)
        revealed = None

        def shown():
            nonlocal revealed
            revealed = find(app, pyatspi.ROLE_TEXT, "Password")
            return revealed is not None and revealed.getState().contains(pyatspi.STATE_SHOWING)

        check(wait_for(shown), "no shown field named Password after revealing")
        if revealed is not None:
            check(revealed.queryText().getText(0, -1) == TYPED, "revealed text differs")
            expect_password_nowhere(app, revealed)
    finally:
        window.terminate()
        window.wait()
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
