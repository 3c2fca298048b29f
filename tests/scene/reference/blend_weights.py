#!/usr/bin/env python3
"""Independent model of the skin's blend weights: each vertex's first four
weights, the shortfall to 1 shared out when their sum lies strictly between
0 and 1 or is negative, every operation rounded to single precision. Prints
the rows the skin tests check, as floats and as bit patterns."""
import math
import struct


def f32(x):
    return struct.unpack('<f', struct.pack('<f', x))[0]


def bits(x):
    return '0x%08X' % struct.unpack('<I', struct.pack('<f', x))[0]


def blend(weights):
    w = [f32(x) for x in weights]
    k = min(len(w), 4)
    b = w[:k]
    s = 0.0
    for x in b:
        s = f32(s + x)
    if s < 1.0 and s != 0.0:  # NaN fails the first test
        r = f32(f32(1.0 - s) / k)
        b = [f32(x + r) for x in b]
    return b + [0.0] * (4 - k)


ROWS = [
    [0.25],
    [0.2, 0.2],
    [0.6, 0.6],
    [0.5, 0.5],
    [0.2] * 5,
    [0.3, -0.3],
    [-0.5],
    [0.0, 0.0],
    [0.7, 0.1],
    [0.1, 0.1, 0.1],
    [float('nan'), 0.5],
]

if __name__ == '__main__':
    for row in ROWS:
        out = blend(row)
        print(row, '->', [repr(x) if not math.isnan(x) else 'nan' for x in out], [bits(x) for x in out])
