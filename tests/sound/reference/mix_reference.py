#!/usr/bin/env python3
"""Independent model of the mixer's float arithmetic: every step rounded to
IEEE single precision in the order the mixer takes it. Prints the expected
values that tests/sound/WaveformMixTest.cpp tables hold."""
import math
import struct


def f32(x):
    return struct.unpack('<f', struct.pack('<f', x))[0]


K = f32(0.7)


def trunc(x):
    return int(math.trunc(x))


def mix_add(dst, src, gain, lo, hi):
    return [max(lo, min(hi, d + trunc(f32(f32(s * gain) * K)))) for d, s in zip(dst, src)]


def mix_ramp(dst, src, g0, g1, lo, hi):
    n = len(src)
    base = f32(g0 * K)
    rise = f32(f32(g1 - g0) * K)
    out = []
    for i, (d, s) in enumerate(zip(dst, src)):
        g = f32(base + f32(f32(rise * i) / n))
        out.append(max(lo, min(hi, d + trunc(f32(s * g)))))
    return out


def ms_to_frames(ms, rate):
    s = f32(f32(ms) / 1000.0)
    if not s > 0:
        return 0
    whole = math.floor(s)
    frac = f32(s - whole)
    return whole * rate + trunc(f32(frac * rate))


def frames_to_ms(frames, rate):
    return f32(f32(f32(frames // rate) + f32(f32(frames % rate) / rate)) * 1000.0)


if __name__ == '__main__':
    print('MixAdd 16-bit two voices of 32767:', mix_add(mix_add([0], [32767], 1.0, -32768, 32767), [32767], 1.0, -32768, 32767))
    print('MixAdd 16-bit gain 0.5 of [1000,-1000,32767,-32768]:', mix_add([0, 0, 0, 0], [1000, -1000, 32767, -32768], 0.5, -32768, 32767))
    print('MixAdd 8-bit (stored -128 form) [127,-128,50] onto [100,-100,0] gain 1:', mix_add([100, -100, 0], [127, -128, 50], 1.0, -128, 127))
    print('MixAdd 24-bit [0x7FFFFF,-0x800000,1000] onto [0x7FFFFF,-0x800000,5] gain 1:', mix_add([0x7FFFFF, -0x800000, 5], [0x7FFFFF, -0x800000, 1000], 1.0, -0x800000, 0x7FFFFF))
    print('MixAdd 32-bit [0x7FFFFFFF,-0x80000000,1000000] onto 0 gain 1:', mix_add([0, 0, 0], [0x7FFFFFFF, -0x80000000, 1000000], 1.0, -0x40000000, 0x3FFFFFFF))
    print('MixAdd 32-bit 0x30000000 twice:', mix_add(mix_add([0], [0x30000000], 1.0, -0x40000000, 0x3FFFFFFF), [0x30000000], 1.0, -0x40000000, 0x3FFFFFFF))
    print('Ramp 16-bit 0->1 over 8 samples of 10000:', mix_ramp([0] * 8, [10000] * 8, 0.0, 1.0, -32768, 32767))
    print('Ramp 16-bit 1->0.25 over 5 of -20000:', mix_ramp([0] * 5, [-20000] * 5, 1.0, 0.25, -32768, 32767))
    for ms, rate in [(0, 22050), (1, 22050), (999.9, 22050), (1000, 22050), (100000.5, 22050), (1, 44100),
                     (999.9, 44100), (100000.5, 44100), (2200, 22050), (100, 22050), (0.01, 22050)]:
        print('MsToFrames', ms, rate, ms_to_frames(ms, rate))
    for fr, rate in [(0, 22050), (1, 22050), (22050, 22050), (33075, 22050), (4410000, 44100), (22049, 22050)]:
        print('FramesToMs', fr, rate, repr(frames_to_ms(fr, rate)))
    # A fade-in of 2205 frames (100 ms) from 0 to volume 0.8 over a sound of
    # constant 20000, heard from frame 0: expected buffer values at a few
    # frames, mixed in one piece [0, 4410).
    begin, fie, vol = 0, 2205, f32(0.8)
    g = lambda x: f32(f32(float(x - begin) * vol) / float(fie - begin))
    one = mix_ramp([0] * 2205, [20000] * 2205, g(0), g(2205), -32768, 32767)
    print('fade one piece frames 0,1,1000,2204:', one[0], one[1], one[1000], one[2204])
    print('sustain gain after fade', g(2205), 'sample', trunc(f32(f32(20000 * g(2205)) * K)))
