#!/usr/bin/env python3
"""Prints the rows of kLowerRanges in core/ini/unicode_text.cpp: Unicode's simple
lower-case mapping, compressed into runs of code points that share one offset.

A run is either contiguous (stride 1) or every other code point (stride 2, the upper/lower
pairs of the Latin Extended, Cyrillic and similar blocks). Python's str.lower gives the
full mapping; it differs from the simple one only where the full one has more than one
character, and for lower-casing that happens for U+0130 alone, whose simple mapping is "i".
"""
import unicodedata


def simple_lower(cp):
    if cp == 0x130:
        return 0x69
    lower = chr(cp).lower()
    return ord(lower) if len(lower) == 1 else cp


def runs():
    rows = []  # [first, last, delta, stride]
    for cp in range(0x110000):
        if 0xD800 <= cp <= 0xDFFF:
            continue
        delta = simple_lower(cp) - cp
        if delta == 0:
            continue
        if rows:
            first, last, d, stride = rows[-1]
            if d == delta and first == last and cp - last in (1, 2):
                rows[-1] = [first, cp, d, cp - last]
                continue
            if d == delta and first != last and cp - last == stride:
                rows[-1][1] = cp
                continue
        rows.append([cp, cp, delta, 1])
    return rows


rows = [f"{{0x{first:04X}, 0x{last:04X}, {delta}, {stride}}}," for first, last, delta, stride in runs()]
print(f"    // Unicode {unicodedata.unidata_version}: {len(rows)} runs")
for i in range(0, len(rows), 3):
    print("    " + " ".join(rows[i:i + 3]))
