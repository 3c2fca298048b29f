"""Draws the comic-effect boxes that comic_placement_sheet prints.

Usage: draw_sheets.py <sheet listing> <output folder>

Writes comic-placement.png: four 512 x 512 panels side by side over the
built-in face at rest (grey wireframe), mesh y up:
  anchors   a 24-unit box centred on each anchor 0-59 (face anchors red to
            yellow by number, frame points 50-58 cyan, 59 magenta) and a dot
            on the reported vertex
  align     a 64 x 32 box on vertex 5 (white dot) for alignments 0-8, from
            blue (0) to green (8)
  measures  measures 0-13 as box widths, stacked down from the top centre
  clip      the frame points of the clip rectangle (96, 64, 320, 384), drawn
            in white
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', '..', 'tools', 'facemodel'))

from png import Canvas  # noqa: E402

SIZE = 512
SHEETS = ['anchors', 'align', 'measures', 'clip']


def px(x, y, ox):
    return x + 256 + ox, 256 - y


def rect(canvas, l, t, r, b, ox, colour):
    (x0, y0), (x1, y1) = px(l, t, ox), px(r, b, ox)
    canvas.line(x0, y0, x1, y0, colour)
    canvas.line(x1, y0, x1, y1, colour)
    canvas.line(x1, y1, x0, y1, colour)
    canvas.line(x0, y1, x0, y0, colour)


def dot(canvas, x, y, ox, colour):
    cx, cy = px(x, y, ox)
    for dx in range(-1, 2):
        for dy in range(-1, 2):
            canvas.set(int(round(cx)) + dx, int(round(cy)) + dy, colour)


def main():
    listing, out = sys.argv[1], sys.argv[2]
    tris, verts, boxes = [], {}, {s: [] for s in SHEETS}
    with open(listing) as f:
        for line in f:
            w = line.split()
            if w[0] == 'tri':
                tris.append(tuple(int(v) for v in w[1:4]))
            elif w[0] == 'v':
                verts[int(w[1])] = (float(w[2]), float(w[3]))
            elif w[0] == 'box':
                boxes[w[1]].append((w[2], *(float(v) for v in w[3:7]), int(w[7])))
    canvas = Canvas(SIZE * len(SHEETS) + 8 * (len(SHEETS) - 1), SIZE, (16, 16, 16))
    for i, sheet in enumerate(SHEETS):
        ox = i * (SIZE + 8)
        for t in tris:
            for a, b in ((t[0], t[1]), (t[1], t[2]), (t[2], t[0])):
                (x0, y0), (x1, y1) = px(*verts[a], ox), px(*verts[b], ox)
                canvas.line(x0, y0, x1, y1, (70, 70, 70))
        for label, l, t, r, b, n in boxes[sheet]:
            if sheet == 'anchors':
                a = int(label)
                colour = (255, 0, 255) if a == 59 else (0, 220, 220) if a >= 50 else (255, int(220 * a / 49), 0)
            elif sheet == 'align':
                k = int(label)
                colour = (0, int(255 * k / 8), 255 - int(255 * k / 8))
            elif sheet == 'measures':
                m = int(label[1:])
                colour = (255, 255 - 15 * m, 60 + 12 * m)
            else:
                colour = (255, 255, 255)
            rect(canvas, l, t, r, b, ox, colour)
            if n in verts and sheet in ('anchors', 'align'):
                dot(canvas, *verts[n], ox, (255, 255, 255))
        if sheet == 'clip':
            rect(canvas, 96 - 256, 256 - 64, 96 + 320 - 256, 256 - 64 - 384, ox, (0, 160, 255))
    os.makedirs(out, exist_ok=True)
    canvas.write(os.path.join(out, 'comic-placement.png'))


if __name__ == '__main__':
    main()
