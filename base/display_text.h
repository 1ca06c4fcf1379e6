// Lengths and sizes as every window and the phone's page show them, with one
// rounding rule: a length to the nearest second ("00:31" for 30.6 s, halves
// up), a size in binary units with one decimal ("512 B", "2.5 KB", "3.1 MB").
// Header-only and UTF-8 (ASCII), so that the cores, the windows and the
// commands, whichever they link, show the same.
#pragma once

#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>

namespace base {

// Milliseconds as "mm:ss", rounded to the nearest second; minutes grow past
// two digits when they must. A negative length reads as none ("00:00").
inline std::string lengthText(int64_t milliseconds) {
    const int64_t seconds = (milliseconds < 0 ? 0 : milliseconds) / 1000 +
                            ((milliseconds < 0 ? 0 : milliseconds) % 1000 >= 500 ? 1 : 0);
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld", static_cast<long long>(seconds / 60),
                  static_cast<long long>(seconds % 60));
    return text;
}

// Bytes in the largest binary unit that keeps the shown number at least 1,
// with one decimal from a kilobyte on: 1,048,575 bytes read "1.0 MB", never
// "1024.0 KB".
inline std::string sizeText(uint64_t bytes) {
    char text[32];
    if (bytes < 1024) {
        std::snprintf(text, sizeof text, "%llu B", static_cast<unsigned long long>(bytes));
        return text;
    }
    static constexpr const char* kUnits[] = {"KB", "MB", "GB", "TB"};
    double value = static_cast<double>(bytes) / 1024.0;
    size_t unit = 0;
    // 1023.95 and more would be shown as 1024.0.
    while (value >= 1023.95 && unit + 1 < std::size(kUnits)) {
        value /= 1024.0;
        ++unit;
    }
    std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
    return text;
}

}  // namespace base
