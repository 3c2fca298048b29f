#!/usr/bin/env python3
"""Expected values of tests/sound/WaveformMixerTest.cpp: single-voice
sustain mixes (source x gain x 0.7f, each step rounded to single precision)
and the stretch of a slowed-down buffer."""
from mix_reference import f32, K, trunc


def sustain(s, gain):
    return trunc(f32(f32(s * gain) * K))


m = [sustain(100 * i, 1.0) for i in range(13)]
print('100 i, 13 frames:', m)
for k in (2, 3, 4):
    out = list(m)
    for fr in range(13 // k):
        for j in range(k):
            out[fr * k + j] = m[fr]
    print('stretch', k, out)
print('volumes 1..32 of 100:', [sustain(100, v) for v in (1, 2, 4, 8, 16, 32)])
print('1000 at gain 0.5:', sustain(1000, 0.5), ' 1000 at 1:', sustain(1000, 1.0))
print('16-bit extremes:', sustain(32767, 1.0), sustain(-32768, 1.0))
print('8-bit extremes:', sustain(127, 1.0), sustain(-128, 1.0))
