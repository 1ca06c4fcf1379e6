#include "browser/listing/text_encoding.h"

#include <string_view>

namespace listing {

Text utf8ToGbkText(const Bytes& utf8) {
    // The GBK text would end at its first NUL, which only a NUL byte gives.
    return platform::utf8ToGbkComposed(std::string_view(utf8).substr(0, utf8.find('\0')));
}

}  // namespace listing
