"""Expected values of the bone tests (BonesTest.cpp).

An independent model of the bone step in Python, written from the
description of the step: the step table is round(65,536 cos(i pi / 256))
with the last entry 806, a step n takes cos T[|n|] and sin sign(n) T[127 -
|n|], the pivot is set back by half the rest depth range (floats, both ends
starting at 0), and every product is the core's 16.16 multiply (the face
model generator's fixmath). The fixture is the one the test builds: four
vertices and both strips on an otherwise empty mesh, short style lists.
Run it and copy the printed rows into BonesTest.cpp when a case changes:

    python3 tests/facecore-morph/reference/bones_reference.py
"""
import math
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), '..', '..', '..', 'tools', 'facemodel'))

from fixmath import fix_mul, to_s32  # noqa: E402

ONE = 65536


def fx(v):
    """A decimal as the test writes it: truncated toward zero."""
    return int(v * ONE)


def f32(x):
    return struct.unpack('f', struct.pack('f', x))[0]


T = [int(math.floor(65536.0 * math.cos(i * math.pi / 256.0) + 0.5)) for i in range(128)]
T[127] = 806

PIVOT = (fx(3.0), fx(-40.0), fx(1.5))
VERTICES = {20: (12.5, -3.25, 5.5), 10: (-7.0, 15.0, -20.0), 100: (40.0, -60.0, 2.0), 200: (-33.3, 22.2, 0.0)}
LIST1 = [(20, ONE), (10, ONE // 2), (200, 19661)]
LIST2 = [(100, ONE), (200, 49152)]


def strip_a(j):
    return (fx(j * 2.5 - 20.0), fx(-50.0 - j), fx(3.0 + 0.25 * j))


def strip_b(j):
    return (fx(j * 2.5 - 20.0), fx(-30.0 + 0.5 * j), fx(4.0))


def sincos(n):
    n = max(-127, min(127, n))
    m = abs(n)
    s = T[127 - m]
    return T[m], (-s if n < 0 else s)


def turn(r, t, n):
    c, s = sincos(n)
    x, y, z = r
    a = t % 3
    if a == 0:
        return (to_s32(fix_mul(x, c) - fix_mul(z, s)), y, to_s32(fix_mul(z, c) + fix_mul(x, s)))
    if a == 1:
        return (x, to_s32(fix_mul(y, c) - fix_mul(z, s)), to_s32(fix_mul(z, c) + fix_mul(y, s)))
    return (to_s32(fix_mul(x, c) - fix_mul(y, s)), to_s32(fix_mul(y, c) + fix_mul(x, s)), z)


def depth_offset(rest):
    zmin = zmax = 0.0
    for p in rest.values():
        z = f32(f32(float(p[2])) / 65536.0)
        zmin, zmax = min(zmin, z), max(zmax, z)
    u = f32(-f32(zmax - zmin) / 2.0)
    s = f32(u * 65536.0)
    return int(math.floor(s + 0.5)) if s >= 0 else -int(math.floor(-s + 0.5))


def bones(values, weight):
    rest = {v: tuple(fx(c) for c in p) for v, p in VERTICES.items()}
    U = depth_offset(rest)
    pivot = (PIVOT[0], PIVOT[1], to_s32(U + PIVOT[2]))
    delta = {v: [0, 0, 0] for v in rest}
    sa = [list(strip_a(j)) for j in range(18)]
    sb = [list(strip_b(j)) for j in range(18)]
    da = [[0, 0, 0] for _ in range(18)]
    db = [[0, 0, 0] for _ in range(18)]
    for k, lst in ((0, LIST1), (1, LIST2)):
        riding, riding_rest = (db, [strip_b(j) for j in range(18)]) if k == 0 else (da, [strip_a(j) for j in range(18)])
        for t in range(6 * k, 6 * k + 3):
            n = values[t]
            if n == 127:
                continue
            n = min(n - 127, 127)
            for p, w in lst:
                r = tuple(rest[p][i] - pivot[i] for i in range(3))
                q = turn(r, t, n)
                for i in range(3):
                    d = to_s32(pivot[i] + q[i] - rest[p][i])
                    delta[p][i] = to_s32(delta[p][i] + fix_mul(fix_mul(d, w), weight))
            for j in range(18):
                r = tuple(riding_rest[j][i] - pivot[i] for i in range(3))
                q = turn(r, t, n)
                for i in range(3):
                    d = to_s32(pivot[i] + q[i] - riding_rest[j][i])
                    riding[j][i] = to_s32(riding[j][i] + fix_mul(d, weight))
        move = [to_s32((values[6 * k + 3 + i] - 127) << 16) for i in range(3)]
        for p, w in lst:
            for i in range(3):
                delta[p][i] = to_s32(delta[p][i] + fix_mul(fix_mul(move[i], w), weight))
        for j in range(18):
            for i in range(3):
                riding[j][i] = to_s32(riding[j][i] + fix_mul(move[i], weight))
    out_v = {v: tuple(to_s32(rest[v][i] + delta[v][i]) for i in range(3)) for v in rest}
    for j in range(18):
        for i in range(3):
            sa[j][i] = to_s32(sa[j][i] + da[j][i])
            sb[j][i] = to_s32(sb[j][i] + db[j][i])
    return out_v, sa, sb


def neutral(**changes):
    v = [127] * 12
    for k, x in changes.items():
        v[int(k[1:])] = x
    return v


CASES = [
    ('head X one step', neutral(v1=128), ONE),
    ('head Y 127 steps', neutral(v0=255), ONE),
    ('head Z -127 steps at 0.6', neutral(v2=0), 39321),
    ('jaw down 3', neutral(v10=130), ONE),
    ('jaw open, turn, shift at 0.6', neutral(v7=135, v6=100, v9=120), 39321),
    ('head all axes and moves', neutral(v0=140, v1=110, v2=131, v3=129, v4=120, v5=133), ONE),
]

if __name__ == '__main__':
    def p3(p):
        return '{%d, %d, %d}' % tuple(p)
    for name, values, weight in CASES:
        v, sa, sb = bones(values, weight)
        print('    {"%s", {%s}, %d,' % (name, ', '.join(str(x) for x in values), weight))
        print('     {%s},' % ', '.join(p3(v[k]) for k in (20, 10, 100, 200)))
        print('     {%s}},' % ', '.join(p3(x) for x in (sa[0], sa[17], sb[0], sb[17])))
