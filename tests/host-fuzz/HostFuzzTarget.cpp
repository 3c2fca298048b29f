// Fuzz target: what the example host reads from outside before it reaches
// the library: the text of a points file, the text of a viseme track file
// and its command line. The first byte picks which; the rest is the text.
// Built into the replay test with any compiler, and into a libFuzzer binary
// where the compiler has one.
#include <string>
#include <vector>

#include "HostFuzzTarget.h"
#include "HostOptions.h"
#include "HostVisemes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 3) {
        case hostfuzz::kPointsText: {
            jtphost::PicturePoint points[4] = {};
            (void)jtphost::ParsePoints(text, points);
            break;
        }
        case hostfuzz::kVisemeText: {
            std::vector<jtphost::VisemeKey> keys;
            (void)jtphost::ParseVisemeText(text, "fuzz", keys);
            break;
        }
        default: {
            std::vector<std::string> args;
            for (size_t at = 0; at < text.size();) {
                const size_t end = text.find('\0', at);
                args.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
                at = end == std::string::npos ? text.size() : end + 1;
            }
            jtphost::HostOptions options;
            (void)jtphost::ParseOptions(args, options);
            break;
        }
    }
    return 0;
}
