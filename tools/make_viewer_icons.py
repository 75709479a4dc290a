#!/usr/bin/env python3
"""Draws the viewer's three icons (32 x 32, 32-bit with alpha) as icon resources: a sheet of music for the
viewer, and the same sheet with a badge "1" or "2" for the two editor programs. Also draws the viewer's sheet
at the sizes of the desktop's icon theme as PNG files, its lines kept on whole pixels at every size.

Usage: make_viewer_icons.py <out-folder> [<png-folder>]   writes view.icon, editor1.icon and editor2.icon, and
qsm2view-<size>.png for each theme size into the second folder when it is given.
"""
import os
import struct
import sys
import zlib

SIZE = 32

DIGITS = {
    "1": ["..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."],
    "2": [".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"],
}


def blank():
    return [[(0, 0, 0, 0) for _ in range(SIZE)] for _ in range(SIZE)]


def put(img, x, y, rgba):
    if 0 <= x < SIZE and 0 <= y < SIZE:
        img[y][x] = rgba


def sheet(img):
    """A page with a folded corner, a staff of five lines and a note."""
    left, top, right, bottom, fold = 5, 2, 26, 29, 6
    for y in range(top, bottom + 1):
        for x in range(left, right + 1):
            if x > right - fold + (y - top) and y < top + fold:
                continue
            edge = x in (left, right) or y in (top, bottom) or x - (right - fold) == y - top
            put(img, x, y, (96, 96, 96, 255) if edge else (255, 255, 255, 255))
    for x in range(right - fold, right + 1):  # the fold
        for y in range(top, top + fold + 1):
            if x - (right - fold) <= y - top:
                put(img, x, y, (200, 200, 200, 255) if x - (right - fold) < y - top else (96, 96, 96, 255))
    for i in range(5):
        y = 11 + i * 3
        for x in range(left + 2, right - 1):
            put(img, x, y, (40, 40, 40, 255))
    # A note: an oval head on the second space and its stem.
    cx, cy = 12, 20
    for y in range(cy - 2, cy + 3):
        for x in range(cx - 3, cx + 4):
            if ((x - cx) / 3.2) ** 2 + ((y - cy) / 2.2) ** 2 <= 1.0:
                put(img, x, y, (0, 0, 140, 255))
    for y in range(cy - 10, cy + 1):
        put(img, cx + 3, y, (0, 0, 140, 255))


def badge(img, digit, colour):
    cx, cy, r = 23, 23, 8
    for y in range(SIZE):
        for x in range(SIZE):
            d = ((x - cx) ** 2 + (y - cy) ** 2) ** 0.5
            if d <= r:
                put(img, x, y, colour if d <= r - 1 else (40, 40, 40, 255))
    rows = DIGITS[digit]
    for j, row in enumerate(rows):
        for i, ch in enumerate(row):
            if ch == "#":
                put(img, cx - 2 + i, cy - 3 + j, (255, 255, 255, 255))


def write(img, path):
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE, 1, 32, 0, SIZE * SIZE * 4, 0, 0, 0, 0)
    data = bytearray(header)
    for y in range(SIZE - 1, -1, -1):  # bottom-up
        for r, g, b, a in img[y]:
            data += bytes((b, g, r, a))
    with open(path, "wb") as f:
        f.write(data)


THEME_SIZES = (16, 24, 32, 48, 64, 128, 256)


def theme_sheet(size):
    """The viewer's sheet at `size` pixels square: the 32-pixel drawing's geometry scaled, with its straight
    lines snapped to whole pixels and the note head and fold smoothed (4 x 4 samples a pixel). Rows of RGBA."""
    k = size / 32
    t = max(1, round(k))  # line width
    left, right, top, bottom = round(5 * k), round(27 * k), round(2 * k), round(30 * k)
    fold = round(6 * k)
    space = max(2, round(3 * k))
    first = round(17.5 * k - (4 * space + t) / 2)
    lines = [first + i * space for i in range(5)]
    x0, x1 = round(7 * k), round(25 * k)
    rx, ry = 3.5 / 3 * space, 2.5 / 3 * space
    stem, stem_top = round(12.5 * k + rx), round(lines[0] - space / 3)  # the stem's right edge and top
    cx, cy = stem - rx, lines[3] + t / 2
    edge, face, flap, ink, note = (96, 96, 96), (255, 255, 255), (200, 200, 200), (40, 40, 40), (0, 0, 140)
    corner = right - fold

    def colour(u, v):
        if not (left <= u < right and top <= v < bottom):
            return None
        d = (u - corner) - (v - top)  # beyond the fold's diagonal when positive
        if v < top + fold and d > 0:
            return edge if d < t else None
        if (u - cx) ** 2 / rx ** 2 + (v - cy) ** 2 / ry ** 2 <= 1 or (
                stem - t <= u < stem and stem_top <= v < cy):
            return note
        if u < left + t or u >= right - t or v < top + t or v >= bottom - t:
            return edge
        if u >= corner and v < top + fold:
            return edge if u < corner + t or v >= top + fold - t or d > -t else flap
        if x0 <= u < x1 and any(y <= v < y + t for y in lines):
            return ink
        return face

    n = 4
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            r = g = b = a = 0
            for j in range(n):
                for i in range(n):
                    c = colour(x + (i + 0.5) / n, y + (j + 0.5) / n)
                    if c is not None:
                        r, g, b, a = r + c[0], g + c[1], b + c[2], a + 1
            row.append((round(r / a), round(g / a), round(b / a), round(255 * a / n / n)) if a else (0, 0, 0, 0))
        rows.append(row)
    return rows


def write_png(rows, path):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    raw = b"".join(b"\0" + bytes(c for px in row for c in px) for row in rows)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", len(rows[0]), len(rows), 8, 6, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "."
    view = blank()
    sheet(view)
    write(view, os.path.join(out, "view.icon"))
    for digit, colour in (("1", (170, 30, 30, 255)), ("2", (20, 120, 40, 255))):
        img = blank()
        sheet(img)
        badge(img, digit, colour)
        write(img, os.path.join(out, "editor%s.icon" % digit))
    if len(sys.argv) > 2:
        for size in THEME_SIZES:
            write_png(theme_sheet(size), os.path.join(sys.argv[2], "qsm2view-%d.png" % size))


if __name__ == "__main__":
    main()
