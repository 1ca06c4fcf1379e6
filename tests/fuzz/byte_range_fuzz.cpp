// A Range header read from any bytes against any size: the answer is never
// out of the file, and a part is never empty or backwards. And the file's
// whole answer to its Range, If-Range and If-None-Match headers (the rest
// of the bytes, split at NULs): the bytes it sends are inside the file, a
// 206 says the bytes it sends, and 200 is the whole file.
#include "send/byte_range.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 8) return 0;
    uint64_t fileSize = 0;
    std::memcpy(&fileSize, data, 8);
    fileSize %= 1ull << 40;
    const std::string_view header(reinterpret_cast<const char*>(data + 8), size - 8);
    const sending::RangeAnswer answer = sending::answerRange(header, fileSize);
    if (answer.kind == sending::RangeKind::part &&
        (answer.first > answer.last || answer.last >= fileSize))
        std::abort();

    std::string_view parts[3];
    std::string_view rest = header;
    for (auto& part : parts) {
        const size_t nul = rest.find('\0');
        part = rest.substr(0, nul);
        rest = nul == std::string_view::npos ? std::string_view() : rest.substr(nul + 1);
    }
    const std::string tag = "\"tag\"";
    const sending::FileAnswer file =
        sending::answerFile(parts[0], parts[1], parts[2], fileSize, tag);
    switch (file.status) {
        case 200:
            if (file.first != 0 || file.length != fileSize) std::abort();
            break;
        case 206:
            if (file.length == 0 || file.first + file.length > fileSize ||
                file.contentRange != "bytes " + std::to_string(file.first) + "-" +
                                         std::to_string(file.first + file.length - 1) + "/" +
                                         std::to_string(fileSize))
                std::abort();
            break;
        case 304:
            if (parts[2] != tag) std::abort();
            break;
        case 416:
            if (file.length != 0) std::abort();
            break;
        default:
            std::abort();
    }
    return 0;
}
