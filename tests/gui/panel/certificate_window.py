#!/usr/bin/python3
"""The certificate as a sighted user and a screen reader meet it in the
running program, over the accessibility bus: the device's name and expiry
shown under the status while sealing, the details dialog saying what
openssl says, and the real chooser listing certificates whatever the case of
their names, in the folder of the last one; and a file dragged from another
program and dropped on the window chosen."""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.parse

import pyatspi
from gi.repository import GLib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from atspi_walk import app_on_bus, check, failures, wait_for, walk  # noqa: E402


def top_level(app, name):
    """The application's window named `name`, without walking the others."""
    try:
        count = app.childCount
    except Exception:
        return None
    for index in range(count):
        try:
            child = app.getChildAtIndex(index)
            if child is not None and child.name == name:
                return child
        except Exception:
            continue
    return None


def find(root, role, name=None, showing=False):
    for node in walk(root):
        try:
            if node.getRole() != role or (name is not None and node.name != name):
                continue
            if showing and not node.getState().contains(pyatspi.STATE_SHOWING):
                continue
            return node
        except Exception:
            continue
    return None


def text_of(node):
    return node.queryText().getText(0, -1)


def openssl(cert, *options):
    return subprocess.run(["openssl", "x509", "-noout", "-in", cert, "-nameopt", "RFC2253",
                           "-nameopt", "-esc_msb"] + list(options), check=True,
                          capture_output=True, text=True).stdout.strip()


def after(line, label):
    return line[line.index(label + "=") + len(label) + 1:]


def click(node):
    """A click of the mouse in the middle of `node`, as a user gives it: a
    modal dialog opened or closed by an action over the bus leaves the
    program answering the bus no more. False when there is no `node`."""
    if node is None:
        return False
    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    subprocess.run(["xdotool", "mousemove", str(box.x + box.width // 2),
                    str(box.y + box.height // 2), "click", "1"], check=True)
    return True


def check_details(app, cert):
    if not click(find(app, pyatspi.ROLE_PUSH_BUTTON, "Details...", showing=True)):
        failures.append("no Details... button shown")
        return
    dialog = None

    def opened():
        nonlocal dialog
        dialog = top_level(app, "Device Certificate")
        return dialog is not None

    if not wait_for(opened):
        failures.append("Details... opened no dialog named Device Certificate")
        return
    expected = {
        "Subject": after(openssl(cert, "-subject"), "subject"),
        "Issuer": after(openssl(cert, "-issuer"), "issuer"),
        "SHA-1 fingerprint": after(openssl(cert, "-fingerprint", "-sha1"), "sha1 Fingerprint"),
        "SHA-256 fingerprint": after(openssl(cert, "-fingerprint", "-sha256"),
                                     "sha256 Fingerprint"),
        "Key identifier": openssl(cert, "-ext", "subjectKeyIdentifier").splitlines()[1].strip(),
        "Key": "RSA 2048",
    }
    for name, value in expected.items():
        field = find(dialog, pyatspi.ROLE_TEXT, name)
        check(field is not None and text_of(field) == value,
              "details field %s shows %r, openssl says %r"
              % (name, field and text_of(field), value))
    end = after(openssl(cert, "-enddate"), "notAfter")
    end = subprocess.run(["date", "-u", "-d", end, "+%Y-%m-%d %H:%M:%S UTC"], check=True,
                         capture_output=True, text=True).stdout.strip()
    field = find(dialog, pyatspi.ROLE_TEXT, "Valid until")
    check(field is not None and text_of(field) == end,
          "valid until %r, openssl says %r" % (field and text_of(field), end))
    check(click(find(dialog, pyatspi.ROLE_PUSH_BUTTON, "Close")), "no Close button")
    check(wait_for(lambda: top_level(app, "Device Certificate") is None),
          "the details dialog did not close")


def check_chooser(app, listed, hidden):
    if not click(find(app, pyatspi.ROLE_PUSH_BUTTON, "Choose Certificate...")):
        failures.append("no Choose Certificate... button")
        return
    chooser = None

    def opened():
        nonlocal chooser
        chooser = top_level(app, "Choose a device's encryption certificate")
        return chooser is not None

    if not wait_for(opened):
        failures.append("the chooser never showed up")
        return

    def cells():
        return {node.name for node in walk(chooser) if node.getRole() == pyatspi.ROLE_TABLE_CELL}

    seen = set()

    def all_listed():
        nonlocal seen
        seen = cells()
        return set(listed) <= seen

    check(wait_for(all_listed), "the chooser lists %r, not all of %r" % (sorted(seen), listed))
    for name in hidden:
        check(name not in seen, "the chooser lists %s" % name)
    check(click(find(chooser, pyatspi.ROLE_PUSH_BUTTON, "Cancel")), "no Cancel button")
    check(wait_for(lambda: top_level(app, "Choose a device's encryption certificate") is None),
          "the chooser did not close")


def drag_source(uri, x, y):
    """Another program, as a file manager is, offering `uri` to drag from
    its window at `x`, `y`."""
    import gi
    gi.require_version("Gtk", "3.0")
    gi.require_version("Gdk", "3.0")
    from gi.repository import Gdk, Gtk
    window = Gtk.Window(title="drag source")
    window.set_default_size(160, 120)
    window.move(x, y)
    box = Gtk.EventBox()
    box.add(Gtk.Label(label="file"))
    window.add(box)
    box.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [], Gdk.DragAction.COPY)
    box.drag_source_add_uri_targets()
    box.connect("drag-data-get", lambda w, c, data, i, t: data.set_uris([uri]))
    box.connect("drag-end", lambda *args: Gtk.main_quit())
    window.connect("map-event", lambda *args: print("ready", flush=True))
    window.show_all()
    Gtk.main()
    return 0


def check_real_drop(app, path):
    """A file dragged from another program and dropped on the barcode."""
    screen = subprocess.run(["xdotool", "getdisplaygeometry"], check=True,
                            capture_output=True, text=True).stdout.split()
    corner = (int(screen[0]) - 200, int(screen[1]) - 160)
    source = subprocess.Popen([sys.executable, __file__, "--drag-source",
                               "file://" + urllib.parse.quote(path), str(corner[0]),
                               str(corner[1])], stdout=subprocess.PIPE, text=True)
    try:
        check(source.stdout.readline().strip() == "ready", "the drag source never showed")
        image = find(app, pyatspi.ROLE_IMAGE)
        box = image.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        target = (box.x + box.width // 2, box.y + box.height // 2)
        start = (corner[0] + 80, corner[1] + 60)
        # The pointer moves as a hand does: pressed, past GTK's threshold,
        # over to the window in steps the drag follows, released.
        steps = ["mousemove", str(start[0]), str(start[1]), "mousedown", "1"]
        for i in range(1, 21):
            x = start[0] + (target[0] - start[0]) * i // 20
            y = start[1] + (target[1] - start[1]) * i // 20
            steps += ["sleep", "0.05", "mousemove", str(x), str(y)]
        steps += ["sleep", "0.2", "mouseup", "1"]
        subprocess.run(["xdotool"] + steps, check=True)
        field = find(app, pyatspi.ROLE_TEXT, "Device certificate file")
        check(wait_for(lambda: text_of(field) == path),
              "the dropped file is not chosen: the field shows %r" % text_of(field))
        summary = "Device: Quorell test EC device, valid until 2126-11-21."
        check(wait_for(lambda: find(app, pyatspi.ROLE_LABEL, summary, showing=True)),
              "no label showing %r after the drop" % summary)
    finally:
        source.kill()
        source.wait()


def main(program, fixtures):
    home = tempfile.mkdtemp()
    try:
        devices = os.path.join(home, "devices")
        os.mkdir(devices)
        cert = os.path.join(devices, "DEVICE2.PEM")
        shutil.copy(os.path.join(fixtures, "rsa-cert.pem"), cert)
        shutil.copy(os.path.join(fixtures, "ec-cert.pem"), os.path.join(devices, "lobby.CER"))
        shutil.copy(os.path.join(fixtures, "rsa-cert.pem"), os.path.join(devices, "door.Crt"))
        with open(os.path.join(devices, "notes.txt"), "w") as notes:
            notes.write("not a certificate\n")
        with open(os.path.join(home, "Quorell.conf"), "w") as config:
            config.write("[ApplicationState]\nLastCertificateFile=%s\nPasswordEncrypted=1\n"
                         % cert)
        env = dict(os.environ, XDG_CONFIG_HOME=home, HOME=home, LC_ALL="C", TZ="UTC")
        env.pop("NO_AT_BRIDGE", None)
        env.pop("LANGUAGE", None)
        window = subprocess.Popen([program], env=env)
        try:
            app = app_on_bus("quorell", lambda app: find(app, pyatspi.ROLE_IMAGE) is not None)
            if app is None:
                print("the program never showed up on the accessibility bus")
                return 1
            summary = "Device: Quorell test device, valid until 2126-11-21."
            check(wait_for(lambda: find(app, pyatspi.ROLE_LABEL, summary, showing=True)),
                  "no label showing %r" % summary)
            check_chooser(app, ["DEVICE2.PEM", "lobby.CER", "door.Crt"], ["notes.txt"])
            check_details(app, cert)
            check_real_drop(app, os.path.join(devices, "lobby.CER"))
        finally:
            window.terminate()
            window.wait()
    finally:
        shutil.rmtree(home, ignore_errors=True)
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    if sys.argv[1] == "--drag-source":
        sys.exit(drag_source(sys.argv[2], int(sys.argv[3]), int(sys.argv[4])))
    sys.exit(main(sys.argv[1], sys.argv[2]))
