// What a server sends, line by line: the answer's reading never fails, a
// Content-Range it accepts is consistent, and a size is what its digits say.
#include "engine/answer.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto range = engine::parseContentRange(text))
        if (!(range->first <= range->last && range->last < range->total)) std::abort();
    if (const auto value = engine::parseSize(text))
        if (std::to_string(*value).size() > text.size()) std::abort();
    (void)engine::parseRetryAfter(text);
    engine::Answer answer;
    size_t from = 0;
    while (from < text.size()) {
        size_t end = text.find('\n', from);
        end = end == std::string_view::npos ? text.size() : end + 1;
        answer.addLine(text.substr(from, end - from));
        from = end;
    }
    if (answer.conflictingLengths() && answer.contentLength()) std::abort();
    (void)answer.validator();
    return 0;
}
