// The command's numbers, read from their texts and range-checked before
// any of them becomes a count of samples.
#pragma once

#include "maker/clip.h"
#include "maker/result.h"

#include <cstdint>
#include <optional>
#include <string>

namespace maker {

// The options as they were written, each absent when not given.
struct ArgumentTexts {
    std::optional<std::string> start, end, fadeIn, fadeOut, loudness;
};

struct Arguments {
    std::optional<int64_t> start, end;  // frames
    ClipSettings clip;
};

// The loudness targets taken (LUFS).
inline constexpr double kQuietestTarget = -70;
inline constexpr double kLoudestTarget = -5;

// The values, or the one line (Chinese, UTF-8) that says which is wrong and why.
Result<Arguments> readArguments(const ArgumentTexts& texts);

}  // namespace maker
