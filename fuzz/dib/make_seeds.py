#!/usr/bin/env python3
"""Writes the small bitmaps of the seed corpus (run from this folder)."""
import struct

def dib(w, h, bits, pixels, palette=(), clr_used=0, compression=0, masks=(), top_down=False):
    head = struct.pack('<IiiHHIIiiII', 40, w, -h if top_down else h, 1, bits, compression,
                       0, 0, 0, clr_used, 0)
    body = b''.join(struct.pack('<I', m) for m in masks)
    body += b''.join(struct.pack('<BBBB', b, g, r, 0) for (r, g, b) in palette)
    stride = (w * bits + 31) // 32 * 4
    rows = []
    for y in range(h):
        row = bytearray(stride)
        for x in range(w):
            v = pixels(x, y)
            if bits == 1:
                row[x // 8] |= (v & 1) << (7 - x % 8)
            elif bits == 4:
                row[x // 2] |= (v & 15) << (0 if x % 2 else 4)
            else:
                row[x * bits // 8:(x + 1) * bits // 8] = v.to_bytes(bits // 8, 'little')
        rows.append(bytes(row))
    if not top_down:
        rows.reverse()
    return head + body + b''.join(rows)

grey = [(i, i, i) for i in range(256)]
seeds = {
    'bw1.bin': dib(20, 9, 1, lambda x, y: (x + y) & 1, [(0, 0, 0), (255, 255, 255)]),
    'vga4.bin': dib(13, 7, 4, lambda x, y: (x * 3 + y) % 16, grey[::17], clr_used=16),
    'pal8.bin': dib(40, 30, 8, lambda x, y: (x * 7 + y * 3) % 256, grey),
    'pal8_used0.bin': dib(9, 5, 8, lambda x, y: x * 20, grey),
    'rgb555.bin': dib(6, 4, 16, lambda x, y: (x << 10) | (y << 5)),
    'rgb565.bin': dib(6, 4, 16, lambda x, y: (x << 11) | (y << 5), compression=3,
                      masks=(0xF800, 0x07E0, 0x001F)),
    'rgb24.bin': dib(7, 5, 24, lambda x, y: (x * 30) << 16 | (y * 40)),
    'xrgb32_topdown.bin': dib(5, 6, 32, lambda x, y: 0xFF000000 | (x * 50) << 8, top_down=True),
    'rle8.bin': dib(4, 4, 8, lambda x, y: 1, grey, compression=1),
    # A preview's look: long stretches of the background broken by a few thin lines.
    'pal8_sparse.bin': dib(68, 40, 8, lambda x, y: 245 if x == y + 9 else 45 if y == 17 and x > 30
                           else 220 if x == 50 else 0,
                           [(i * 37 % 256, i * 91 % 256, i * 53 % 256) for i in range(256)]),
}
for name, data in seeds.items():
    with open('corpus/' + name, 'wb') as f:
        f.write(data)
