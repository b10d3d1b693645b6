#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_png into the folder given: small PNG pictures of every
colour type and depth a preview may have, a few damaged ones, and the release 2013 drawing
that carries one in its image section. Made at test time; nothing is kept in the tree."""
import os
import struct
import sys
import zlib


def chunk(kind, body, spoil=0):
    return struct.pack(">I", len(body)) + kind + body + \
        struct.pack(">I", (zlib.crc32(kind + body) + spoil) & 0xFFFFFFFF)


def png(w, h, depth, colour, rows, extra=b"", palette=None):
    out = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, depth, colour,
                                                               0, 0, 0))
    if palette is not None:
        out += chunk(b"PLTE", bytes(c for rgb in palette for c in rgb))
    out += extra
    raw = b"".join(bytes([y % 5]) + r for y, r in enumerate(rows))  # every filter type
    return out + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def pack(values, depth):
    bits = "".join(format(v, f"0{depth}b") for v in values)
    bits += "0" * (-len(bits) % 8)
    return bytes(int(bits[i:i + 8], 2) for i in range(0, len(bits), 8))


def drawing(entry):
    """A release 2013 drawing: the seeker at 0x0D, the image section at 0x58 with a
    description entry and the PNG entry."""
    head = bytearray(b"AC1027" + bytes(0x58 - 6))
    struct.pack_into("<I", head, 0x0D, 0x58)
    table_end = 0x58 + 16 + 4 + 1 + 2 * 9
    section = bytes(16) + struct.pack("<IB", 1 + 2 * 9 + 80 + len(entry), 2)
    section += struct.pack("<BII", 1, table_end, 80)
    section += struct.pack("<BII", 6, table_end + 80, len(entry))
    return bytes(head) + section + bytes(80) + entry + bytes(16)


def main(folder):
    os.makedirs(folder, exist_ok=True)
    seeds = {}
    palette = [(0x21, 0x28, 0x30), (255, 255, 255)] + [(i, 255 - i, i // 2) for i in range(254)]
    w, h = 13, 6
    index = [[(x * y + x) % 256 for x in range(w)] for y in range(h)]
    seeds["pal8"] = png(w, h, 8, 3, [bytes(r) for r in index], palette=palette)
    for depth in (1, 2, 4):
        n = 1 << depth
        seeds[f"pal{depth}"] = png(w, h, depth, 3, [pack([v % n for v in r], depth) for r in index],
                                   palette=palette[:n])
    seeds["pal8_trns"] = png(w, h, 8, 3, [bytes(r) for r in index], palette=palette,
                             extra=chunk(b"tRNS", bytes([0, 128])))
    seeds["gray8"] = png(w, h, 8, 0, [bytes(r) for r in index])
    seeds["gray16"] = png(w, h, 16, 0, [b"".join(struct.pack(">H", v * 257) for v in r)
                                        for r in index])
    seeds["gray_alpha"] = png(w, h, 8, 4, [bytes(c for v in r for c in (v, 255 - v)) for r in index])
    seeds["rgb"] = png(w, h, 8, 2, [bytes(c for v in r for c in (v, v // 2, 255 - v)) for r in index],
                       extra=chunk(b"tEXt", b"Title\0preview"))
    seeds["rgba16"] = png(w, h, 16, 6, [b"".join(struct.pack(">HHHH", v * 257, 0, 65535, v * 200)
                                                 for v in r) for r in index])
    whole = seeds["pal8"]
    seeds["cut"] = whole[:len(whole) - 30]
    seeds["bad_crc"] = whole[:-5] + bytes([whole[-5] ^ 1]) + whole[-4:]
    seeds["huge"] = png(0x7FFF, 0x7FFF, 8, 3, [bytes(4)], palette=palette)
    seeds["drawing_r2013"] = drawing(whole)
    for name, data in seeds.items():
        with open(os.path.join(folder, name + ".bin"), "wb") as f:
            f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
