#!/usr/bin/env python3
"""Draws the module's icon (resource 100) and side bitmap (resource 101).

The art is ours, drawn from a few shapes: a parcel (the archive) with an
arrow leaving it downwards into a tray (the installation). Output:
  src/resources/kazsfx.ico  16, 32 and 48 pixels, each a PNG with alpha
  src/resources/side.bmp    the start dialog's left column, 8-bit RLE

Both files are committed; run this again after changing the drawing:
  python3 scripts/make-art.py
Pure Python 3, no packages. The output is the same on every run.
"""
import os
import struct
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "src", "resources")

# Colours (R, G, B).
PARCEL_TOP = (250, 196, 84)
PARCEL_FRONT = (226, 150, 48)
PARCEL_SIDE = (186, 112, 30)
TAPE = (120, 70, 20)
ARROW = (40, 170, 110)
ARROW_EDGE = (20, 110, 70)
TRAY = (70, 96, 140)
TRAY_LIGHT = (130, 160, 205)
SKY_TOP = (18, 42, 88)
SKY_BOTTOM = (36, 120, 150)
WHITE = (245, 248, 252)


def inside_polygon(x, y, points):
    """Even-odd rule."""
    result = False
    n = len(points)
    for i in range(n):
        x1, y1 = points[i]
        x2, y2 = points[(i + 1) % n]
        if (y1 > y) != (y2 > y):
            cross = x1 + (y - y1) * (x2 - x1) / (y2 - y1)
            if x < cross:
                result = not result
    return result


def mark_shapes():
    """The mark in a 0..1 square: list of (polygon, colour), back to front."""
    # Parcel seen from above-front: top face, front face, right side.
    top = [(0.18, 0.24), (0.50, 0.10), (0.82, 0.24), (0.50, 0.38)]
    left = [(0.18, 0.24), (0.50, 0.38), (0.50, 0.66), (0.18, 0.52)]
    right = [(0.50, 0.38), (0.82, 0.24), (0.82, 0.52), (0.50, 0.66)]
    tape = [(0.31, 0.185), (0.37, 0.16), (0.69, 0.30), (0.63, 0.325)]
    tray = [(0.10, 0.80), (0.90, 0.80), (0.84, 0.94), (0.16, 0.94)]
    tray_lip = [(0.10, 0.78), (0.90, 0.78), (0.90, 0.82), (0.10, 0.82)]
    arrow = [(0.42, 0.46), (0.58, 0.46), (0.58, 0.66), (0.70, 0.66), (0.50, 0.86),
             (0.30, 0.66), (0.42, 0.66)]
    arrow_edge = [(x + 0.02, y + 0.02) for x, y in arrow]
    return [
        (tray, TRAY), (tray_lip, TRAY_LIGHT),
        (left, PARCEL_FRONT), (right, PARCEL_SIDE), (top, PARCEL_TOP), (tape, TAPE),
        (arrow_edge, ARROW_EDGE), (arrow, ARROW),
    ]


def colour_at(u, v, shapes):
    for polygon, colour in reversed(shapes):
        if inside_polygon(u, v, polygon):
            return colour
    return None


# ---------------------------------------------------------------- icon

def icon_image(size):
    """BGRA rows, bottom-up, with 4x4 supersampling for smooth edges."""
    shapes = mark_shapes()
    samples = 4
    rows = []
    for y in range(size - 1, -1, -1):
        row = bytearray()
        for x in range(size):
            r = g = b = a = 0.0
            for sy in range(samples):
                for sx in range(samples):
                    u = (x + (sx + 0.5) / samples) / size
                    v = (y + (sy + 0.5) / samples) / size
                    c = colour_at(u, v, shapes)
                    if c:
                        r += c[0]
                        g += c[1]
                        b += c[2]
                        a += 1
            n = samples * samples
            if a:
                row += bytes((round(b / a), round(g / a), round(r / a), round(255 * a / n)))
            else:
                row += bytes(4)
        rows.append(bytes(row))
    return b"".join(rows)


def icon_png_data(size):
    """The picture as a PNG, which icons may hold at any size since Windows
    Vista: a fifth of the bitmap form, and the module carries it."""
    bottom_up = icon_image(size)
    stride = size * 4
    raw = bytearray()
    for y in range(size - 1, -1, -1):
        row = bottom_up[y * stride:(y + 1) * stride]
        raw.append(0)  # no filter
        for x in range(size):
            b, g, r, a = row[4 * x:4 * x + 4]
            raw += bytes((r, g, b, a))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def write_icon(path, sizes):
    images = [icon_png_data(s) for s in sizes]
    out = struct.pack("<HHH", 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    for size, data in zip(sizes, images):
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    out += b"".join(images)
    with open(path, "wb") as f:
        f.write(out)


# ---------------------------------------------------------------- side bitmap

# The side picture is drawn for 192 DPI, twice the size of the dialog's
# left column at 96 DPI (86 by 196 dialog units, about 130 by 320 pixels
# there). The module fits it to the column at whatever DPI the dialog has:
# smaller with averaging, so that one picture looks sharp at 96, 144 and
# 192 DPI and the module carries one picture, not three. It is 254 pixels
# wide, not 260: a row of one colour is then one run of the compression
# (at most 255 pixels), which saves a sixth of the file; the column's own
# size depends on the dialog font anyway.
SIDE_SCALE = 2
SIDE_WIDTH = 127 * SIDE_SCALE
SIDE_HEIGHT = 320 * SIDE_SCALE
GRADIENT_STEPS = 48


def side_pixels(palette_index):
    """Palette indices, top-down rows. Lengths in 96-DPI pixels, times
    SIDE_SCALE."""
    k = SIDE_SCALE
    mark = mark_shapes()
    mark_size = 96 * k
    mark_left = (SIDE_WIDTH - mark_size) // 2
    mark_top = 34 * k
    shelf = [mark_top + mark_size + 6 * k + i for i in range(k)]
    shelf += [mark_top + mark_size + 9 * k + i for i in range(k)]
    rows = []
    for y in range(SIDE_HEIGHT):
        step = y * GRADIENT_STEPS // SIDE_HEIGHT
        background = step
        row = []
        for x in range(SIDE_WIDTH):
            index = background
            # A band of thin light lines behind the mark, like a shelf.
            if y in shelf and 12 * k <= x < SIDE_WIDTH - 12 * k:
                index = palette_index[TRAY_LIGHT]
            u = (x - mark_left + 0.5) / mark_size
            v = (y - mark_top + 0.5) / mark_size
            if 0 <= u < 1 and 0 <= v < 1:
                c = colour_at(u, v, mark)
                if c:
                    index = palette_index[c]
            # Three falling dots below: files on their way.
            for i, cy in enumerate((196, 226, 256)):
                cx = SIDE_WIDTH / 2
                radius = (7 - 2 * i) * k
                if (x + 0.5 - cx) ** 2 + (y + 0.5 - cy * k) ** 2 <= radius * radius:
                    index = palette_index[WHITE]
            row.append(index)
        rows.append(row)
    return rows


def side_palette():
    palette = []
    for i in range(GRADIENT_STEPS):
        t = i / (GRADIENT_STEPS - 1)
        palette.append(tuple(round(a + (b - a) * t) for a, b in zip(SKY_TOP, SKY_BOTTOM)))
    index = {}
    for c in (PARCEL_TOP, PARCEL_FRONT, PARCEL_SIDE, TAPE, ARROW, ARROW_EDGE, TRAY,
              TRAY_LIGHT, WHITE):
        index[c] = len(palette)
        palette.append(c)
    return palette, index


def rle8_encode(rows_bottom_up, width):
    """BI_RLE8: runs of equal indices as (count, index); end of line 0 0,
    end of bitmap 0 1. Runs only: the pictures here are flat colours."""
    out = bytearray()
    for row in rows_bottom_up:
        x = 0
        while x < width:
            value = row[x]
            run = 1
            while x + run < width and run < 255 and row[x + run] == value:
                run += 1
            out += bytes((run, value))
            x += run
        out += b"\x00\x00"
    out[-2:] = b"\x00\x01"
    return bytes(out)


def write_side_bitmap(path):
    palette, index = side_palette()
    rows = side_pixels(index)
    data = rle8_encode(list(reversed(rows)), SIDE_WIDTH)
    colours = len(palette)
    info = struct.pack("<IiiHHIIiiII", 40, SIDE_WIDTH, SIDE_HEIGHT, 1, 8, 1, len(data),
                       3780, 3780, colours, colours)
    table = b"".join(bytes((b, g, r, 0)) for r, g, b in palette)
    offset = 14 + len(info) + len(table)
    header = b"BM" + struct.pack("<IHHI", offset + len(data), 0, 0, offset)
    with open(path, "wb") as f:
        f.write(header + info + table + data)


def main():
    write_icon(os.path.join(OUT, "kazsfx.ico"), (16, 32, 48))
    write_side_bitmap(os.path.join(OUT, "side.bmp"))
    for name in ("kazsfx.ico", "side.bmp"):
        print(name, os.path.getsize(os.path.join(OUT, name)), "bytes")


if __name__ == "__main__":
    main()
