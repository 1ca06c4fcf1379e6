#!/usr/bin/env python3
"""Reads a QR code drawn with UTF-8 half blocks (as quorvel-send draws it)
from standard input and writes it as a plain PBM image, 8 pixels a module,
for zbarimg."""
import re
import sys

ESCAPE = re.compile(r'\x1b\[[0-9;]*m')
rows = []
for line in sys.stdin.read().split('\n'):
    if '\x1b[30;47m' not in line:
        continue
    line = ESCAPE.sub('', line)
    top = [c in '\u2588\u2580' for c in line]
    bottom = [c in '\u2588\u2584' for c in line]
    rows += [top, bottom]
if not rows:
    sys.exit('no QR code in the input')
scale = 8
width = max(len(r) for r in rows)
print('P1')
print(width * scale, len(rows) * scale)
for row in rows:
    pixels = ' '.join('1' if (x < len(row) and row[x]) else '0' for x in range(width) for _ in range(scale))
    for _ in range(scale):
        print(pixels)
