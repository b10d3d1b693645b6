#!/usr/bin/env python3
"""Writes the archives of the seed corpus (run from this folder). The first byte of each
chooses what the target reads: 0 records, 1 image-list streams, 2 strings and counts."""
import struct

def string(s):
    b = s.encode('latin-1')
    n = len(b)
    if n < 255:
        return bytes([n]) + b
    if n < 0xFFFE:
        return b'\xff' + struct.pack('<H', n) + b
    return b'\xff\xff\xff' + struct.pack('<I', n) + b

def count(n):
    return struct.pack('<H', n) if n < 0xFFFF else b'\xff\xff' + struct.pack('<I', n)

VGA = [0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
       0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF]

def image_list(cx, cy, pictures):
    n = len(pictures)
    head = struct.pack('<HHHHHHHIH4h', 0x4C49, 0x0101, n, max(n, 4), 4, cx, cy, 0xFFFFFFFF, 4,
                       -1, -1, -1, -1)
    grid = max(1, (n + 3) // 4)
    w, h = cx * 4, cy * grid
    stride = (w * 4 + 31) // 32 * 4
    off = 14 + 40 + 64
    fh = b'BM' + struct.pack('<IHHI', off + stride * h, 0, 0, off)
    bi = struct.pack('<IiiHHIIiiII', 40, w, h, 1, 4, 0, stride * h, 0, 0, 16, 0)
    pal = b''.join(struct.pack('<BBBB', c & 255, (c >> 8) & 255, c >> 16, 0) for c in VGA)
    rows = []
    for y in range(h):
        row = bytearray(stride)
        for x in range(w):
            k = (y // cy) * 4 + x // cx
            v = pictures[k](x % cx, y % cy) if k < n else 0
            row[x // 2] |= (v & 15) << (0 if x % 2 else 4)
        rows.append(bytes(row))
    rows.reverse()
    return head + fh + bi + pal + b''.join(rows)

def placeholder(cx, cy):
    return lambda x, y: 0 if x in (0, cx - 1) or y in (0, cy - 1) or x * cy == y * cx else 15

def new_class(name, schema=1):
    return b'\xff\xff' + struct.pack('<HH', schema, len(name)) + name.encode()

def item(first, name):
    tag = new_class('FItem') if first else struct.pack('<H', 0x8000 | first_item_class)
    return tag + string(name) + string('a ' + name) + struct.pack('<8i', 1, 0, 0, 1000, 2000,
                                                                    1000, 1, 15)

# Class FFolder is index 1, the folder 2, class FItem 3.
first_item_class = 3
folder = (new_class('FFolder') + struct.pack('<id', 0, 45.0) + string('/lib/doors') +
          struct.pack('<i', 1) + image_list(10, 8, [placeholder(10, 8), lambda x, y: x % 16]) +
          image_list(6, 5, [placeholder(6, 5), lambda x, y: y]) + count(2) + item(True, 'door') +
          item(False, 'window'))
seeds = {
    'records.bin': b'\x00' + struct.pack('<i', 1234) + count(1) + folder,
    'records_empty.bin': b'\x00' + struct.pack('<i', -1) + count(0),
    'lists.bin': b'\x01' + image_list(5, 3, [lambda x, y: x + y] * 5) + image_list(130, 96, []),
    'strings.bin': b'\x02' + string('') + count(3) + string('x' * 300) + count(70000) +
                   string('y' * 70000) + count(0),
}
for name, data in seeds.items():
    with open('corpus/' + name, 'wb') as f:
        f.write(data)
