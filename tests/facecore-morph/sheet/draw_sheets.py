"""Draws the panels that morph_sheet prints.

Usage: draw_sheets.py <sheet listing> <output folder>

Writes morph.png: the fitted face in panels of 512 x 512 pixels, four to a
row, each showing the 256 x 256 mesh units around the rest face's centre at
twice the size, mesh y up: the face mesh grey, the mouth strips white, the lash
strips cyan (root to tip, and tip to tip). The panel's name is in the
listing; the panels come in listing order (rest, visemes 5 and 7, targets
16 + 17 with 0 + 1, target 11, both eyes shut, eye A half shut, head turn
with the jaw open).
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', '..', 'tools', 'facemodel'))

from png import Canvas  # noqa: E402

SIZE = 512
PER_ROW = 4
COLOURS = [(90, 90, 90), (255, 255, 255), (0, 220, 220)]


def main():
    listing, out = sys.argv[1], sys.argv[2]
    panels = []
    with open(listing) as f:
        for line in f:
            w = line.split()
            if w[0] == 'panel':
                panels.append((' '.join(w[1:]), []))
            elif w[0] == 'seg':
                panels[-1][1].append((int(w[1]), *(float(v) for v in w[2:6])))
    rest = panels[0][1]
    cx = (min(min(x0, x1) for _, x0, _, x1, _ in rest) + max(max(x0, x1) for _, x0, _, x1, _ in rest)) / 2
    cy = (min(min(y0, y1) for _, _, y0, _, y1 in rest) + max(max(y0, y1) for _, _, y0, _, y1 in rest)) / 2
    zoom = SIZE / 256.0
    rows = (len(panels) + PER_ROW - 1) // PER_ROW
    canvas = Canvas(PER_ROW * SIZE + 8 * (PER_ROW - 1), rows * SIZE + 8 * (rows - 1), (16, 16, 16))
    for i, (_, segs) in enumerate(panels):
        panel = Canvas(SIZE, SIZE, (16, 16, 16))
        for kind in (0, 1, 2):
            for k, x0, y0, x1, y1 in segs:
                if k == kind:
                    panel.line((x0 - cx) * zoom + 256, 256 - (y0 - cy) * zoom,
                               (x1 - cx) * zoom + 256, 256 - (y1 - cy) * zoom, COLOURS[k])
        canvas.blit(panel, (i % PER_ROW) * (SIZE + 8), (i // PER_ROW) * (SIZE + 8))
    os.makedirs(out, exist_ok=True)
    canvas.write(os.path.join(out, 'morph.png'))
    for i, (name, _) in enumerate(panels):
        print(f'panel {i}: {name}')


if __name__ == '__main__':
    main()
