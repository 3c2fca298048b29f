"""Expected values of the contour-curve and quadrilateral-clamp tests.

An independent model in Python: the spline and midpoint curves are the face
model generator's own (tools/facemodel/curves.py), the clamp is written here
from the description of the clamp, every float step rounded to single
precision. Run it and copy the printed numbers into ContourTest.cpp and
ClampTest.cpp when a case changes:

    python3 tests/facecore-fit/reference/contour_clamp_reference.py
"""
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), '..', '..', '..', 'tools', 'facemodel'))

from curves import midpoint_curve, spline_points  # noqa: E402
from fixmath import d2fix, f32  # noqa: E402

ONE = 65536
PI = f32(math.pi)


def fx(v):
    return int(round(v * ONE))


# ---------------------------------------------------------------- curves

def print_spline(name, pts, counts):
    out = spline_points([(fx(x), fx(y)) for x, y in pts], counts)
    flat = [p for span in out for p in span]
    print(f'{name}: ' + ', '.join(f'{{{x}, {y}}}' for x, y in flat))


def print_midpoints(name, pts):
    out = midpoint_curve([(fx(x), fx(y)) for x, y in pts])
    print(f'{name}: ' + ', '.join(f'{{{x}, {y}}}' for x, y in out))


# ---------------------------------------------------------------- clamp

def vsub(a, b):
    return (f32(a[0] - b[0]), f32(a[1] - b[1]), f32(a[2] - b[2]))


def dot(a, b):
    return f32(f32(f32(a[0] * b[0]) + f32(a[1] * b[1])) + f32(a[2] * b[2]))


def length(a):
    return f32(math.sqrt(dot(a, a)))


def acos_f(x):
    if not x > -1.0:
        return PI
    if x >= 1.0:
        return f32(0.0)
    return f32(math.acos(x))


def angle(a, b):
    den = f32(length(a) * length(b))
    num = dot(a, b)
    if den == 0.0:
        return PI  # 0 / 0 is not a number, taken as pi
    return acos_f(f32(num / den))


def in_quad(q, p):
    left = right = True
    for k in range(4):
        a = vsub(q[k], p)
        b = vsub(q[(k + 1) % 4], p)
        c = f32(f32(a[0] * b[1]) - f32(b[0] * a[1]))
        deg = f32(f32(angle(a, b) * 180.0) / PI)
        on = deg == 180.0
        left = left and (c > 0.0 or on)
        right = right and (c <= 0.0 or on)
    return left or right


def nearest(a, b, p):
    e = vsub(b, a)
    q = vsub(p, a)
    th = angle(q, e)
    if dot(e, q) <= 0.0:
        case, pt = 1, a
        th = f32(PI - th)
    elif dot(vsub(a, b), vsub(p, b)) <= 0.0:
        case, pt = 2, b
    else:
        case = 0
        ln = length(e)
        inv = f32(1.0 / ln)
        d = (f32(e[0] * inv), f32(e[1] * inv), f32(e[2] * inv))
        ang = f32(-PI / 360.0)
        s, c = f32(math.sin(ang)), f32(math.cos(ang))
        # rows (c, s, 0), (-s, c, 0), (0, 0, 1); out_i = x m[i] + y m[i+3] + z m[i+6]
        m = [c, s, 0.0, f32(-s), c, 0.0, 0.0, 0.0, 1.0]
        d = tuple(f32(f32(f32(d[0] * m[i]) + f32(d[1] * m[i + 3])) + f32(d[2] * m[i + 6])) for i in range(3))
        k = f32(length(q) * f32(math.cos(th)))
        pt = (f32(a[0] + f32(k * d[0])), f32(a[1] + f32(k * d[1])), f32(a[2] + f32(k * d[2])))
    return f32(length(q) * f32(math.sin(th))), pt, case


def clamp(q, x, y):
    p = (f32(x / ONE), f32(y / ONE), 0.0)
    if in_quad(q, p):
        return x, y
    best = foot = None
    bd = fd = f32(99999.0)
    for k in range(4):
        d, pt, case = nearest(q[k], q[(k + 1) % 4], p)
        if not in_quad(q, pt):
            continue
        if d < bd:
            bd, best = d, pt
        if case == 0 and d < fd:
            fd, foot = d, pt
    ch = foot if foot is not None else best
    if ch is None:
        return x, y
    return d2fix(ch[0]), d2fix(ch[1])


def main():
    print_spline('spline line k=3', [(0, 0), (1, 0), (2, 0)], [3, 1])
    print_spline('spline curved', [(0, 0), (10, 6), (25, 8), (40, 2), (52, -9)], [1, 2, 0, 3])
    print_spline('spline y-down lip', [(170, 230), (185, 236), (200, 238), (215, 236), (230, 230)],
                 [3, 3, 3, 3])
    # A span list that stops after span 0: its point is that of the full
    # curve, tangents from all three controls.
    print_spline('spline bent, first span only', [(0, 0), (1, 0), (2, 5)], [1, 0])
    print_midpoints('midpoint long', [(-200, 0), (0, 30), (200, 0), (230, -40)])
    print_midpoints('midpoint arc', [(-100, 0), (-70, 60), (0, 90), (70, 60), (100, 0)])

    # Corners as a record holds them in picture pixels (y down): top left,
    # bottom left, bottom right, top right; the same square wound the other
    # way; crossed edges.
    square = [(0.0, 0.0, 0.0), (0.0, 100.0, 0.0), (100.0, 100.0, 0.0), (100.0, 0.0, 0.0)]
    reversed_square = [(0.0, 0.0, 0.0), (100.0, 0.0, 0.0), (100.0, 100.0, 0.0), (0.0, 100.0, 0.0)]
    bow_tie = [(0.0, 0.0, 0.0), (100.0, 100.0, 0.0), (100.0, 0.0, 0.0), (0.0, 100.0, 0.0)]
    for name, q in (('square', square), ('reversed', reversed_square), ('bow tie', bow_tie)):
        for x, y in ((50, -10), (50, 110), (-10, 50), (-10, -10), (130, 60), (60, 140), (-20, 100.5)):
            cx, cy = clamp(q, fx(x), fx(y))
            print(f'clamp {name} ({x}, {y}) -> {{{cx}, {cy}}}')


if __name__ == '__main__':
    main()
