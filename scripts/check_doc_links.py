#!/usr/bin/env python3
"""Checks the links of README.md and docs/*.md: each relative link leads to a
file that is there and, with an anchor, to a heading of that file (as GitHub
makes a heading's anchor), and the README links every page of docs/.
Usage: python3 scripts/check_doc_links.py [ROOT]"""
import glob
import os
import re
import sys

root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..')


def outside_code(path):
    """The file's lines, those of fenced code blocks blanked."""
    lines, fence = [], False
    for line in open(path, encoding='utf-8').read().split('\n'):
        if line.startswith('```'):
            fence = not fence
            lines.append('')
        else:
            lines.append('' if fence else line)
    return lines


def anchors(path):
    seen, found = {}, set()
    for line in outside_code(path):
        heading = re.match(r'^#{1,6} (.*)', line)
        if heading:
            slug = re.sub(r'[^\w\- ]', '', heading.group(1).strip().lower()).replace(' ', '-')
            n = seen.get(slug, 0)
            seen[slug] = n + 1
            found.add(slug if n == 0 else f'{slug}-{n}')
    return found


readme = os.path.join(root, 'README.md')
pages = sorted(glob.glob(os.path.join(root, 'docs', '*.md')))
bad, linked = [], set()
for doc in [readme] + pages:
    text = '\n'.join(outside_code(doc))
    for link in re.finditer(r'\]\(([^)\s]+)\)', text):
        target = link.group(1)
        if re.match(r'^[a-z]+:', target):
            continue
        path, _, anchor = target.partition('#')
        file = os.path.normpath(os.path.join(os.path.dirname(doc), path)) if path else doc
        if not os.path.exists(file):
            bad.append(f'{doc}: {target}: no such file')
        elif anchor and anchor not in anchors(file):
            bad.append(f'{doc}: {target}: no such heading')
        elif doc == readme:
            linked.add(os.path.abspath(file))
bad += [f'{page}: not linked from the README' for page in pages if os.path.abspath(page) not in linked]
for line in bad:
    print(line, file=sys.stderr)
sys.exit(1 if bad else 0)
