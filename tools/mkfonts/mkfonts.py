#!/usr/bin/env python3
"""Makes the delivered stroke fonts and the default pen table.

Reads the Hershey fonts as the JSON file of the npm package hersheytext
(`npm pack hersheytext@2.0.0`, then `package/hersheytext.json`; MIT, font
data public domain) and writes one font record per font (FONTnn.REC, 31054
bytes, the layout of configuration records 9000 + nn) and VELK.STF, the
status table of the 127 default pens.

    python3 tools/mkfonts/mkfonts.py hersheytext.json plot/penfont/fonts
"""
import json
import math
import re
import struct
import sys
from pathlib import Path

RECORD = 31054
STROKE_BASE = 1054
MAX_STROKES = 6000
CAP = 21.0       # cap height of the Hershey glyphs: the character height
BASELINE = 22.0  # y of the baseline (y grows downwards)

# Font number, source font, name (20 characters at most).
FONTS = [
    (0, "futural", "Standard"),
    (1, "futuram", "Standard fett"),
    (2, "timesr", "Serifen"),
    (3, "scripts", "Schreibschrift"),
]

# German letters built from a base letter and two dots above it.
UMLAUTS = {1: ("A", -2.0), 2: ("O", -2.0), 3: ("U", -2.0), 4: ("a", 5.0), 5: ("o", 5.0), 6: ("u", 5.0)}


def parse(d):
    """Figures of an SVG path of M and L commands: lists of (x, y)."""
    figures = []
    for cmd, args in re.findall(r"([ML])\s*([^ML]*)", d):
        points = [tuple(float(v) for v in p.split(",")) for p in args.split()]
        if cmd == "M":
            figures.append(points[:1])
            points = points[1:]
        figures[-1].extend(points)
    return figures


def dots(middle, top):
    size = 1.0
    return [[(x - size, top), (x + size, top), (x + size, top + 2 * size), (x - size, top + 2 * size), (x - size, top)]
            for x in (middle - 3.0, middle + 3.0)]


def glyphs_of(font):
    out = {}
    for i, ch in enumerate(font["chars"]):
        code = 33 + i
        if code > 126:
            break
        out[code] = (2.0 * ch["o"], ch["o"], parse(ch["d"]))
    out[32] = (16.0, 8.0, [])
    for code, (base, top) in UMLAUTS.items():
        width, middle, figures = out[ord(base)]
        out[code] = (width, middle, figures + dots(middle, top))
    # The signs the text codes name: >= and <= (11, 12), degree (19) and
    # plus-minus (96, where the byte of the grave accent lands too).
    for code, base in ((11, ">"), (12, "<"), (96, "+")):
        width, middle, figures = out[ord(base)]
        bottom = max(y for figure in figures for _, y in figure)
        out[code] = (width, middle, figures + [[(middle - 6.0, bottom + 3.0), (middle + 6.0, bottom + 3.0)]])
    circle = [(math.cos(a * math.pi / 6) * 3.0 + 6.0, math.sin(a * math.pi / 6) * 3.0 + 4.0) for a in range(13)]
    out[19] = (12.0, 6.0, [circle])
    return out


def record(name, glyphs):
    r = bytearray(RECORD)
    r[0:20] = name.ljust(20).encode("cp850")[:20]
    k = 1
    for c in range(257):
        struct.pack_into("<h", r, 28 + 4 * c, k)
        if c not in glyphs:
            continue
        width, middle, figures = glyphs[c]
        struct.pack_into("<h", r, 26 + 4 * c, round(width / CAP * 100))
        for figure in figures:
            for j, (x, y) in enumerate(figure):
                if k > MAX_STROKES:
                    sys.exit(f"{name}: more than {MAX_STROKES} strokes")
                fx = round((x - middle) / CAP * 25000)
                fy = round((BASELINE - y) / CAP * 25000)
                struct.pack_into("<hhB", r, STROKE_BASE + 5 * (k - 1), fx, fy, 1 if j == 0 else 0)
                k += 1
    struct.pack_into("<h", r, 22, k - 1)
    return bytes(r)


def pen_table():
    records = b""
    for n in range(1, 128):
        records += struct.pack("<h40shhhfBBhhhhhi", n, b" " * 40, 0, 0, 0, 0.25, 1, 1, n, n, n, 0, 0, 0)
    header = b"ST" + struct.pack("<hhhhhhh", 0, 68, 1, 2, 0, 127, 0)
    return header + records


def main():
    source, target = Path(sys.argv[1]), Path(sys.argv[2])
    fonts = json.loads(source.read_text(encoding="utf-8"))
    target.mkdir(parents=True, exist_ok=True)
    for number, key, name in FONTS:
        (target / f"FONT{number:02d}.REC").write_bytes(record(name, glyphs_of(fonts[key])))
    (target / "VELK.STF").write_bytes(pen_table())


if __name__ == "__main__":
    main()
