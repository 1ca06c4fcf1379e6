// What a server sends, line by line: the answer's reading never fails, a
// Content-Range it accepts is consistent, and a size is what its digits say;
// the judge's verdict on it keeps to what was asked.
#include "engine/answer.h"
#include "engine/judge.h"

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
    using Form = engine::Asked::Form;
    const engine::Asked asks[] = {
        {Form::whole, 0, engine::kUnknown, false, engine::kUnknown, ""},
        {Form::range, 500, 1000, false, 1000, "etag \"v1\""},
        {Form::range, 300, 1000, true, 1000, "etag \"v1\""},
        {Form::plain, 0, engine::kUnknown, false, engine::kUnknown, ""},
    };
    for (const engine::Asked& asked : asks) {
        const engine::Verdict verdict = engine::judge(asked, answer);
        if (verdict.why.empty()) std::abort();
        if (verdict.ruling != engine::Ruling::accept) continue;
        // Ranges are taken only as asked, of the size the task knows.
        if (verdict.ranges && asked.total != engine::kUnknown && verdict.total != asked.total)
            std::abort();
        if (verdict.ranges && asked.form == Form::plain) std::abort();
        if (verdict.restart && !asked.ifRange) std::abort();
    }
    return 0;
}
