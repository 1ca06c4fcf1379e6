// The scripting regular-expression object: a pattern and a subject, every
// flag; Execute and Replace end within their budget, and every match lies
// inside the subject and is the subject's text there. Where both engines read
// a pattern alike, its matches and groups are RE2's own, found by RE2 alone.
#include "platform/codepage.h"
#include "regexp/dialect.h"
#include "regexp/script_regexp.h"

#include <re2/re2.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

// Every match of the pattern by RE2 alone, with its groups, stepping past an
// empty match by one character as the object does.
std::optional<regexp::ScriptMatchSpans> re2Alone(const std::string& pattern, std::string_view text,
                                                 bool global) {
    re2::RE2::Options options;
    options.set_log_errors(false);
    options.set_max_mem(64 << 20);
    const re2::RE2 re(pattern, options);
    if (!re.ok()) return std::nullopt;
    const auto groups = static_cast<size_t>(re.NumberOfCapturingGroups());
    regexp::ScriptMatchSpans found(groups);
    std::vector<re2::StringPiece> pieces(groups + 1);
    std::vector<regexp::ScriptMatchSpans::Span> spans(groups + 1);
    size_t start = 0;
    while (start <= text.size() && re.Match(text, start, text.size(), re2::RE2::UNANCHORED,
                                            pieces.data(), static_cast<int>(pieces.size()))) {
        for (size_t i = 0; i <= groups; ++i) {
            spans[i] = {};
            if (pieces[i].data() == nullptr) continue;
            spans[i].start = static_cast<size_t>(pieces[i].data() - text.data());
            spans[i].end = spans[i].start + pieces[i].size();
        }
        found.append(spans);
        if (!global) break;
        if (spans[0].end > spans[0].start) {
            start = spans[0].end;
        } else {
            if (spans[0].end >= text.size()) break;
            const auto b = static_cast<unsigned char>(text[spans[0].end]);
            start = spans[0].end + (b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2);
        }
    }
    return found;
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

    regexp::ScriptRegExp regex;
    regex.setIgnoreCase(flags & 1);
    regex.setMultiline(flags & 2);
    regex.setGlobal(flags & 4);
    regex.setBudget({.work = 20'000'000,
                     .resultBytes = 8u << 20,
                     .wallClock = std::chrono::milliseconds(2000)});
    regex.setPattern(pattern);
    const auto matches = regex.Execute(subject);
    if (matches) {
        for (int32_t i = 0; i < matches->Count(); ++i) {
            const regexp::ScriptMatch& match = *matches->Item(i);
            check(match.FirstIndex() >= 0);
            const auto at = static_cast<size_t>(match.FirstIndex());
            check(at + match.Value().size() <= subject.size());
            check(subject.compare(at, match.Value().size(), match.Value()) == 0);
            for (const auto& group : match.SubMatches())
                if (group) check(group->size() <= subject.size());
        }
        check(matches->Item(matches->Count()) == nullptr);
    }
    const auto translated = regexp::translatePattern(
        pattern, {.ignoreCase = (flags & 1) != 0, .multiline = (flags & 2) != 0});
    if (translated && translated->sameOnBothEngines && !translated->needsBacktracking) {
        const std::string text = platform::fromUtf16(subject, platform::kCodePageUtf8);
        const auto ours = regex.ExecuteUtf8(text);
        const auto theirs = re2Alone(translated->pattern, text, flags & 4);
        if (ours && theirs) {
            check(ours->Count() == theirs->Count() && ours->groups() == theirs->groups());
            for (int32_t m = 0; m < ours->Count(); ++m)
                for (size_t g = 0; g <= ours->groups(); ++g)
                    check(ours->span(m, g).start == theirs->span(m, g).start &&
                          ours->span(m, g).end == theirs->span(m, g).end);
        }
    }
    if (flags & 8) {
        const std::u16string replacement = pattern.substr(0, 8);
        (void)regex.Replace(subject, replacement);
    }
    return 0;
}
