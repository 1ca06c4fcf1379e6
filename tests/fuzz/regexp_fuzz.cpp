// The scripting regular-expression object: a pattern and a subject, every
// flag; Execute and Replace end within their budget, and every match lies
// inside the subject and is the subject's text there.
#include "platform/script_regexp.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint8_t flags = data[0];
    std::u16string units((size - 1) / 2, u'\0');
    if (!units.empty()) std::memcpy(units.data(), data + 1, units.size() * 2);
    // The pattern runs to the first NUL unit, the subject from after it.
    const size_t nul = units.find(u'\0');
    const std::u16string pattern = units.substr(0, nul);
    const std::u16string subject = nul == std::u16string::npos ? u"" : units.substr(nul + 1);

    platform::ScriptRegExp regex;
    regex.setIgnoreCase(flags & 1);
    regex.setMultiline(flags & 2);
    regex.setGlobal(flags & 4);
    regex.setBudget({std::chrono::milliseconds(200), 8u << 20});
    regex.setPattern(pattern);
    const auto matches = regex.Execute(subject);
    if (matches) {
        for (int32_t i = 0; i < matches->Count(); ++i) {
            const platform::ScriptMatch& match = *matches->Item(i);
            check(match.FirstIndex() >= 0);
            const auto at = static_cast<size_t>(match.FirstIndex());
            check(at + match.Value().size() <= subject.size());
            check(subject.compare(at, match.Value().size(), match.Value()) == 0);
            for (const auto& group : match.SubMatches())
                if (group) check(group->size() <= subject.size());
        }
        check(matches->Item(matches->Count()) == nullptr);
    }
    if (flags & 8) {
        const std::u16string replacement = pattern.substr(0, 8);
        (void)regex.Replace(subject, replacement);
    }
    return 0;
}
