// A text made of one piece over and over, for the regex tests' big inputs.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace regexptest {

inline std::u16string repeated(std::u16string_view unit, size_t times) {
    std::u16string out;
    out.reserve(unit.size() * times);
    for (size_t i = 0; i < times; ++i) out += unit;
    return out;
}

}  // namespace regexptest
