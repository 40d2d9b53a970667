#!/usr/bin/env python3
"""Regenerates the pictures of Corvel from the pixel maps below: imlMain16.bmp and imlMain32.bmp
(the toolbar, menu and tab image strip, magenta = transparent, one 16 x 16 picture per index)
and Corvel.ico (16, 32 and 48 pixels). Run it after changing a map; the outputs are committed."""
import os
import struct

PALETTE = {
    '.': None,
    'k': (0x30, 0x30, 0x38), 'd': (0x68, 0x68, 0x70), 'G': (0xa8, 0xa8, 0xb0), 'l': (0xd8, 0xd8, 0xe0),
    'w': (0xff, 0xff, 0xff), 'b': (0x2f, 0x6f, 0xd0), 'B': (0x8f, 0xb8, 0xf0), 'n': (0x1c, 0x3c, 0x80),
    'g': (0x2c, 0xa0, 0x3c), 'r': (0xc8, 0x30, 0x30), 'y': (0xe8, 0xc0, 0x40), 'o': (0xb0, 0x78, 0x20),
}

# Index order is the window's: 0 cut, 1 copy, 2 paste, 3 undo, 4 redo, 5 delete, 6 pause, 7 resume,
# 8 stop, 9 open, 10 save, 11 exit, 12 keep on top, 13 information, 14 output, 15 code, 16 help,
# 17 script, 18 refresh, 19 show window, 20 hide window.
IMAGES = [
    # 0 cut
    ["................",
     "...k......k.....",
     "...k......k.....",
     "...kk....kk.....",
     "....k....k......",
     "....kk..kk......",
     ".....k..k.......",
     ".....kkkk.......",
     "......kk........",
     ".....rrrr.......",
     "....rr..rr......",
     "...r..r.r..r....",
     "...r..r.r..r....",
     "...r..r.r..r....",
     "....rr...rr.....",
     "................"],
    # 1 copy
    ["................",
     ".kkkkkkk........",
     ".kwwwwwk........",
     ".kwGGGwk........",
     ".kwwwkkkkkkk....",
     ".kwGGkwwwwwk....",
     ".kwwwkwGGGwk....",
     ".kwGGkwwwwwk....",
     ".kwwwkwGGGwk....",
     ".kkkkkwwwwwk....",
     ".....kwGGGwk....",
     ".....kwwwwwk....",
     ".....kwGGGwk....",
     ".....kwwwwwk....",
     ".....kkkkkkk....",
     "................"],
    # 2 paste
    ["................",
     ".....kkkk.......",
     "..kkkkGGkkkk....",
     "..koklllkoko....",
     "..kookkkkook....",
     "..kooooooook....",
     "..koookkkkkkk...",
     "..koookwwwwwk...",
     "..koookwGGGwk...",
     "..koookwwwwwk...",
     "..koookwGGGwk...",
     "..koookwwwwwk...",
     "..kkkkkwGGGwk...",
     "......kwwwwwk...",
     "......kkkkkkk...",
     "................"],
    # 3 undo
    ["................",
     "................",
     "....b...........",
     "...bb...........",
     "..bbbbbbbb......",
     ".bbbbbbbbbbb....",
     "..bbbbbbbbbbb...",
     "...bb......bbb..",
     "....b.......bb..",
     "............bb..",
     "............bb..",
     "...........bbb..",
     ".........bbbb...",
     "........bbbb....",
     "................",
     "................"],
    # 4 redo
    ["................",
     "................",
     "...........b....",
     "...........bb...",
     "......bbbbbbbb..",
     "....bbbbbbbbbbb.",
     "...bbbbbbbbbbb..",
     "..bbb......bb...",
     "..bb.......b....",
     "..bb............",
     "..bb............",
     "..bbb...........",
     "...bbbb.........",
     "....bbbb........",
     "................",
     "................"],
    # 5 delete
    ["................",
     "................",
     "..rr.......rr...",
     "..rrr.....rrr...",
     "...rrr...rrr....",
     "....rrr.rrr.....",
     ".....rrrrr......",
     "......rrr.......",
     ".....rrrrr......",
     "....rrr.rrr.....",
     "...rrr...rrr....",
     "..rrr.....rrr...",
     "..rr.......rr...",
     "................",
     "................",
     "................"],
    # 6 pause
    ["................",
     "................",
     "...kkkk..kkkk...",
     "...kbbk..kbbk...",
     "...kbbk..kbbk...",
     "...kbbk..kbbk...",
     "...kbbk..kbbk...",
     "...kbbk..kbbk...",
     "...kbbk..kbbk...",
     "...kbbk..kbbk...",
     "...kbbk..kbbk...",
     "...kbbk..kbbk...",
     "...kbbk..kbbk...",
     "...kkkk..kkkk...",
     "................",
     "................"],
    # 7 resume
    ["................",
     "................",
     "....kk..........",
     "....kgk.........",
     "....kggk........",
     "....kgggk.......",
     "....kggggk......",
     "....kgggggk.....",
     "....kgggggk.....",
     "....kggggk......",
     "....kgggk.......",
     "....kggk........",
     "....kgk.........",
     "....kk..........",
     "................",
     "................"],
    # 8 stop
    ["................",
     "................",
     "................",
     "...kkkkkkkkkk...",
     "...krrrrrrrrk...",
     "...krrrrrrrrk...",
     "...krrrrrrrrk...",
     "...krrrrrrrrk...",
     "...krrrrrrrrk...",
     "...krrrrrrrrk...",
     "...krrrrrrrrk...",
     "...krrrrrrrrk...",
     "...kkkkkkkkkk...",
     "................",
     "................",
     "................"],
    # 9 open
    ["................",
     "................",
     ".kkkk...........",
     ".kyyyk..........",
     ".kyyyykkkkkk....",
     ".kyyyyyyyyyk....",
     ".kyykkkkkkkkkkk.",
     ".kyykooooooooook",
     ".kykoooooooooko.",
     ".kykooooooooook.",
     ".kkooooooooook..",
     ".kkoooooooooko..",
     ".kkkkkkkkkkkk...",
     "................",
     "................",
     "................"],
    # 10 save
    ["................",
     ".kkkkkkkkkkkkk..",
     ".kbkwwwwwwwkbk..",
     ".kbkwwwwwwwkbk..",
     ".kbkwGGGGGwkbk..",
     ".kbkwwwwwwwkbk..",
     ".kbbkkkkkkkbbk..",
     ".kbbbbbbbbbbbk..",
     ".kbbkkkkkkkbbk..",
     ".kbbklllkdkbbk..",
     ".kbbklllkdkbbk..",
     ".kbbklllkdkbbk..",
     ".kkkkkkkkkkkkk..",
     "................",
     "................",
     "................"],
    # 11 exit
    ["................",
     ".kkkkkkkkk......",
     ".kdddddddk......",
     ".kdoooooodk.....",
     ".kdoooooodk..r..",
     ".kdoooooodk..rr.",
     ".kdoooorrrrrrrrr",
     ".kdoooorrrrrrrrr",
     ".kdoooooodk..rr.",
     ".kdoooooodk..r..",
     ".kdoooooodk.....",
     ".kdoooooodk.....",
     ".kdddddddk......",
     ".kkkkkkkkk......",
     "................",
     "................"],
    # 12 keep on top
    ["................",
     "......kkkk......",
     ".....krrrrk.....",
     ".....krrrrk.....",
     ".....krrrrk.....",
     "....kkrrrrkk....",
     "...krrrrrrrrk...",
     "...kkkkkkkkkk...",
     ".......dd.......",
     ".......dd.......",
     ".......dd.......",
     ".......d........",
     ".......d........",
     "................",
     "................",
     "................"],
    # 13 information
    ["................",
     ".....kkkkkk.....",
     "...kkbbbbbbkk...",
     "..kbbbbwwbbbbk..",
     "..kbbbbwwbbbbk..",
     ".kbbbbbbbbbbbbk.",
     ".kbbbbwwwbbbbbk.",
     ".kbbbbbwwbbbbbk.",
     ".kbbbbbwwbbbbbk.",
     ".kbbbbbwwbbbbbk.",
     "..kbbbbwwbbbbk..",
     "..kbbbwwwwbbbk..",
     "...kkbbbbbbkk...",
     ".....kkkkkk.....",
     "................",
     "................"],
    # 14 output
    ["................",
     ".kkkkkkkkkkkkkk.",
     ".kbbbbbbbbbbbbk.",
     ".kkkkkkkkkkkkkk.",
     ".kkkkkkkkkkkkkk.",
     ".kklkkkkkkkkkkk.",
     ".kkklkkkkkkkkkk.",
     ".kkkklkkkkkkkkk.",
     ".kkklkkkkkkkkkk.",
     ".kklkkgggkkkkkk.",
     ".kkkkkkkkkkkkkk.",
     ".kkkkkkkkkkkkkk.",
     ".kkkkkkkkkkkkkk.",
     "................",
     "................",
     "................"],
    # 15 code
    ["................",
     "..kkkkkkkkk.....",
     "..kwwwwwwwkk....",
     "..kwwwwwwwkwk...",
     "..kwwbwwwwkkkk..",
     "..kwbwwwwbwwwk..",
     "..kbwwwwwwbwwk..",
     "..kwbwwwwbwwwk..",
     "..kwwbwwbwwwwk..",
     "..kwwwwwwwwwwk..",
     "..kwgggggwwwwk..",
     "..kwwwwwwwwwwk..",
     "..kwgggwwwwwwk..",
     "..kwwwwwwwwwwk..",
     "..kkkkkkkkkkkk..",
     "................"],
    # 16 help
    ["................",
     ".....kkkkkk.....",
     "...kkbbbbbbkk...",
     "..kbbbwwwwbbbk..",
     "..kbbwwbbwwbbk..",
     ".kbbbbbbbwwbbbk.",
     ".kbbbbbbwwbbbbk.",
     ".kbbbbbwwbbbbbk.",
     ".kbbbbbwwbbbbbk.",
     ".kbbbbbbbbbbbbk.",
     "..kbbbbwwbbbbk..",
     "..kbbbbwwbbbbk..",
     "...kkbbbbbbkk...",
     ".....kkkkkk.....",
     "................",
     "................"],
    # 17 script
    ["................",
     "...kkkkkkkkkk...",
     "..kyyyyyyyyyyk..",
     "...kyyyyyyyyk...",
     "...kyddddddyk...",
     "...kyyyyyyyyk...",
     "...kydddddyyk...",
     "...kyyyyyyyyk...",
     "...kyddddddyk...",
     "...kyyyyyyyyk...",
     "...kyddddyyyk...",
     "...kyyyyyyyyk...",
     "..kyyyyyyyyyyk..",
     "...kkkkkkkkkk...",
     "................",
     "................"],
    # 18 refresh
    ["................",
     "......gggg......",
     "....gggggggg.g..",
     "...ggg....ggggg.",
     "..gg.......gggg.",
     "..gg......ggggg.",
     ".gg.............",
     ".gg.............",
     ".............gg.",
     ".............gg.",
     ".ggggg......gg..",
     ".gggg.......gg..",
     ".ggggg....ggg...",
     "..g.gggggggg....",
     "......gggg......",
     "................"],
    # 19 show window
    ["................",
     ".kkkkkkkkkkkkkk.",
     ".kbbbbbbbbbwbwk.",
     ".kkkkkkkkkkkkkk.",
     ".kwwwwwwwwwwwwk.",
     ".kwwwwwwwwwwwwk.",
     ".kwwGGGGGGwwwwk.",
     ".kwwwwwwwwwwwwk.",
     ".kwwGGGGwwwwwwk.",
     ".kwwwwwwwwwwwwk.",
     ".kwwGGGGGGGwwwk.",
     ".kwwwwwwwwwwwwk.",
     ".kkkkkkkkkkkkkk.",
     "................",
     "................",
     "................"],
    # 20 hide window
    ["................",
     "................",
     "................",
     "................",
     "................",
     "................",
     "................",
     "................",
     "................",
     ".kkkkkkkkkkkkkk.",
     ".kbbbbbbbbbwbwk.",
     ".kkkkkkkkkkkkkk.",
     "................",
     "....ddddddd.....",
     "................",
     "................"],
]

# The program's icon: a script sheet with code lines under a window's blue title bar.
ICON = ["................",
        ".kkkkkkkkkkkkkk.",
        ".kbbbbbbbbbbbbk.",
        ".kkkkkkkkkkkkkk.",
        ".kyyyyyyyyyyyyk.",
        ".kyrryyyyyyyyyk.",
        ".kyyrryyyyyyyyk.",
        ".kyyyrrykkkkkyk.",
        ".kyyrryyyyyyyyk.",
        ".kyrryyykkkkyyk.",
        ".kyyyyyyyyyyyyk.",
        ".kyyyyykkkkkkyk.",
        ".kyyyyyyyyyyyyk.",
        ".kyyyyyyyyyyyyk.",
        ".kkkkkkkkkkkkkk.",
        "................"]

MASK = (0xff, 0x00, 0xff)


def scaled(art, factor):
    """Pixel rows (top first) of a 16 x 16 map scaled by a whole factor; None = transparent."""
    rows = []
    for line in art:
        assert len(line) == 16, line
        row = [PALETTE[c] for c in line for _ in range(factor)]
        rows.extend([row] * factor)
    assert len(rows) == 16 * factor
    return rows


def write_strip(path, factor):
    size = 16 * factor
    pictures = [scaled(art, factor) for art in IMAGES]
    width, height = size * len(pictures), size
    stride = (width * 3 + 3) & ~3
    pixels = bytearray()
    for y in reversed(range(height)):  # bottom-up
        line = bytearray()
        for picture in pictures:
            for px in picture[y]:
                r, g, b = px or MASK
                line += bytes((b, g, r))
        pixels += line + b'\0' * (stride - len(line))
    header = struct.pack('<2sIHHI', b'BM', 14 + 40 + len(pixels), 0, 0, 14 + 40)
    info = struct.pack('<IiiHHIIiiII', 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    with open(path, 'wb') as f:
        f.write(header + info + pixels)


def icon_image(factor):
    rows = scaled(ICON, factor)
    size = len(rows)
    xor = bytearray()
    mask_stride = ((size + 31) // 32) * 4
    andmask = bytearray()
    for y in reversed(range(size)):
        bits = 0
        mask_line = bytearray(mask_stride)
        for x, px in enumerate(rows[y]):
            if px is None:
                xor += b'\0\0\0\0'
                mask_line[x // 8] |= 0x80 >> (x % 8)
            else:
                r, g, b = px
                xor += bytes((b, g, r, 0xff))
        andmask += mask_line
    info = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0, len(xor) + len(andmask), 0, 0, 0, 0)
    return size, info + xor + andmask


def write_icon(path):
    images = [icon_image(f) for f in (1, 2, 3)]
    data = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, blob in images:
        data += struct.pack('<BBBBHHII', size, size, 0, 0, 1, 32, len(blob), offset)
        offset += len(blob)
    for _, blob in images:
        data += blob
    with open(path, 'wb') as f:
        f.write(data)


if __name__ == '__main__':
    here = os.path.dirname(os.path.abspath(__file__))
    write_strip(os.path.join(here, 'imlMain16.bmp'), 1)
    write_strip(os.path.join(here, 'imlMain32.bmp'), 2)
    write_icon(os.path.join(here, 'Corvel.ico'))
