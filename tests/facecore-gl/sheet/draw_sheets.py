#!/usr/bin/env python3
"""Puts the character frames (PPM) into one PNG sheet, three to a row, each
enlarged two times, in the order printed (or the frame names given after the
output), so the layers can be looked at."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', '..', 'tools', 'facemodel'))

from png import Canvas  # noqa: E402

ORDER = ['rest', 'no-model-images', 'head-moved', 'stamps', 'outline', 'wireframe']
SCALE = 2
COLUMNS = 3
GAP = 8


def read_ppm(path):
    with open(path, 'rb') as f:
        data = f.read()
    parts = data.split(maxsplit=4)
    if parts[0] != b'P6' or parts[3] != b'255':
        raise SystemExit(path + ': not a binary PPM')
    return int(parts[1]), int(parts[2]), parts[4]


def main(folder, out, order=None):
    frames = []
    for name in order or ORDER:
        path = os.path.join(folder, name + '.ppm')
        if os.path.exists(path):
            frames.append((name, read_ppm(path)))
    if not frames:
        raise SystemExit('no frames in ' + folder)
    w, h = frames[0][1][0], frames[0][1][1]
    cw, ch = w * SCALE + GAP, h * SCALE + GAP
    rows = (len(frames) + COLUMNS - 1) // COLUMNS
    sheet = Canvas(COLUMNS * cw + GAP, rows * ch + GAP, (255, 255, 255))
    for i, (name, (fw, fh, rgb)) in enumerate(frames):
        img = Canvas(fw * SCALE, fh * SCALE)
        for y in range(fh * SCALE):
            src = (y // SCALE) * fw * 3
            row = bytearray()
            for x in range(fw):
                row += rgb[src + 3 * x:src + 3 * x + 3] * SCALE
            img.px[y * fw * SCALE * 3:(y + 1) * fw * SCALE * 3] = row
        sheet.blit(img, GAP + (i % COLUMNS) * cw, GAP + (i // COLUMNS) * ch)
    sheet.write(out)
    print('wrote ' + out + ' (' + ', '.join(n for n, _ in frames) + ', left to right, top to bottom)')


if __name__ == '__main__':
    main(sys.argv[1], sys.argv[2], sys.argv[3:])
