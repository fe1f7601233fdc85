#!/usr/bin/env python3
"""Checks that the documents still lead where they say: every relative link
of README.md, CONTRIBUTING.md and docs/*.md names a file or folder of the
checkout, an anchor (#x) names a heading of its file, and every path under
scripts/, bench/ or another top folder of the checkout that they name in
their text or commands exists.

    doc_links_test.py SOURCE_DIR
"""
import glob
import os
import re
import sys

# [text](target) and ![alt](target); a title after the target is allowed.
LINK = re.compile(r"!?\[[^\]]*\]\(([^)\s]+)(?:\s+\"[^\"]*\")?\)")
FENCE = re.compile(r"^```.*?^```", re.M | re.S)
CODE_SPAN = re.compile(r"`[^`\n]*`")
HEADING = re.compile(r"^#{1,6}\s+(.*?)\s*#*\s*$", re.M)
# A path of the checkout as the documents write it: a top folder, then
# names, perhaps with a * of a shell pattern; not the tail of a longer path.
TOP_FOLDERS = ("scripts", "bench", "src", "tests", "fuzz", "cmake", "docs", "res", "tools")
PATH = re.compile(r"(?<![\w./~-])((?:%s)/[\w.*-]+(?:/[\w.*-]+)*)" % "|".join(TOP_FOLDERS))


def slug(heading):
    """The anchor that the heading gets where Markdown is rendered: a
    link's text in place of the link, lower case, punctuation but - and _
    dropped, spaces as hyphens."""
    text = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", heading).strip().lower()
    return re.sub(r"[^\w\- ]", "", text).replace(" ", "-")


def anchors(text):
    """Every heading's anchor in text; a repeated one gets -1, -2, ..."""
    seen = {}
    found = set()
    for m in HEADING.finditer(FENCE.sub("", text)):
        base = slug(m.group(1))
        n = seen.get(base, 0)
        seen[base] = n + 1
        found.add(base if n == 0 else "%s-%d" % (base, n))
    return found


def check_link(root, document, target, failures):
    if re.match(r"^[a-z][a-z0-9+.-]*:", target):  # http:, mailto: ...
        return
    path, _, anchor = target.partition("#")
    here = os.path.dirname(document)
    linked = os.path.normpath(os.path.join(here, path)) if path else document
    name = os.path.relpath(document, root)
    if not os.path.exists(linked):
        failures.append("%s: link %s: no such file" % (name, target))
    elif anchor and anchor not in anchors(open(linked, encoding="utf-8").read()):
        failures.append("%s: link %s: %s has no heading with the anchor #%s"
                        % (name, target, os.path.relpath(linked, root), anchor))


def check_paths(root, document, text, failures):
    count = 0
    for path in set(PATH.findall(text)):
        path = path.rstrip(".")
        count += 1
        if not glob.glob(os.path.join(glob.escape(root), path)):
            failures.append("%s: names %s, which does not exist" % (os.path.relpath(document, root), path))
    return count


def main():
    root = os.path.abspath(sys.argv[1])
    documents = [os.path.join(root, "README.md"), os.path.join(root, "CONTRIBUTING.md")]
    documents += sorted(glob.glob(os.path.join(glob.escape(root), "docs", "*.md")))
    failures = []
    links = paths = 0
    for document in documents:
        if not os.path.isfile(document):
            failures.append("%s is missing" % os.path.relpath(document, root))
            continue
        text = open(document, encoding="utf-8").read()
        for target in LINK.findall(CODE_SPAN.sub("", FENCE.sub("", text))):
            links += 1
            check_link(root, document, target, failures)
        paths += check_paths(root, document, text, failures)
    if links == 0 or paths == 0:
        failures.append("found %d links and %d paths: the documents were not read" % (links, paths))
    for failure in failures:
        print("FAIL: " + failure, file=sys.stderr)
    if failures:
        return 1
    print("%d links and %d paths in %d documents hold" % (links, paths, len(documents)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
