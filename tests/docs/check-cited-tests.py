#!/usr/bin/env python3
"""Checks that every test the documents cite exists.

The documents (README.md, docs/, man/, data/guide.html.in) name tests in
backticks or <code>: a test (`EmptyPool`, `StoreFiles.TwoWritersKeepBothKeys`),
a case of one (`GarbageInEveryKey/Zero`, `/Negative`) or a file under
tests/. Each name's parts must occur as words in the test sources (tests/,
fuzz/), and each file must exist. Settings keys (`Preferences/PrintSize`,
or `PrintSize` alone), file names with an extension and constants in
capitals are not test names.

Usage: check-cited-tests.py ROOT [MORE_DOCUMENTS...]
"""

import pathlib
import re
import sys

CITED = re.compile(r"`([^`\s]+)`|<code>([^<\s]+)</code>")
TEST_NAME = re.compile(r"^/?[A-Z][A-Za-z0-9]*(?:[./][A-Za-z0-9]+)*$")
SOURCE_SUFFIXES = {".cpp", ".h", ".sh", ".py", ".cmake", ".txt"}


def documents(root, more):
    found = [root / "README.md", root / "data" / "guide.html.in"]
    found += sorted((root / "docs").glob("**/*.md"))
    found += sorted((root / "man").glob("*.1"))
    return [p for p in found if p.is_file()] + [pathlib.Path(m) for m in more]


def source_words(root):
    words = set()
    for folder in ("tests", "fuzz"):
        for path in (root / folder).rglob("*"):
            if path.is_file() and (path.suffix in SOURCE_SUFFIXES or path.name == "CMakeLists.txt"):
                text = path.read_text(encoding="utf-8", errors="replace")
                words.update(re.findall(r"[A-Za-z0-9_]+", text))
    return words


def settings_names(root):
    """The groups and names of the settings keys, as the program defines them."""
    text = (root / "src" / "core" / "settings" / "SettingsKeys.cpp").read_text(encoding="utf-8")
    names = set()
    for key in re.findall(r'"([A-Za-z]+)/([A-Za-z]+)"', text):
        names.update(key)
    return names


def is_test_name(name, settings):
    if not TEST_NAME.match(name) or not re.search(r"[a-z]", name):
        return False
    first = name.lstrip("/").split("/")[0].split(".")[0]
    if first in settings:
        return False
    # A file name such as CMakeLists.txt.
    return not re.search(r"\.[a-z]+$", name)


def main(argv):
    if len(argv) < 2:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    root = pathlib.Path(argv[1])
    words = source_words(root)
    settings = settings_names(root)
    missing = []
    for doc in documents(root, argv[2:]):
        for number, line in enumerate(doc.read_text(encoding="utf-8").splitlines(), 1):
            for match in CITED.finditer(line):
                name = match.group(1) or match.group(2)
                if name.startswith("tests/"):
                    if not (root / name.rstrip("/")).exists():
                        missing.append((doc, number, name))
                elif is_test_name(name, settings):
                    parts = [p for p in re.split(r"[./]", name) if p]
                    if not all(p in words for p in parts):
                        missing.append((doc, number, name))
    for doc, number, name in missing:
        print(f"{doc}:{number}: cites {name}, which no test has")
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
