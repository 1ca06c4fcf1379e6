// The command's numbers from any texts: either refused with a message, or
// every value inside the range it may take before it becomes frames; a
// time read back from its own writing is the same time.
#include "maker/arguments.h"
#include "maker/time_text.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Five texts, split at NUL bytes; a missing one is not given.
    std::optional<std::string> texts[5];
    std::string bytes(reinterpret_cast<const char*>(data), size);
    size_t at = 0;
    for (auto& text : texts) {
        if (at > bytes.size()) break;
        const size_t end = std::min(bytes.find('\0', at), bytes.size());
        text = bytes.substr(at, end - at);
        at = end + 1;
    }
    maker::ArgumentTexts given{texts[0], texts[1], texts[2], texts[3], texts[4]};
    const auto read = maker::readArguments(given);
    if (!read) {
        if (read.message().empty()) std::abort();
        return 0;
    }
    for (const auto& frames : {read->start, read->end})
        if (frames && (*frames < 0 || *frames > maker::kLongestSongFrames)) std::abort();
    for (double fade : {read->clip.fadeIn, read->clip.fadeOut})
        if (!(fade >= 0 && fade <= maker::kLongestFadeSeconds)) std::abort();
    if (read->clip.loudness && !(*read->clip.loudness >= maker::kQuietestTarget &&
                                 *read->clip.loudness <= maker::kLoudestTarget))
        std::abort();
    if (texts[0]) {
        if (const auto seconds = maker::secondsOfTimeText(*texts[0])) {
            const int64_t ms = seconds->whole * 1000 + seconds->fraction * 1000 / seconds->scale;
            const auto again = maker::secondsOfTimeText(maker::timeTextOfMilliseconds(ms));
            if (!again || again->whole * 1000 + again->fraction * 1000 / again->scale != ms)
                std::abort();
        }
    }
    return 0;
}
