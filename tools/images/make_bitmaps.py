#!/usr/bin/env python3
"""Draws the setup program's pictures as 16-colour bitmaps.

WIZARDIMAGE (90 x 160): a computer under an evening sky, a box of software
dropping into it.  DISKIMAGE (48 x 48): a floppy disk.  Both use the
standard 16-colour palette, so they look the same on a 16-colour screen,
and are run-length encoded (BI_RLE4: a quarter of the bytes), which every
Windows decodes when it loads a bitmap resource.
MAINICON (32 x 32 and 16 x 16, 16 colours): the program's icon, the box of
software above a computer.

It also draws the drive and folder pictures of the drive combo box and the
directory list (src/forms/glyphs).

Run from the tree's root: python3 tools/images/make_bitmaps.py
"""
import os
import struct

# The 16 standard colours (R, G, B).
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, MAROON, GREEN, OLIVE, NAVY, PURPLE, TEAL, SILVER = range(8)
GRAY, RED, LIME, YELLOW, BLUE, FUCHSIA, AQUA, WHITE = range(8, 16)
# The palette as a bitmap stores it (B, G, R, 0).
PALETTE_BYTES = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)
# Icon pixels that show what lies behind the icon.
CLEAR = -1


class Picture:
    def __init__(self, width, height, fill):
        self.width = width
        self.height = height
        self.pixels = [[fill] * width for _ in range(height)]

    def put(self, x, y, color):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.pixels[y][x] = color

    def rect(self, x0, y0, x1, y1, color):
        """Fills x0 <= x < x1, y0 <= y < y1."""
        for y in range(y0, y1):
            for x in range(x0, x1):
                self.put(x, y, color)

    def frame(self, x0, y0, x1, y1, color):
        self.rect(x0, y0, x1, y0 + 1, color)
        self.rect(x0, y1 - 1, x1, y1, color)
        self.rect(x0, y0, x0 + 1, y1, color)
        self.rect(x1 - 1, y0, x1, y1, color)

    def ellipse(self, cx, cy, rx, ry, color):
        for y in range(cy - ry, cy + ry + 1):
            for x in range(cx - rx, cx + rx + 1):
                if ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1.0:
                    self.put(x, y, color)

    def dither(self, x0, y0, x1, y1, a, b, share):
        """Mixes colours a and b: `share` (0..4) of every 4 pixels are b."""
        pattern = [(0, 0), (1, 1), (1, 0), (0, 1)]
        for y in range(y0, y1):
            for x in range(x0, x1):
                use_b = (x % 2, y % 2) in pattern[:share]
                self.put(x, y, b if use_b else a)

    def rows_4bpp(self):
        """The pixels as 4-bit bottom-up rows, each padded to 4 bytes (CLEAR as black)."""
        row_bytes = ((self.width + 1) // 2 + 3) // 4 * 4
        data = bytearray()
        for y in reversed(range(self.height)):
            row = bytearray(row_bytes)
            for x in range(self.width):
                nibble = max(self.pixels[y][x], BLACK)
                if x % 2 == 0:
                    row[x // 2] |= nibble << 4
                else:
                    row[x // 2] |= nibble
            data += row
        return data

    def rows_rle4(self):
        """The pixels run-length encoded (BI_RLE4), bottom-up, CLEAR as black.

        A stretch of one colour, or of two taking turns (a dither), is one
        count and one byte; what does not repeat goes in absolute runs."""
        data = bytearray()
        for y in reversed(range(self.height)):
            row = [max(p, BLACK) for p in self.pixels[y]]
            data += rle4_row(row)
            data += b"\0\0"  # end of line
        data[-1] = 1  # the last line's end: end of bitmap
        if decode_rle4(data, self.width, self.height) != [
                [max(p, BLACK) for p in self.pixels[y]] for y in reversed(range(self.height))]:
            raise AssertionError("RLE4 does not give the picture back")
        return data

    def save(self, path, compressed=False):
        """Writes the picture; `compressed`: run-length encoded (BI_RLE4),
        which the system decodes when it loads the bitmap resource."""
        data = self.rows_rle4() if compressed else self.rows_4bpp()
        offset = 14 + 40 + len(PALETTE_BYTES)
        header = struct.pack("<2sIHHI", b"BM", offset + len(data), 0, 0, offset)
        info = struct.pack("<IiiHHIIiiII", 40, self.width, self.height, 1, 4,
                           BI_RLE4 if compressed else 0, len(data), 3780, 3780, 16, 0)
        with open(path, "wb") as f:
            f.write(header + info + PALETTE_BYTES + data)


# The compression of a run-length encoded 16-colour bitmap.
BI_RLE4 = 2


def rle4_row(row):
    """One row in BI_RLE4 without its end-of-line mark."""
    out = bytearray()
    literal = []

    def flush():
        start = 0
        while start < len(literal):
            chunk = literal[start:start + 254]
            start += len(chunk)
            if len(chunk) < 3:
                # Absolute runs are 3 pixels or more; shorter ones are coded.
                for pixel in chunk:
                    out.extend((1, pixel << 4))
                continue
            packed = bytearray((len(chunk) + 1) // 2)
            for i, pixel in enumerate(chunk):
                packed[i // 2] |= pixel << (0 if i % 2 else 4)
            if len(packed) % 2:
                packed.append(0)  # absolute runs end on a 16-bit boundary
            out.extend((0, len(chunk)))
            out.extend(packed)
        literal.clear()

    i = 0
    while i < len(row):
        first = row[i]
        second = row[i + 1] if i + 1 < len(row) else first
        length = 1
        while (i + length < len(row) and length < 255
               and row[i + length] == (first if length % 2 == 0 else second)):
            length += 1
        if length >= 4:
            flush()
            out.extend((length, first << 4 | second))
            i += length
        else:
            literal.append(first)
            i += 1
    flush()
    return out


def decode_rle4(data, width, height):
    """The bottom-up rows of BI_RLE4 `data`: the check of rle4_row."""
    rows, row, i = [], [], 0
    while i < len(data):
        count, value = data[i], data[i + 1]
        i += 2
        if count:
            row += [(value >> 4) if k % 2 == 0 else (value & 15) for k in range(count)]
        elif value in (0, 1):
            rows.append(row)
            row = []
            if value == 1:
                break
        elif value == 2:
            raise ValueError("no deltas are written")
        else:
            packed = data[i:i + (value + 1) // 2]
            row += [(packed[k // 2] >> (0 if k % 2 else 4)) & 15 for k in range(value)]
            i += ((value + 1) // 2 + 1) // 2 * 2
    if len(rows) != height or any(len(r) != width for r in rows):
        raise ValueError("wrong size")
    return rows


def save_icon(pictures, path):
    """Writes 16-colour pictures (CLEAR where transparent) as one icon file."""
    images = []
    for p in pictures:
        xor = p.rows_4bpp()
        and_row = ((p.width + 7) // 8 + 3) // 4 * 4
        mask = bytearray()
        for y in reversed(range(p.height)):  # bottom-up rows, 1 where clear
            bits = bytearray(and_row)
            for x in range(p.width):
                if p.pixels[y][x] == CLEAR:
                    bits[x // 8] |= 0x80 >> (x % 8)
            mask += bits
        info = struct.pack("<IiiHHIIiiII", 40, p.width, p.height * 2, 1, 4, 0,
                           len(xor) + len(mask), 0, 0, 0, 0)
        images.append((p, info + PALETTE_BYTES + xor + mask))
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = len(header) + 16 * len(images)
    entries = b""
    for p, data in images:
        entries += struct.pack("<BBBBHHII", p.width, p.height, 16, 0, 1, 4, len(data), offset)
        offset += len(data)
    with open(path, "wb") as f:
        f.write(header + entries + b"".join(data for _, data in images))


def setup_icon(size):
    """The box of software above a computer, drawn for 32 or 16 pixels."""
    p = Picture(size, size, CLEAR)
    s = size / 32

    def r(x0, y0, x1, y1, color):
        p.rect(int(x0 * s), int(y0 * s), max(int(x1 * s), int(x0 * s) + 1),
               max(int(y1 * s), int(y0 * s) + 1), color)

    # The monitor and its base.
    r(2, 14, 30, 28, SILVER)
    r(2, 14, 30, 15, WHITE)
    r(2, 14, 3, 28, WHITE)
    r(29, 14, 30, 28, BLACK)
    r(2, 27, 30, 28, BLACK)
    r(5, 17, 27, 25, NAVY)
    r(7, 21, 19, 23, AQUA)
    r(10, 28, 22, 30, GRAY)
    r(6, 30, 26, 32, SILVER)
    r(6, 31, 26, 32, BLACK)
    # The box above it, with its red band.
    r(9, 1, 23, 12, YELLOW)
    r(9, 1, 23, 3, OLIVE)
    r(9, 1, 10, 12, BLACK)
    r(22, 1, 23, 12, BLACK)
    r(9, 11, 23, 12, BLACK)
    r(9, 1, 23, 2, BLACK)
    r(15, 3, 17, 11, RED)
    return p


def wizard_image():
    p = Picture(90, 160, NAVY)
    # Evening sky: navy at the top, through blue and teal to aqua.
    bands = [(NAVY, BLUE), (BLUE, TEAL), (TEAL, AQUA)]
    y = 0
    for a, b in bands:
        for share in range(5):
            p.dither(0, y, 90, y + 7, a, b, share)
            y += 7
    p.rect(0, y, 90, 160, AQUA)
    # Stars in the dark part and a moon.
    for sx, sy in [(8, 6), (30, 12), (70, 4), (52, 20), (15, 27), (80, 30), (40, 3)]:
        p.put(sx, sy, WHITE)
    p.ellipse(72, 16, 7, 7, YELLOW)
    p.ellipse(75, 14, 6, 6, NAVY)
    # Green hills at the bottom.
    p.ellipse(20, 170, 50, 30, GREEN)
    p.ellipse(75, 175, 45, 32, TEAL)
    p.ellipse(50, 185, 70, 35, GREEN)
    # The computer: a monitor on a base.
    p.rect(18, 92, 74, 136, SILVER)
    p.frame(18, 92, 74, 136, BLACK)
    p.rect(19, 93, 73, 94, WHITE)
    p.rect(19, 93, 20, 135, WHITE)
    p.rect(24, 98, 68, 128, NAVY)
    p.frame(23, 97, 69, 129, GRAY)
    # A progress bar on its screen.
    p.frame(28, 118, 64, 123, WHITE)
    p.rect(29, 119, 48, 122, AQUA)
    p.put(64, 131, LIME)
    p.rect(38, 136, 54, 141, GRAY)
    p.rect(28, 141, 64, 146, SILVER)
    p.frame(28, 141, 64, 146, BLACK)
    # The box of software above it, with an arrow showing where it goes.
    p.rect(32, 52, 60, 74, YELLOW)
    p.rect(32, 52, 60, 57, OLIVE)
    p.frame(32, 52, 60, 74, BLACK)
    p.rect(44, 57, 48, 74, RED)
    p.rect(45, 78, 47, 86, WHITE)
    for i in range(5):
        p.rect(42 + i, 86 + i, 50 - i, 87 + i, WHITE)
    # A few sparkles around the box.
    for sx, sy in [(26, 50), (64, 58), (28, 70), (63, 46)]:
        p.put(sx, sy, WHITE)
        p.put(sx - 1, sy, YELLOW)
        p.put(sx + 1, sy, YELLOW)
        p.put(sx, sy - 1, YELLOW)
        p.put(sx, sy + 1, YELLOW)
    return p


def disk_image():
    p = Picture(48, 48, SILVER)
    # Body of the disk with a cut corner.
    p.rect(6, 4, 42, 44, NAVY)
    for i in range(4):
        p.rect(38 + i, 4, 42, 5 + i, SILVER)
    # Metal shutter at the top with its window.
    p.rect(14, 4, 34, 17, SILVER)
    p.frame(14, 4, 34, 17, GRAY)
    p.rect(27, 6, 31, 15, NAVY)
    # Paper label.
    p.rect(10, 22, 38, 44, WHITE)
    p.frame(10, 22, 38, 44, GRAY)
    for line in (27, 31, 35, 39):
        p.rect(13, line, 35, line + 1, BLUE)
    # Write-protect hole and a highlight on the edges.
    p.rect(8, 38, 9, 41, BLACK)
    p.rect(6, 4, 7, 44, BLUE)
    p.rect(6, 43, 42, 44, BLACK)
    p.rect(41, 8, 42, 44, BLACK)
    return p


# The small pictures of the drive and folder lists: 16 pixels wide, on a
# fuchsia background that the controls replace (the bottom-left pixel names
# the background colour).  Windows 4 and later get the taller "95" variants.
BACK = FUCHSIA


def floppy_glyph(h):
    p = Picture(16, h, BACK)
    top = h - 11
    p.rect(2, top, 14, top + 11, NAVY)
    p.rect(5, top, 11, top + 4, SILVER)
    p.rect(8, top + 1, 10, top + 3, NAVY)
    p.rect(4, top + 6, 12, top + 11, WHITE)
    p.rect(5, top + 8, 11, top + 9, BLUE)
    return p


def hard_glyph(h):
    p = Picture(16, h, BACK)
    top = h - 8
    p.rect(1, top, 15, top + 7, SILVER)
    p.frame(1, top, 15, top + 7, BLACK)
    p.rect(2, top + 1, 14, top + 2, WHITE)
    p.rect(11, top + 4, 13, top + 5, LIME)
    p.rect(3, top + 4, 9, top + 5, GRAY)
    return p


def network_glyph(h):
    p = Picture(16, h, BACK)
    top = h - 12
    p.rect(1, top, 15, top + 7, SILVER)
    p.frame(1, top, 15, top + 7, BLACK)
    p.rect(2, top + 1, 14, top + 2, WHITE)
    p.rect(11, top + 4, 13, top + 5, LIME)
    p.rect(7, top + 7, 9, top + 10, BLACK)
    p.rect(1, top + 10, 15, top + 11, BLACK)
    return p


def cdrom_glyph(h):
    p = Picture(16, h, BACK)
    cy = h - 7
    p.ellipse(8, cy, 6, 6, SILVER)
    p.ellipse(6, cy - 2, 2, 2, WHITE)
    p.ellipse(8, cy, 1, 1, BACK)
    p.put(8, cy, GRAY)
    return p


def ram_glyph(h):
    p = Picture(16, h, BACK)
    top = h - 8
    p.rect(1, top, 15, top + 6, GREEN)
    for x in (2, 6, 10):
        p.rect(x, top + 1, x + 3, top + 4, BLACK)
    for x in range(2, 15, 2):
        p.put(x, top + 6, YELLOW)
    return p


def folder_glyph(h, kind):
    p = Picture(16, h, BACK)
    top = h - 12
    # The tab and the back of the folder.
    p.rect(1, top, 6, top + 2, OLIVE)
    p.rect(1, top + 1, 14, top + 11, OLIVE)
    p.rect(2, top + 2, 13, top + 10, YELLOW)
    if kind == "open":
        # The front flap tilted open.
        for i in range(7):
            p.rect(3 + (6 - i) // 2, top + 4 + i, 15 - i // 3, top + 5 + i, YELLOW)
        p.rect(3, top + 4, 15, top + 5, OLIVE)
    elif kind == "current":
        # Open, with a white sheet showing.
        p.rect(4, top + 2, 12, top + 7, WHITE)
        for i in range(5):
            p.rect(2 + (4 - i) // 2, top + 6 + i, 15 - i // 3, top + 7 + i, YELLOW)
        p.rect(2, top + 6, 15, top + 7, OLIVE)
    p.rect(1, top + 11, 15, top + 12, OLIVE)
    return p


GLYPHS = [
    ("floppy", floppy_glyph, 11, 14),
    ("hard", hard_glyph, 11, 14),
    ("network", network_glyph, 11, 15),
    ("cdrom", cdrom_glyph, 11, 15),
    ("ram", ram_glyph, 11, 14),
]
FOLDERS = [("closedfolder", "closed"), ("openfolder", "open"), ("currentfolder", "current")]


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
    out = os.path.join(root, "src", "setup", "images")
    os.makedirs(out, exist_ok=True)
    # Compressed in the program; uncompressed for the test that the system
    # loads them as these pictures (tests/win/picture_resources.rc).
    fixtures = os.path.join(root, "tests", "win", "fixtures")
    for name, draw in (("wizard_image", wizard_image), ("disk_image", disk_image)):
        draw().save(os.path.join(out, name + ".bmp"), compressed=True)
        draw().save(os.path.join(fixtures, name + "_plain.bmp"))
    save_icon([setup_icon(32), setup_icon(16)], os.path.join(out, "setup.ico"))
    glyphs = os.path.join(root, "src", "forms", "glyphs")
    os.makedirs(glyphs, exist_ok=True)
    for name, draw, old_height, new_height in GLYPHS:
        draw(old_height).save(os.path.join(glyphs, name + ".bmp"))
        draw(new_height).save(os.path.join(glyphs, name + "95.bmp"))
    for name, kind in FOLDERS:
        folder_glyph(15, kind).save(os.path.join(glyphs, name + ".bmp"))
        folder_glyph(14, kind).save(os.path.join(glyphs, name + "95.bmp"))


if __name__ == "__main__":
    main()
