#!/usr/bin/env python3
"""Writes the hand-made inputs of corpus/: small files declaring pictures far
larger than their bytes, each a fault a reader once had or could have (room
made for the declared size before the bytes were checked). Run from any
folder; the files are kept in git, so this only documents how they were made.
"""
import os
import struct
import zlib

here = os.path.dirname(os.path.abspath(__file__))


def put(target, name, data):
    folder = os.path.join(here, 'corpus', target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), 'wb') as f:
        f.write(data)


def png(width, height, colour_type=6):
    def chunk(kind, body):
        return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body))
    ihdr = struct.pack('>IIBBBBB', width, height, 8, colour_type, 0, 0, 0)
    idat = zlib.compress(b'\0' * 64)
    return b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', ihdr) + chunk(b'IDAT', idat) + chunk(b'IEND', b'')


def bmp(width, height, bits=24, offset=54):
    info = struct.pack('<IiiHHIIiiII', 40, width, height, 1, bits, 0, 0, 2835, 2835, 0, 0)
    return b'BM' + struct.pack('<IHHI', 54 + 12, 0, 0, offset) + info + b'\x10' * 12


def tga(width, height):
    return struct.pack('<BBBHHBHHHHBB', 0, 0, 2, 0, 0, 0, 0, 0, width, height, 32, 8) + b'\x20' * 16


hdr_head = b'#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n'
# 176 million pixels: 2 GiB of floats before the bytes were counted.
put('hdr', 'declares-2gib', hdr_head + b'-Y 16000 +X 11000\n' + bytes([2, 2, 0x2A, 0xF8]) + b'\x82\x01' * 8)
put('hdr', 'declares-1x-max', hdr_head + b'-Y 1 +X 178956970\n' + b'\0' * 16)
put('hdr', 'gamma-exposure', b'#?RGBE\nGAMMA=2.2\nEXPOSURE=0.5\nFORMAT=32-bit_rle_rgbe\n\n-Y 1 +X 2\n' + b'\x80\x40\x20\x81' * 2)
# 16384 x 16384 24-bit rows: 768 MiB zeroed before the rows were looked for.
put('zoom-bmp', 'declares-768mib', bmp(16384, 16384))
put('zoom-bmp', 'declares-top-down', bmp(8, -16384))
put('zoom-bmp', 'offset-past-end', bmp(2, 2, offset=0x7FFFFFF0))
for selector, name in ((3, 'png-8000-square'), (0x0B, 'png-8000-square-file')):
    put('image', name, bytes([selector]) + png(8000, 8000))
put('image', 'png-16000-square', bytes([0]) + png(16000, 16000, 2))
put('image', 'bmp-100000-square', bytes([1]) + bmp(100000, 100000))
put('image', 'tga-65535-square', bytes([4]) + tga(65535, 65535))
put('bridge', 'png-8000-square', bytes([0x04]) + png(8000, 8000))
put('bridge', 'bmp-16000-square-section', bytes([0x03]) + bmp(16000, 16000, 32))
