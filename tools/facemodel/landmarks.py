"""Named vertices, surround points and feature groups of the face model.

The core measures faces on these (the head's height from top to chin, the
face's width between its sides, the mouth corners...); the generator writes
them as JTPCLandmarks.h beside the tables, so the core names each once.
"""
import given as G

# (name, index, what it is). Face vertices; the first 51 are also the
# control points of the same number.
VERTICES = [
    ('kEyeA', 0, "centre of the eye on the picture's left"),
    ('kEyeB', 1, "centre of the eye on the picture's right"),
    ('kMouthRight', 2, "mouth corner on the picture's right"),
    ('kMouthLeft', 3, "mouth corner on the picture's left"),
    ('kEyeACorner', 8, "inner corner of eye A"),
    ('kEyeAUpper', 9, "middle of eye A's upper lid; lash strip B hangs from it"),
    ('kEyeALower', 10, "middle of eye A's lower lid"),
    ('kEyeBCorner', 11, "inner corner of eye B"),
    ('kEyeBUpper', 12, "middle of eye B's upper lid; lash strip A hangs from it"),
    ('kEyeBLower', 13, "middle of eye B's lower lid"),
    ('kMouthCentre', 14, "centre of the mouth, on the lower inner lip"),
    ('kHeadTop', 17, "top of the head outline"),
    ('kChin', 18, "bottom of the chin"),
    ('kFaceLeft', 19, "side of the face on the picture's left"),
    ('kJawLeft', 20, "jaw on the picture's left"),
    ('kFaceRight', 21, "side of the face on the picture's right"),
    ('kJawRight', 22, "jaw on the picture's right"),
    ('kNoseTip', 31, "tip of the nose"),
    ('kUpperLip', 32, "middle of the upper lip's outer edge"),
    ('kLowerLip', 33, "middle of the lower lip's outer edge"),
    ('kUpperInnerLipMiddle', 35, "middle of the upper inner lip"),
    ('kLowerInnerLipLeft', 37, "lower inner lip, picture's left"),
    ('kLowerInnerLipRight', 38, "lower inner lip, picture's right"),
]

# Surround points.
SURROUND = [
    ('kShoulderA', 66, "shoulder point a head turn lifts first; the derived sets' extraPointA"),
    ('kShoulderB', 73, "shoulder point a head turn lifts second; the derived sets' extraPointB"),
]

# Feature groups (indices of JTPCFaceModel::featureGroups and of the area's
# featureGroups).
GROUPS = [
    ('kGroupEyeB', 2, "eye B's outline"),
    ('kGroupEyeA', 3, "eye A's outline"),
    ('kGroupMouth', 4, "the mouth; its moves drag the teeth strips along"),
    ('kGroupEyeBRing', 6, "the ring around eye B"),
    ('kGroupEyeARing', 7, "the ring around eye A"),
    ('kGroupFace', 8, "every face vertex: the whole face"),
]


def check(M):
    """The names say what the default mesh shows; a list of the failures."""
    V = {name: M.vertices[i] for name, i, _ in VERTICES}
    groups = {name: set(G.FEATURE_GROUPS[g]) for name, g, _ in GROUPS}
    errors = []

    def need(ok, what):
        if not ok:
            errors.append('landmark ' + what)

    ys = [p[1] for p in M.vertices]
    xs = [p[0] for p in M.vertices[:51]]
    need(V['kHeadTop'][1] == max(ys), 'kHeadTop is not the highest vertex')
    need(V['kChin'][1] == min(ys), 'kChin is not the lowest vertex')
    need(V['kFaceLeft'][0] == min(xs) and V['kFaceRight'][0] == max(xs),
         'kFaceLeft/kFaceRight are not the outermost control points')
    need(V['kMouthLeft'][0] < V['kMouthCentre'][0] < V['kMouthRight'][0], 'mouth corners out of order')
    need(V['kEyeA'][0] < 0 < V['kEyeB'][0], 'eyes on the wrong sides')
    need(V['kUpperLip'][1] > V['kUpperInnerLipMiddle'][1] > V['kMouthCentre'][1] > V['kLowerLip'][1],
         'lips out of order')
    need(V['kLowerInnerLipLeft'][0] < V['kMouthCentre'][0] < V['kLowerInnerLipRight'][0],
         'lower inner lip out of order')
    need(V['kEyeAUpper'][1] > V['kEyeALower'][1] and V['kEyeBUpper'][1] > V['kEyeBLower'][1],
         'lids out of order')
    need(V['kJawLeft'][0] < 0 < V['kJawRight'][0] and V['kJawLeft'][1] < V['kFaceLeft'][1],
         'jaw points misplaced')
    need(V['kChin'][1] < V['kLowerLip'][1] < V['kNoseTip'][1] < V['kEyeA'][1], 'midline out of order')
    for n in ('kEyeA', 'kEyeACorner', 'kEyeAUpper', 'kEyeALower'):
        need(M_index(n) in groups['kGroupEyeA'], n + ' not in eye A group')
    for n in ('kEyeB', 'kEyeBCorner', 'kEyeBUpper', 'kEyeBLower'):
        need(M_index(n) in groups['kGroupEyeB'], n + ' not in eye B group')
    for n in ('kMouthRight', 'kMouthLeft', 'kMouthCentre', 'kUpperLip', 'kLowerLip'):
        need(M_index(n) in groups['kGroupMouth'], n + ' not in the mouth group')
    need(len(groups['kGroupFace']) == G.VERTEX_COUNT, 'kGroupFace is not the whole face')
    for _, i, _ in SURROUND:
        p = M.surround[i]
        need(p[1] < V['kChin'][1], 'a shoulder point above the chin')
    S = {name: M.surround[i] for name, i, _ in SURROUND}
    need(S['kShoulderA'][0] < 0 < S['kShoulderB'][0], 'shoulders on the wrong sides')
    for point, share in G.SHOULDER_SHARES_FIRST:
        need(M.surround[point][0] < 0, f'shoulder-lift neighbour {point} of kShoulderA not on its side')
        need(0 < share < 1, f'shoulder-lift share {share} not a part of the lift')
    for point, share in G.SHOULDER_SHARES_SECOND:
        need(M.surround[point][0] > 0, f'shoulder-lift neighbour {point} of kShoulderB not on its side')
        need(0 < share < 1, f'shoulder-lift share {share} not a part of the lift')
    lids = [(G.UPPER_LID_A, G.LOWER_LID_A), (G.UPPER_LID_B, G.LOWER_LID_B)]
    for upper, lower in G.FACE_FRAME_PAIRS:
        need(any(upper in u and lower in l and u.index(upper) == l.index(lower) for u, l in lids),
             f'face-frame pair ({upper}, {lower}) not one entry of an eye\'s upper and lower lids')
    return errors


def M_index(name):
    return next(i for n, i, _ in VERTICES if n == name)


def emit():
    out = ['// Generated by tools/facemodel/generate.py from the face model\'s authored',
           '// data. Do not edit: change the generator and run scripts/generate-facemodel.sh.',
           '//',
           '// Named vertices, surround points and feature groups of the built-in',
           '// face model: the points and groups the core measures faces on.',
           '#pragma once',
           '',
           'namespace JTPCLandmarks {',
           '']

    def block(title, rows):
        out.append('// ' + title)
        width = max(len(n) for n, _, _ in rows)
        for name, index, what in rows:
            out.append(f'inline constexpr int {name.ljust(width)} = {index:>3};  // {what}')
        out.append('')

    block('Face vertices (the first 51 are the control points of the same number).', VERTICES)
    block('Surround points.', SURROUND)
    block('Feature groups.', GROUPS)
    out.append('}  // namespace JTPCLandmarks')
    out.append('')
    return '\n'.join(out)
