#!/usr/bin/env python3
"""The previews of real drawings as ptdwg and the installed desktop thumbnailer show them,
compared with the preview bytes decoded here, independently of the program's own reader:
the image section walked by hand, a bitmap entry read as rows of palette indexes, a PNG
entry checked chunk by chunk (CRC), inflated with zlib and unfiltered. The program's
pictures are read back with ImageMagick.

    preview_check.py preview PTDWG [DEFAULT_DRAWINGS]
    preview_check.py thumbnailer BUILD_DIR [DEFAULT_DRAWINGS]

The real drawings are the folder PT_TEST_DRAWINGS names (else the build's default). Without
them the exit status is 77 (skipped), or 1 with PT_REQUIRE_TEST_DRAWINGS=1.
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import urllib.parse
import zlib

SKIP = 77
LATER = {b"AC1015": "R2000", b"AC1018": "R2004", b"AC1021": "R2007", b"AC1024": "R2010",
         b"AC1027": "R2013", b"AC1032": "R2018"}
WITH_SECTION = {b"AC1012", b"AC1013", b"AC1014"} | set(LATER)
failures = []


def fail(text):
    failures.append(text)
    print("FAIL:", text)


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    return a if pa <= pb and pa <= pc else (b if pb <= pc else c)


def decode_png(data):
    """(width, height, palette, rows of indexes) of a palette PNG, or raises."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "no PNG signature"
    pos, idat, palette, ihdr = 8, b"", None, None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        (crc,) = struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])
        assert zlib.crc32(kind + body) == crc, "CRC of " + kind.decode()
        if kind == b"IHDR":
            ihdr = struct.unpack(">IIBBBBB", body)
        elif kind == b"PLTE":
            palette = [tuple(body[i:i + 3]) for i in range(0, len(body), 3)]
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
        pos += 12 + length
    w, h, depth, colour, _, _, interlace = ihdr
    assert colour == 3 and depth == 8 and interlace == 0, "the real previews are 8-bit palette"
    raw = zlib.decompress(idat)
    rows, prev = [], bytes(w)
    for y in range(h):
        f = raw[y * (w + 1)]
        line = bytearray(raw[y * (w + 1) + 1:(y + 1) * (w + 1)])
        for x in range(w):
            a = line[x - 1] if x else 0
            b = prev[x]
            c = prev[x - 1] if x else 0
            line[x] = (line[x] + [0, a, b, (a + b) // 2, paeth(a, b, c)][f]) & 0xFF
        rows.append(bytes(line))
        prev = line
    return w, h, palette, rows


def decode_dib(data):
    size, w, h, planes, bits = struct.unpack("<IiiHH", data[:16])
    (used,) = struct.unpack("<I", data[32:36])
    assert bits == 8 and h > 0, "the real previews are 8-bit bottom-up"
    used = used or 256
    palette = [(data[size + 4 * i + 2], data[size + 4 * i + 1], data[size + 4 * i])
               for i in range(used)]
    stride = (w + 3) // 4 * 4
    start = size + 4 * used
    rows = [data[start + (h - 1 - y) * stride:start + (h - 1 - y) * stride + w] for y in range(h)]
    return w, h, palette, rows


def preview_of(path):
    """(version, kind, width, height, palette, rows) of a drawing's preview, or None."""
    data = open(path, "rb").read()
    version = data[:6]
    if version not in WITH_SECTION:
        return version, None
    (seeker,) = struct.unpack("<I", data[0x0D:0x11])
    count = data[seeker + 20]
    entries = {}
    for i in range(count):
        code, at, size = struct.unpack("<BII", data[seeker + 21 + 9 * i:seeker + 30 + 9 * i])
        entries[code] = data[at:at + size]
    if 2 in entries:
        return version, ("bitmap",) + decode_dib(entries[2])
    if 6 in entries:
        return version, ("PNG",) + decode_png(entries[6])
    return version, None


def read_rgb(png):
    """(width, height, pixels) of a picture the program wrote, through ImageMagick."""
    size = subprocess.run(["identify", "-format", "%w %h", png], capture_output=True,
                          text=True, check=True).stdout.split()
    w, h = int(size[0]), int(size[1])
    rgb = subprocess.run(["convert", png, "-depth", "8", "rgb:-"], capture_output=True,
                         check=True).stdout
    return w, h, [tuple(rgb[i:i + 3]) for i in range(0, len(rgb), 3)]


def whitish(c):
    return min(c) >= 0xC0


def check_preview(ptdwg, drawings):
    """Every later release: its label in ptdwg info, its picture 1:1 in the enlarged
    preview on the default black background."""
    shown = 0
    with tempfile.TemporaryDirectory() as tmp:
        for name in sorted(os.listdir(drawings)):
            if not name.endswith(".dwg"):
                continue
            path = os.path.join(drawings, name)
            version, preview = preview_of(path)
            if version not in LATER:
                continue
            info = subprocess.run([ptdwg, "info", path], capture_output=True, text=True)
            if f": {LATER[version]}, " not in info.stdout:
                fail(f"{name}: ptdwg info says {info.stdout.strip()!r}")
            out = os.path.join(tmp, name + ".png")
            run = subprocess.run([ptdwg, "preview", path, out, "--enlarged"],
                                 capture_output=True, text=True)
            if preview is None:
                if run.returncode != 1 or "no preview" not in run.stderr:
                    fail(f"{name}: without a preview ptdwg gave {run.returncode} {run.stderr!r}")
                continue
            kind, w, h, palette, rows = preview
            if run.returncode != 0:
                fail(f"{name}: ptdwg preview failed: {run.stderr}")
                continue
            ow, oh, px = read_rgb(out)
            x0, y0 = 128 - w // 2 + 1, 94 - h // 2 + 1
            bad = 0
            for y in range(h):
                for x in range(w):
                    i = rows[y][x]
                    want = palette[i] if i < len(palette) else (0, 0, 0)
                    if i == 0:
                        want = (0, 0, 0)  # the host's black background
                    got = px[(y0 + y) * ow + x0 + x]
                    # Entry 225 takes the contrast colour, white on black: as it was.
                    if got != want:
                        bad += 1
            if bad:
                fail(f"{name}: {bad} of {w * h} pixels differ from the {kind} decoded here")
            else:
                shown += 1
                print(f"ok {name}: {LATER[version]}, {kind} {w}x{h} shown 1:1")
    if shown < 6:
        fail(f"only {shown} later drawings shown (expected at least 6)")


def check_thumbnailer(build, drawings):
    """Installs the program, then runs the thumbnailer entry's Exec line as a file manager
    does, for every real drawing, at 128 and 256 pixels."""
    with tempfile.TemporaryDirectory() as tmp:
        prefix = os.path.join(tmp, "prefix")
        subprocess.run(["cmake", "--install", build, "--prefix", prefix], check=True,
                       stdout=subprocess.DEVNULL)
        entry_path = os.path.join(prefix, "share", "thumbnailers", "partorium-dwg.thumbnailer")
        entry = {}
        for line in open(entry_path):
            if "=" in line:
                key, value = line.rstrip("\n").split("=", 1)
                entry[key] = value
        if "image/vnd.dwg" not in entry.get("MimeType", "").split(";"):
            fail(f"MimeType is {entry.get('MimeType')!r}")
        if not os.access(entry.get("TryExec", ""), os.X_OK):
            fail(f"TryExec {entry.get('TryExec')!r} is not an installed program")
        exec_line = entry["Exec"].split()
        made = 0
        for name in sorted(os.listdir(drawings)):
            if not name.endswith(".dwg"):
                continue
            # A name a URI has to escape.
            copy = os.path.join(tmp, "lib part " + name)
            shutil.copyfile(os.path.join(drawings, name), copy)
            version, preview = preview_of(copy)
            uri = "file://" + urllib.parse.quote(copy)
            for size in (128, 256):
                out = os.path.join(tmp, f"{size}-{name}.png")
                args = [{"%u": uri, "%i": copy, "%o": out, "%s": str(size)}.get(a, a)
                        for a in exec_line]
                run = subprocess.run(args, capture_output=True, text=True)
                if preview is None:
                    if run.returncode != 1 or os.path.exists(out):
                        fail(f"{name} {size}: no preview, yet exit {run.returncode}, "
                             f"output {os.path.exists(out)}")
                    continue
                if run.returncode != 0:
                    fail(f"{name} {size}: exit {run.returncode}: {run.stderr}")
                    continue
                kind, w, h, palette, rows = preview
                if version == b"AC1012":  # release 13 previews carry a border, cut off
                    rows = [r[1:-1] for r in rows[1:-1]]
                    w, h = w - 2, h - 2
                longer = max(w, h)
                want = (w, h) if longer <= size else \
                    (max(1, (w * size + longer // 2) // longer),
                     max(1, (h * size + longer // 2) // longer))
                ow, oh, px = read_rgb(out)
                if (ow, oh) != want:
                    fail(f"{name} {size}: {ow}x{oh}, expected {want[0]}x{want[1]}")
                    continue
                made += 1
                drawn = sum(1 for p in px if p != (255, 255, 255))
                if not drawn:
                    fail(f"{name} {size}: the thumbnail is blank")
                if (ow, oh) != (w, h):
                    continue
                # At its own size the picture is there pixel for pixel, on white paper: a
                # picture drawn on a dark background has its white lines drawn black, one
                # drawn on white keeps its colours.
                dark = sum(palette[0]) < 3 * 0x80
                bad = 0
                for y in range(h):
                    for x in range(w):
                        i = rows[y][x]
                        src = palette[i] if i < len(palette) else (0, 0, 0)
                        got = px[y * ow + x]
                        if i == 0:
                            ok = got == (255, 255, 255)
                        elif dark and src == (255, 255, 255):
                            ok = got == (0, 0, 0)
                        elif (dark and whitish(src)) or i in (7, 225):
                            ok = got in (src, (0, 0, 0))  # the contrast colour, or its own
                        else:
                            ok = got == src
                        bad += not ok
                if bad:
                    fail(f"{name} {size}: {bad} of {w * h} pixels wrong")
        print(f"{made} thumbnails made")
        if made < 30:
            fail(f"only {made} thumbnails made")


def main():
    if len(sys.argv) not in (3, 4):
        print(__doc__)
        return 2
    mode, tool = sys.argv[1:3]
    drawings = os.environ.get("PT_TEST_DRAWINGS") or (sys.argv[3] if len(sys.argv) > 3 else "")
    if not drawings or not os.path.isfile(os.path.join(drawings, "MANIFEST.tsv")):
        why = ("PT_TEST_DRAWINGS is not set" if not drawings
               else "no MANIFEST.tsv in PT_TEST_DRAWINGS=" + drawings)
        if os.environ.get("PT_REQUIRE_TEST_DRAWINGS") == "1":
            print("FAIL: the real drawings are required:", why)
            return 1
        print("SKIPPED 1 test(s):", why)
        return SKIP
    if mode == "preview":
        check_preview(tool, drawings)
    elif mode == "thumbnailer":
        check_thumbnailer(tool, drawings)
    else:
        return 2
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
