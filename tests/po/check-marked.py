#!/usr/bin/env python3
"""Finds texts the window shows that are not marked for translation.

A string literal is shown to the user when it is an argument, at any depth,
of a call that puts text on the screen (the log, message boxes, dialogs,
labels, the status bar, the printf-style formatting of such a text). It is
marked when a translation call or a no-op marker encloses it. Literals with
no letters left once format specifiers and escapes are taken out ("%s",
"\\n") and the names below are not language.

Usage: check-marked.py DIR...          lists unmarked texts, fails if any
       check-marked.py --self-check F  checks the finder against a fixture
                                       whose lines that hold an unmarked text
                                       end in "// expect: unmarked"
"""
import os
import re
import sys

# Calls whose text arguments reach the screen; a declaration such as
# `wxMessageDialog box(...)` counts as a call of its type.
SINKS = {
    "wxLogError", "wxLogWarning", "wxLogMessage", "wxLogInfo", "wxLogStatus",
    "Log", "wxMessageBox", "wxMessageDialog", "wxRichMessageDialog", "wxFileDialog",
    "wxDirDialog", "wxTextEntryDialog", "wxPasswordEntryDialog", "wxSingleChoiceDialog",
    "SetStatusText", "SetTitle", "SetLabel", "SetLabelText", "SetMessage",
    "SetExtendedMessage", "SetToolTip", "SetHelpString", "SetDescription", "Printf",
    "AddTool", "Append", "Insert", "Prepend", "wxStaticText", "wxButton", "wxCheckBox",
    "wxRadioButton", "wxStaticBox", "wxStaticBoxSizer", "FailureText",
}
# The program's own dialogs take their title as a text too.
SINK_PATTERN = re.compile(r"^\w*Dialog$")
MARKERS = {
    "_", "wxTRANSLATE", "wxPLURAL", "wxGETTEXT_IN_CONTEXT", "wxGETTEXT_IN_CONTEXT_PLURAL",
    "wxGetTranslation", "Translatable",
}
# Names, not language: the product's name and the toolkit's window names,
# and the export's default file name.
NOT_LANGUAGE = {"Quorell", "panel", "text", "staticText", "button", "check", "filedlg",
                "password.png"}

TOKEN = re.compile(
    r'(?P<string>(?:u8|u|U|L)?"(?:\\.|[^"\\\n])*")'
    r"|(?P<char>'(?:\\.|[^'\\\n])+')"
    r"|(?P<comment>//[^\n]*|/\*.*?\*/)"
    r"|(?P<pre>^[ \t]*#[^\n]*)"
    r"|(?P<name>[A-Za-z_]\w*)"
    r"|(?P<open>\()|(?P<close>\))"
    r"|(?P<other>[^\s\w\"'()])",
    re.S | re.M,
)
FORMAT = re.compile(r"%[-+ #0-9.*]*(?:hh|h|ll|l|z|j|t|L)?[a-zA-Z%]|\\.")


def literal_value(token):
    return token[token.index('"') + 1:-1]


def is_language(text):
    if text in NOT_LANGUAGE:
        return False
    return re.search(r"[A-Za-z]", FORMAT.sub("", text)) is not None


def is_sink(name):
    return name in SINKS or SINK_PATTERN.match(name) is not None


def unmarked(source):
    """(line, text) of each unmarked literal the user sees."""
    found = []
    stack = []  # per open parenthesis: the names before it
    previous = []  # the last two names, reset by anything but a name
    for match in TOKEN.finditer(source):
        kind = match.lastgroup
        if kind in ("comment", "pre"):
            continue
        if kind == "name":
            previous = (previous + [match.group()])[-2:]
            continue
        if kind == "open":
            stack.append(previous)
        elif kind == "close":
            if stack:
                stack.pop()
        elif kind == "string":
            text = literal_value(match.group())
            names = [n for names in stack for n in names]
            if (is_language(text) and not any(n in MARKERS for n in names)
                    and any(is_sink(n) for n in names)):
                found.append((source.count("\n", 0, match.start()) + 1, text))
        previous = []
    return found


def sources(roots):
    for root in roots:
        for folder, _, files in os.walk(root):
            for name in sorted(files):
                if name.endswith((".cpp", ".h")):
                    yield os.path.join(folder, name)


def self_check(fixture):
    with open(fixture, encoding="utf-8") as f:
        source = f.read()
    expected = {n for n, line in enumerate(source.split("\n"), 1)
                if line.rstrip().endswith("// expect: unmarked")}
    reported = {line for line, _ in unmarked(source)}
    status = 0
    for line in sorted(expected - reported):
        print(f"FAIL: {fixture}:{line}: unmarked text not found")
        status = 1
    for line in sorted(reported - expected):
        print(f"FAIL: {fixture}:{line}: reported, but the text is marked or not shown")
        status = 1
    if not expected:
        print(f"FAIL: {fixture} expects nothing")
        status = 1
    return status


def main(argv):
    if len(argv) == 3 and argv[1] == "--self-check":
        return self_check(argv[2])
    if len(argv) < 2:
        print(__doc__)
        return 2
    status = 0
    count = 0
    for path in sources(argv[1:]):
        count += 1
        with open(path, encoding="utf-8") as f:
            for line, text in unmarked(f.read()):
                print(f'{path}:{line}: "{text}" is shown but not marked for translation')
                status = 1
    if count == 0:
        print("FAIL: no sources under " + " ".join(argv[1:]))
        return 1
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv))
