// Radiance RGBE reading and writing, one implementation over two kinds of
// byte source and sink.
#include "ZTRgbe.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace ZT::platform {

namespace {

// Turns rows of float RGB triples into four-byte pixels with a shared exponent, and back, behind a
// text header that gives the image size. The public overloads wrap a std stream or a FILE in a
// small adapter and pass it to one shared template, so both kinds of I/O follow the same path. A
// caller handles the header first and the pixels next, because the pixel functions take the size
// as arguments and continue from where the stream stands. Writing converts a scanline, splits it
// into four byte planes and packs each one; reading undoes this. No state is kept between calls,
// and the reading and writing functions return 0 on success and 1 on failure.
constexpr size_t kMaxLine = 4095;
// Bounds the whole header, line feeds included, so input that never reaches an empty line is given
// up after this many bytes.
constexpr size_t kMaxHeader = 65536;
// A run costs two bytes, so shorter repeats are left among the literals, where they need no code
// byte of their own.
constexpr int kMinRun = 3;

// The source the reading templates expect: Get gives one byte as 0 to 255 or EOF, and Read
// succeeds only when all n bytes arrived.
class CStreamIn {
public:
    explicit CStreamIn(std::istream& in) : m_in(in) {}
    int Get() { return m_in.get(); }  // EOF at the end
    bool Read(void* to, size_t n)
    {
        m_in.read(static_cast<char*>(to), static_cast<std::streamsize>(n));
        // gcount tells a short read from a full one; the bytes that did arrive are already in the
        // buffer.
        return static_cast<size_t>(m_in.gcount()) == n;
    }

private:
    std::istream& m_in;
};

class CFileIn {
public:
    explicit CFileIn(FILE* in) : m_in(in) {}
    int Get() { return std::fgetc(m_in); }
    bool Read(void* to, size_t n) { return std::fread(to, 1, n, m_in) == n; }

private:
    FILE* m_in;
};

// The sink the writing templates expect: a single Write that reports whether the bytes were
// accepted.
class CStreamOut {
public:
    explicit CStreamOut(std::ostream& out) : m_out(out) {}
    bool Write(const void* from, size_t n)
    {
        m_out.write(static_cast<const char*>(from), static_cast<std::streamsize>(n));
        // Stream failure is sticky, so a stream that had already failed before this call also
        // gives false.
        return static_cast<bool>(m_out);
    }

private:
    std::ostream& m_out;
};

class CFileOut {
public:
    explicit CFileOut(FILE* out) : m_out(out) {}
    // Success means stdio took the bytes; nothing here flushes or closes the file, which stays the
    // caller's job.
    bool Write(const void* from, size_t n) { return std::fwrite(from, 1, n, m_out) == n; }

private:
    FILE* m_out;
};

// Builds the whole header in memory and hands it over in one write. Gamma and exposure appear only
// when their valid bits are set, and with %g, so they keep about six significant digits.
template <class Out>
int WriteHeader(Out& out, int width, int height, const RgbeHeader* header)
{
    if (width <= 0 || height <= 0) return 1;
    std::string text = "#?";
    if (header && (header->valid & RGBE_VALID_PROGRAMTYPE)) {
        // strnlen stops at the end of the array, so a program type that fills it without a
        // terminator is still copied correctly.
        text.append(header->programType, strnlen(header->programType, sizeof header->programType));
    } else {
        text += "RGBE";
    }
    text += '\n';
    char line[96];
    if (header && (header->valid & RGBE_VALID_GAMMA)) {
        std::snprintf(line, sizeof line, "GAMMA=%g\n", static_cast<double>(header->gamma));
        text += line;
    }
    if (header && (header->valid & RGBE_VALID_EXPOSURE)) {
        std::snprintf(line, sizeof line, "EXPOSURE=%g\n", static_cast<double>(header->exposure));
        text += line;
    }
    // The second line feed makes the empty line at which ReadHeader stops looking for variables
    // and expects the size.
    text += "FORMAT=32-bit_rle_rgbe\n\n";
    std::snprintf(line, sizeof line, "-Y %d +X %d\n", height, width);
    text += line;
    return out.Write(text.data(), text.size()) ? 0 : 1;
}

// One header line without its line feed; false at the end of the data or
// for a line that is too long.
template <class In>
bool ReadLine(In& in, std::string& line, size_t& total)
{
    line.clear();
    for (;;) {
        const int c = in.Get();
        if (c == EOF) return false;
        // The total runs across all lines of one header, since ReadHeader passes the same counter
        // each time.
        if (++total > kMaxHeader) return false;
        if (c == '\n') return true;
        // Tested after the line feed, so a line of exactly kMaxLine characters is still accepted.
        if (line.size() == kMaxLine) return false;
        line += static_cast<char>(c);
    }
}

// "-Y <h> +X <w>" exactly: decimal digits, single spaces.
bool ParseSize(const std::string& line, int& width, int& height)
{
    // Reads up to ten digits and moves `at` past them. It fails when there is no digit, or when an
    // eleventh follows.
    auto number = [&](size_t& at, long long& value) {
        const size_t start = at;
        value = 0;
        while (at < line.size() && line[at] >= '0' && line[at] <= '9' && at - start < 10) {
            value = value * 10 + (line[at] - '0');
            ++at;
        }
        return at > start && (at == line.size() || line[at] < '0' || line[at] > '9');
    };
    if (line.compare(0, 3, "-Y ") != 0) return false;
    size_t at = 3;
    long long h = 0, w = 0;
    if (!number(at, h)) return false;
    if (line.compare(at, 4, " +X ") != 0) return false;
    at += 4;
    if (!number(at, w) || at != line.size()) return false;
    if (h <= 0 || w <= 0 || h * w * 12 > 0x7FFFFFFFLL) return false;
    // The outputs are set only here, so a refused line leaves the caller's values as they were.
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

template <class In>
int ReadHeader(In& in, int& width, int& height, RgbeHeader* header)
{
    RgbeHeader read{};
    std::string line;
    size_t total = 0;
    try {
        if (!ReadLine(in, line, total) || line.compare(0, 2, "#?") != 0) return 1;
        read.valid |= RGBE_VALID_PROGRAMTYPE;
        // A longer program type is cut to fit, and the array's last byte is never copied over.
        const size_t n = std::min(line.size() - 2, sizeof read.programType - 1);
        std::memcpy(read.programType, line.data() + 2, n);
        for (;;) {
            if (!ReadLine(in, line, total)) return 1;
            if (line.empty()) break;
            // The FORMAT line may be absent, but if present it must name this exact encoding.
            // Lines that match none of the three names are skipped.
            if (line.compare(0, 7, "FORMAT=") == 0) {
                if (line != "FORMAT=32-bit_rle_rgbe") return 1;
            } else if (line.compare(0, 6, "GAMMA=") == 0) {
                read.gamma = std::strtof(line.c_str() + 6, nullptr);
                read.valid |= RGBE_VALID_GAMMA;
            } else if (line.compare(0, 9, "EXPOSURE=") == 0) {
                read.exposure = std::strtof(line.c_str() + 9, nullptr);
                read.valid |= RGBE_VALID_EXPOSURE;
            }
        }
        if (!ReadLine(in, line, total) || !ParseSize(line, width, height)) return 1;
    } catch (const std::bad_alloc&) {
        return 1;
    }
    // Copied only after the size line has parsed, so a failed read leaves the caller's header
    // unchanged.
    if (header) *header = read;
    return 0;
}

template <class Out>
bool WriteBytes(Out& out, const uint8_t* bytes, size_t n)
{
    return out.Write(bytes, n);
}

// One channel of a scanline as runs and literals.
void EncodeChannel(const uint8_t* data, int n, std::vector<uint8_t>& out)
{
    int at = 0;
    while (at < n) {
        // The next run of kMinRun or more equal bytes.
        int runStart = at;
        int runLength = 0;
        while (runStart < n) {
            runLength = 1;
            // A run stops at 127 because 128 + 127 = 255 is the largest code a byte can hold;
            // longer repeats continue as another run.
            while (runStart + runLength < n && runLength < 127 && data[runStart + runLength] == data[runStart])
                ++runLength;
            if (runLength >= kMinRun) break;
            // Too short to be a run: skip these bytes, which then fall into the literals before
            // the next run.
            runStart += runLength;
        }
        if (runLength < kMinRun) runStart = n;
        // Literals up to it.
        while (at < runStart) {
            const int count = std::min(128, runStart - at);
            out.push_back(static_cast<uint8_t>(count));
            out.insert(out.end(), data + at, data + at + count);
            at += count;
        }
        if (runStart < n) {
            out.push_back(static_cast<uint8_t>(128 + runLength));
            out.push_back(data[runStart]);
            at = runStart + runLength;
        }
    }
}

// Takes width * height * 3 floats, row after row. Each scanline is written by itself, so a failure
// part way leaves the earlier ones in the output.
template <class Out>
int WritePixels(Out& out, const float* data, int width, int height)
{
    if (!data || width <= 0 || height <= 0) return 1;
    try {
        std::vector<uint8_t> line(static_cast<size_t>(width) * 4);
        std::vector<uint8_t> encoded;
        for (int y = 0; y < height; ++y) {
            const float* row = data + static_cast<size_t>(y) * static_cast<size_t>(width) * 3;
            for (int x = 0; x < width; ++x) RgbeFromFloat(row + 3 * x, &line[static_cast<size_t>(4 * x)]);
            // Widths outside 8 to 32767 are stored flat. ReadPixels makes the same test, and the
            // two must stay alike or the reader would look for a scanline start that was never
            // written.
            if (width < 8 || width > 0x7FFF) {
                if (!WriteBytes(out, line.data(), line.size())) return 1;
                continue;
            }
            // The scanline start is 2, 2 and the width, high byte first: 640 gives 2 2 2 128. The
            // width limit keeps the top bit of the third byte clear, which the reader relies on.
            encoded.assign({2, 2, static_cast<uint8_t>(width >> 8), static_cast<uint8_t>(width & 0xFF)});
            std::vector<uint8_t> plane(static_cast<size_t>(width));
            // Each component is packed separately, because neighbouring pixels repeat a single
            // component, above all the exponent, more often than a whole pixel.
            for (int c = 0; c < 4; ++c) {
                for (int x = 0; x < width; ++x) plane[static_cast<size_t>(x)] = line[static_cast<size_t>(4 * x + c)];
                EncodeChannel(plane.data(), width, encoded);
            }
            if (!WriteBytes(out, encoded.data(), encoded.size())) return 1;
        }
    } catch (const std::bad_alloc&) {
        return 1;
    }
    return 0;
}

void StoreFlat(const uint8_t* rgbe, float* to, size_t pixels)
{
    for (size_t i = 0; i < pixels; ++i) RgbeToFloat(rgbe + 4 * i, to + 3 * i);
}

// Fills width * height * 3 floats, so the caller must provide that much room. After a failure the
// rows finished before it remain stored.
template <class In>
int ReadPixels(In& in, float* data, int width, int height)
{
    if (!data || width <= 0 || height <= 0) return 1;
    const size_t w = static_cast<size_t>(width);
    try {
        std::vector<uint8_t> line(w * 4);
        std::vector<uint8_t> planes(w * 4);
        for (int y = 0; y < height; ++y) {
            float* row = data + static_cast<size_t>(y) * w * 3;
            if (width < 8 || width > 0x7FFF) {
                if (!in.Read(line.data(), line.size())) return 1;
                StoreFlat(line.data(), row, w);
                continue;
            }
            uint8_t start[4];
            if (!in.Read(start, 4)) return 1;
            // RgbeFromFloat gives every non-black pixel a largest component of at least 128, so 2,
            // 2 and a third byte below 128 cannot be one of its pixels and can mark an encoded
            // scanline.
            if (start[0] != 2 || start[1] != 2 || (start[2] & 0x80) != 0) {
                // Not run-length encoded: this and every later scanline flat.
                std::memcpy(line.data(), start, 4);
                // The four bytes already taken were the first pixel, so only the rest of the
                // scanline is read.
                if (!in.Read(line.data() + 4, line.size() - 4)) return 1;
                StoreFlat(line.data(), row, w);
                for (int rest = y + 1; rest < height; ++rest) {
                    if (!in.Read(line.data(), line.size())) return 1;
                    StoreFlat(line.data(), data + static_cast<size_t>(rest) * w * 3, w);
                }
                return 0;
            }
            // A scanline must state the width the caller passed in; otherwise the planes would be
            // filled wrongly.
            if ((static_cast<size_t>(start[2]) << 8 | start[3]) != w) return 1;
            for (int c = 0; c < 4; ++c) {
                uint8_t* plane = planes.data() + w * static_cast<size_t>(c);
                size_t at = 0;
                while (at < w) {
                    const int count = in.Get();
                    // A zero count would not move `at` forward, so it is refused along with the
                    // end of the data.
                    if (count == EOF || count == 0) return 1;
                    if (count > 128) {
                        const size_t run = static_cast<size_t>(count - 128);
                        const int value = in.Get();
                        // Checked before the memset, so a run cannot spill into the next plane;
                        // runs and literals must end exactly at the scanline's width.
                        if (value == EOF || run > w - at) return 1;
                        std::memset(plane + at, value, run);
                        at += run;
                    } else {
                        const size_t literal = static_cast<size_t>(count);
                        if (literal > w - at || !in.Read(plane + at, literal)) return 1;
                        at += literal;
                    }
                }
            }
            // The planes lie one after another, w bytes each, so a pixel's four bytes are w apart.
            for (size_t x = 0; x < w; ++x) {
                const uint8_t rgbe[4] = {planes[x], planes[w + x], planes[2 * w + x], planes[3 * w + x]};
                RgbeToFloat(rgbe, row + 3 * x);
            }
        }
    } catch (const std::bad_alloc&) {
        return 1;
    }
    return 0;
}

}  // namespace

// Scales all three components by one power of two, chosen so that the largest lands in 128 to 255,
// and stores that power plus 128. Negative input becomes 0 and infinity becomes FLT_MAX.
void RgbeFromFloat(const float rgb[3], uint8_t rgbe[4])
{
    float c[3];
    for (int i = 0; i < 3; ++i) {
        const float v = rgb[i];
        c[i] = v > 0.0f ? (v <= FLT_MAX ? v : FLT_MAX) : 0.0f;  // NaN fails the first test
    }
    const float largest = std::max({c[0], c[1], c[2]});
    // A colour this dark is stored as four zeros; RgbeToFloat takes a zero exponent byte as black.
    if (largest < 1e-32f) {
        rgbe[0] = rgbe[1] = rgbe[2] = rgbe[3] = 0;
        return;
    }
    int exponent = 0;
    const double mantissa = std::frexp(static_cast<double>(largest), &exponent);
    // For 1.0, 0.5, 0.25, frexp gives 0.5 and exponent 1, so the scale is 128 and the bytes are
    // 128, 64, 32, 129.
    double scale = mantissa * 256.0 / largest;
    // The exponent byte holds 2^127 at most: larger colours saturate.
    if (exponent > 127) {
        exponent = 127;
        scale = std::ldexp(1.0, 8 - 127);
    }
    for (int i = 0; i < 3; ++i) {
        const double stored = c[i] * scale;
        // The cast drops the fraction. The cap matters for saturated colours, where the scale is
        // fixed and a component can reach 256 or more.
        rgbe[i] = static_cast<uint8_t>(stored < 255.0 ? stored : 255.0);
    }
    rgbe[3] = static_cast<uint8_t>(exponent + 128);
}

void RgbeToFloat(const uint8_t rgbe[4], float rgb[3])
{
    if (rgbe[3] == 0) {
        rgb[0] = rgb[1] = rgb[2] = 0.0f;
        return;
    }
    // The extra 8 undoes the factor of 256 in the mantissas: 128 with exponent byte 129 gives 128
    // * 2^-7 = 1.0. The largest result, 255 * 2^119, still fits a float.
    const double f = std::ldexp(1.0, static_cast<int>(rgbe[3]) - (128 + 8));
    for (int i = 0; i < 3; ++i) rgb[i] = static_cast<float>(rgbe[i] * f);
}

int RgbeWriteHeader(std::ostream& out, int width, int height, const RgbeHeader* header)
{
    CStreamOut sink(out);
    return WriteHeader(sink, width, height, header);
}

int RgbeWriteHeader(FILE* out, int width, int height, const RgbeHeader* header)
{
    if (!out) return 1;
    CFileOut sink(out);
    return WriteHeader(sink, width, height, header);
}

int RgbeReadHeader(std::istream& in, int& width, int& height, RgbeHeader* header)
{
    CStreamIn source(in);
    return ReadHeader(source, width, height, header);
}

int RgbeReadHeader(FILE* in, int& width, int& height, RgbeHeader* header)
{
    if (!in) return 1;
    CFileIn source(in);
    return ReadHeader(source, width, height, header);
}

int RgbeWritePixelsRle(std::ostream& out, const float* data, int width, int height)
{
    CStreamOut sink(out);
    return WritePixels(sink, data, width, height);
}

int RgbeWritePixelsRle(FILE* out, const float* data, int width, int height)
{
    if (!out) return 1;
    CFileOut sink(out);
    return WritePixels(sink, data, width, height);
}

int RgbeReadPixelsRle(std::istream& in, float* data, int width, int height)
{
    CStreamIn source(in);
    return ReadPixels(source, data, width, height);
}

int RgbeReadPixelsRle(FILE* in, float* data, int width, int height)
{
    if (!in) return 1;
    CFileIn source(in);
    return ReadPixels(source, data, width, height);
}

// The fewest bytes the pixels can take, which a caller can compare with the data at hand before
// allocating. An encoded scanline needs its 4-byte start and, for each of four channels, two bytes
// per 127 pixels begun: width 128 gives 4 + 8 * 2 = 20.
int64_t RgbeMinimumPixelBytes(int width, int height)
{
    if (width <= 0 || height <= 0) return 0;
    const int64_t scanline = width < 8 || width > 0x7FFF ? int64_t{4} * width : 4 + 8 * ((int64_t{width} + 126) / 127);
    return scanline * height;
}

}  // namespace ZT::platform
