/*
 * Produces the clip's speech in two matching forms: the wave buffer handed to the player, and a
 * Speech record with the first channel, rate and length read back from that wave.
 * LoadOrSynthesiseSpeech picks the source, a WAV file or a small formant synthesiser, and both
 * routes end in DescribeSpeech, so a wave has to be filled before it is described. The synthesiser
 * takes all its random choices from one seeded generator, which makes the order of the draws part
 * of the sound. On failure the caller's Speech record keeps its old contents.
 */
#include "HostSpeech.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include "ZTWave.h"

namespace jtphost {

namespace {

// Uniform in [a, b) from the generator's raw output, which the standard fixes
// for mt19937 (its distributions it does not).
class Draw {
public:
    explicit Draw(uint32_t seed) : m_Gen(seed) {}
    // The divisor is 2^32, one more than the largest raw value, so the fraction stays below 1: a
    // raw 2147483648 in Uniform(105, 135) gives 120.
    double Uniform(double a, double b) { return a + (b - a) * (m_Gen() / 4294967296.0); }
    // n must be positive, since it is the divisor of the remainder.
    int Below(int n) { return static_cast<int>(m_Gen() % static_cast<uint32_t>(n)); }

private:
    std::mt19937 m_Gen;
};

// Output scale of the resonators' sum.
constexpr double kSpeechGain = 1000.0;

// A two-pole resonator at `hz` with bandwidth `bw`.
class Resonator {
public:
    Resonator(double hz, double bw, double rate)
    {
        // The pole radius is below 1 for a positive bandwidth, so the ringing dies out; 90 Hz at a
        // rate of 22050 gives about 0.987. A wider band gives a smaller radius and a shorter ring.
        const double r = std::exp(-M_PI * bw / rate);
        m_A1 = -2.0 * r * std::cos(2.0 * M_PI * hz / rate);
        m_A2 = r * r;
        m_B0 = 1.0 - r;
    }
    double Step(double x)
    {
        const double y = m_B0 * x - m_A1 * m_Y1 - m_A2 * m_Y2;
        // The older output is saved before m_Y1 is overwritten; swapped, both would hold the same
        // sample.
        m_Y2 = m_Y1;
        m_Y1 = y;
        return y;
    }

private:
    double m_A1 = 0, m_A2 = 0, m_B0 = 0, m_Y1 = 0, m_Y2 = 0;
};

// First and second formants of five vowels (a, e, i, o, u), Hz.
constexpr double kVowels[5][2] = {{730, 1090}, {530, 1840}, {300, 2250}, {570, 840}, {320, 900}};

// A raised-cosine ramp over the first `in` and the last `out` samples of n.
double Envelope(size_t i, size_t n, size_t in, size_t out)
{
    // The rise is tested first, so it wins where the two ramps overlap in a short sound.
    if (i < in) return 0.5 - 0.5 * std::cos(M_PI * static_cast<double>(i) / static_cast<double>(in));
    if (n - i <= out) return 0.5 - 0.5 * std::cos(M_PI * static_cast<double>(n - i) / static_cast<double>(out));
    return 1.0;
}

}  // namespace

// Writes words of one to three syllables from 0.3 s on, each syllable an optional hiss and then a
// vowel. A clip of 0.7 s or less has no room between its two end pauses and comes back silent.
std::vector<int16_t> SynthesiseSpeech(double seconds, uint32_t rate, uint32_t seed)
{
    const size_t total = static_cast<size_t>(std::llround(std::max(0.0, seconds) * rate));
    // Pauses are never written; they are the zeros set here.
    std::vector<int16_t> out(total, 0);
    // A fixed gain (not the peak) keeps one pass and no float copy of a long
    // clip; the loudest vowels reach about two thirds of full scale.
    const auto put = [&out](size_t i, double v) {
        out[i] = static_cast<int16_t>(std::lround(std::clamp(v * kSpeechGain, -32767.0, 32767.0)));
    };
    Draw draw(seed);
    const auto samples = [rate](double s) { return static_cast<size_t>(std::llround(s * rate)); };
    const size_t tail = samples(0.4);
    size_t t = samples(0.3);
    int wordsLeft = 3 + draw.Below(3);  // words before the next sentence pause
    double phase = 0;
    // Written as a sum because the sizes are unsigned: total - tail would wrap on a clip shorter
    // than 0.4 s.
    while (t + tail < total) {
        const int syllables = 1 + draw.Below(3);
        const double pitch = draw.Uniform(105, 135);  // the word's base pitch
        for (int s = 0; s < syllables && t + tail < total; ++s) {
            if (draw.Below(100) < 35) {  // a hissing consonant before the vowel
                const size_t n = std::min(samples(draw.Uniform(0.04, 0.08)), total - tail - t);
                Resonator hiss(4200, 1800, rate);
                // Each hiss sample takes its own draw, so changing the hiss length, for instance
                // through another rate, changes the choices that follow.
                for (size_t i = 0; i < n; ++i)
                    put(t + i, 0.5 * hiss.Step(draw.Uniform(-1, 1)) * Envelope(i, n, n / 4 + 1, n / 4 + 1));
                t += n;
            }
            const double* f = kVowels[draw.Below(5)];
            // If the hiss used up the room, n is 0 and no vowel is written.
            const size_t n = std::min(samples(draw.Uniform(0.13, 0.26)), total - tail - t);
            Resonator f1(f[0], 90, rate), f2(f[1], 120, rate);
            const double fall = draw.Uniform(0.05, 0.2);  // the pitch falls through the syllable
            for (size_t i = 0; i < n; ++i) {
                const double progress = static_cast<double>(i) / static_cast<double>(n);
                // Phase counts glottal periods: 120 Hz at 22050 adds about 0.0054 per sample, a
                // period of some 184 samples. It carries on from one syllable to the next.
                phase += pitch * (1.0 - fall * progress) / rate;
                phase -= std::floor(phase);
                const double source = 1.0 - 2.0 * phase;  // a falling ramp per glottal period
                const double voiced = 6.0 * f1.Step(source) + 3.0 * f2.Step(source);
                put(t + i, voiced * Envelope(i, n, samples(0.025) + 1, samples(0.04) + 1));
            }
            t += n;
        }
        if (--wordsLeft == 0) {
            t += samples(draw.Uniform(0.35, 0.65));
            wordsLeft = 3 + draw.Below(3);
        } else {
            t += samples(draw.Uniform(0.09, 0.22));
        }
    }
    return out;
}

Status MakeSpeechWave(const std::vector<int16_t>& samples, uint32_t rate, CZTWave& wave)
{
    // Counted in 64 bits, then limited to the largest even number that fits the wave's 32-bit
    // length.
    const uint64_t bytes = uint64_t{samples.size()} * 2;
    if (samples.empty() || bytes > 0xFFFFFFFEu) return Status::Failed("the speech is empty or too long for a wave");
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 1;
    format.nSamplesPerSec = rate;
    format.nAvgBytesPerSec = rate * 2;
    format.nBlockAlign = 2;
    format.wBitsPerSample = 16;
    format.cbSize = 0;
    if (!wave.SetFormat(&format) || !wave.Allocate(static_cast<uint32_t>(bytes)))
        return Status::Failed("no memory for the speech wave");
    wave.SetDataLength(static_cast<uint32_t>(bytes));
    unsigned char* data = wave.Lock();
    if (!data) return Status::Failed("the speech wave cannot be written");
    // Storing the low byte first gives the WAV byte order on any machine: -2 becomes FE FF.
    for (size_t i = 0; i < samples.size(); ++i) {
        const uint16_t v = static_cast<uint16_t>(samples[i]);
        data[2 * i] = static_cast<unsigned char>(v & 0xFF);
        data[2 * i + 1] = static_cast<unsigned char>(v >> 8);
    }
    wave.Unlock(data);
    return Status::Success();
}

uint32_t FrameCountFor(uint32_t ms, int fps)
{
    // Adding 999 rounds up: 1001 ms at 25 fps is 26 frames. fps must be positive.
    return static_cast<uint32_t>((uint64_t{ms} * static_cast<uint64_t>(fps) + 999) / 1000);
}

Status DescribeSpeech(CZTWave& wave, Speech& speech)
{
    const WAVEFORMATEX* f = wave.GetFormat();
    if (!wave.IsValid() || !f || f->nBlockAlign == 0) return Status::BadInput("the speech wave holds no samples");
    // The division drops an incomplete sample frame at the end.
    const uint32_t frames = wave.GetDataLength() / f->nBlockAlign;
    if (frames == 0) return Status::BadInput("the speech wave holds no whole sample frame");
    Speech s;
    s.rate = f->nSamplesPerSec;
    s.frames = frames;
    // Rounded up, so 22051 frames at 22050 Hz last 1001 ms.
    s.ms = static_cast<uint32_t>((uint64_t{frames} * 1000 + s.rate - 1) / s.rate);
    s.mono.resize(frames);
    for (uint32_t i = 0; i < frames; ++i) s.mono[i] = wave.GetSample(i).first;
    speech = std::move(s);
    return Status::Success();
}

Status LoadSpeechFile(const std::string& path, CZTWave& wave, Speech& speech)
{
    std::wstring wide;
    if (!Utf8ToWide(path, wide)) return Status::BadInput("the WAV path " + path + " is not UTF-8");
    if (wide.size() >= ZT_WAVE_PATH_CHARS)
        return Status::BadInput("the WAV path " + path + " is longer than " + std::to_string(ZT_WAVE_PATH_CHARS - 1)
                                + " characters");
    switch (wave.Load(wide.c_str(), 0, 0xFFFFFFFF, nullptr)) {
    case CZTWave::LOAD_OK:
        break;
    case CZTWave::LOAD_BAD_TAG:
        return Status::BadInput("the WAV file " + path + " is not PCM");
    case CZTWave::LOAD_BAD_RATE:
        return Status::BadInput("the WAV file " + path + " has a sample rate outside 8000 to 48000 Hz");
    case CZTWave::LOAD_BAD_BITS:
        return Status::BadInput("the WAV file " + path + " has samples of other than 8, 16, 24 or 32 bits");
    default:
        return Status::BadInput("cannot read the WAV file " + path
                                + " (missing, truncated, no channels or no samples)");
    }
    // DescribeSpeech does not know the path, so its message is wrapped here to name the file.
    const Status s = DescribeSpeech(wave, speech);
    if (!s.Ok()) return Status::BadInput("the WAV file " + path + ": " + s.message);
    return Status::Success();
}

Status LoadOrSynthesiseSpeech(const std::string& path, double seconds, CZTWave& wave, Speech& speech)
{
    if (!path.empty()) return LoadSpeechFile(path, wave, speech);
    if (Status s = MakeSpeechWave(SynthesiseSpeech(seconds), kSpeechRate, wave); !s.Ok()) return s;
    return DescribeSpeech(wave, speech);
}

}  // namespace jtphost
