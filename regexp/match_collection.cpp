#include "regexp/match_collection.h"

#include <algorithm>

// GCC 12 at -O2 warns of an uninitialised member inside the moves of
// std::optional<std::u16string> when the match vector grows; it is not.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ == 12
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace regexp {
namespace {

using Span = ScriptMatchSpans::Span;
constexpr size_t kUnset = ScriptMatchSpans::kUnset;

// Counts UTF-16 units over valid UTF-8, moving forward only: match starts
// never go back, so one pass over the subject serves every match.
class UnitCursor {
public:
    explicit UnitCursor(std::string_view text) : text_(text) {}
    size_t unitsAt(size_t byte) {
        units_ += unitsBetween(text_, byte_, byte);
        byte_ = byte;
        return units_;
    }
    // The UTF-16 units that the bytes from..to of the text stand for.
    static size_t unitsBetween(std::string_view text, size_t from, size_t to) {
        size_t units = 0;
        for (size_t i = from; i < to; ++i) {
            const auto b = static_cast<unsigned char>(text[i]);
            if ((b & 0xC0) != 0x80) units += b >= 0xF0 ? 2 : 1;
        }
        return units;
    }

private:
    std::string_view text_;
    size_t byte_ = 0;
    size_t units_ = 0;
};

}  // namespace

std::shared_ptr<const ScriptMatchCollection> collectMatches(std::u16string_view subject,
                                                            std::string_view text,
                                                            const ScriptMatchSpans& found,
                                                            size_t limitBytes) {
    UnitCursor cursor(text);
    std::vector<ScriptMatch> matches;
    matches.reserve(static_cast<size_t>(found.Count()));
    std::vector<size_t> marks, markUnits;
    size_t resultBytes = found.bytes();
    for (int32_t m = 0; m < found.Count(); ++m) {
        const Span whole = found.span(m, 0);
        // Texts are taken from the subject itself at the units the spans
        // stand for, so that each is exactly the subject's text there (an
        // unpaired surrogate matches as U+FFFD but comes back as itself).
        const size_t firstUnit = cursor.unitsAt(whole.start);
        // The unit of every span's start and end, in one pass over the match.
        marks.clear();
        for (size_t i = 0; i <= found.groups(); ++i) {
            const Span& span = found.span(m, i);
            if (span.start == kUnset || span.start < whole.start) continue;
            marks.push_back(span.start);
            marks.push_back(span.end);
        }
        std::sort(marks.begin(), marks.end());
        marks.erase(std::unique(marks.begin(), marks.end()), marks.end());
        markUnits.resize(marks.size());
        for (size_t i = 0, units = firstUnit, at = whole.start; i < marks.size(); ++i) {
            units += UnitCursor::unitsBetween(text, at, marks[i]);
            at = marks[i];
            markUnits[i] = units;
        }
        auto unitOf = [&](size_t byte) {
            return markUnits[static_cast<size_t>(
                std::lower_bound(marks.begin(), marks.end(), byte) - marks.begin())];
        };
        auto textOf = [&](const Span& span) {
            const size_t from = unitOf(span.start);
            return std::u16string(subject.substr(from, unitOf(span.end) - from));
        };
        std::vector<std::optional<std::u16string>> groups;
        groups.reserve(found.groups());
        for (size_t i = 1; i <= found.groups(); ++i) {
            const Span& span = found.span(m, i);
            if (span.start == kUnset || span.start < whole.start)
                groups.emplace_back(std::nullopt);
            else
                groups.emplace_back(textOf(span));
            resultBytes += sizeof(groups.back()) + (groups.back() ? groups.back()->size() * 2 : 0);
        }
        std::u16string value = textOf(whole);
        resultBytes += sizeof(ScriptMatch) + value.size() * 2;
        if (resultBytes > limitBytes) return nullptr;
        matches.emplace_back(std::move(value), static_cast<int32_t>(firstUnit), std::move(groups));
    }
    return std::make_shared<const ScriptMatchCollection>(std::move(matches));
}

}  // namespace regexp
