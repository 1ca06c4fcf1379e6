#include "browser/listing/regex_matcher.h"

#include "platform/codepage.h"

#include <utility>

namespace listing {
namespace {

// Texts cross into the engine as UTF-16 (up to their NUL, as C strings) and
// come back in the system code page.
std::u16string wide(const Text& text) {
    return platform::toUtf16(std::string_view(text.c_str()), platform::kCodePageSystem);
}

Text narrow(std::u16string_view units) {
    return Text::fromGbkBytes(platform::fromUtf16(units, platform::kCodePageSystem));
}

Text expandQuoteMarkers(const Text& pattern) {
    const Text& marker = "#引号"_gbk;
    Text out;
    size_t done = 0;
    for (size_t at = pattern.find(marker); at != Text::npos; at = pattern.find(marker, done)) {
        out += pattern.substr(done, at - done);
        out.push_back('"');
        done = at + marker.size();
    }
    out += pattern.substr(done);
    return out;
}

}  // namespace

RegexMatcher::RegexMatcher() = default;
RegexMatcher::~RegexMatcher() = default;

bool RegexMatcher::compile(const Text& pattern, Text subject, const RegexOptions& options) {
    matches_.reset();
    engine_ = std::make_unique<regexp::ScriptRegExp>();
    engine_->setIgnoreCase(!options.caseSensitive);
    engine_->setMultiline(options.multiline);
    (void)engine_->setSingleline(true);  // the object has no such mode: nothing changes
    engine_->setGlobal(options.global);
    engine_->setPattern(wide(options.expandQuoteMarker ? expandQuoteMarkers(pattern) : pattern));
    subject_ = GbkSubject(std::move(subject));
    matches_ = engine_->ExecuteUtf8(subject_.utf8());
    subject_.releaseUtf8();
    return matches_.has_value();
}

Text RegexMatcher::currentPattern() const { return engine_ ? narrow(engine_->Pattern()) : Text{}; }

Text RegexMatcher::replace(const Text& replacement) const {
    if (!engine_) return {};
    const auto replaced = engine_->Replace(wide(subject_.text()), wide(replacement));
    return replaced ? narrow(*replaced) : Text{};
}

int32_t RegexMatcher::matchCount() const { return matches_ ? matches_->Count() : 0; }

// Span `groupIndex` (0 the whole) of match `matchIndex` (from 1); null out of range.
const RegexMatcher::Span* RegexMatcher::spanOf(int matchIndex, int groupIndex) const {
    if (!matches_ || matchIndex < 1 || matchIndex > matches_->Count() || groupIndex < 0 ||
        static_cast<size_t>(groupIndex) > matches_->groups())
        return nullptr;
    return &matches_->span(matchIndex - 1, static_cast<size_t>(groupIndex));
}

Text RegexMatcher::matchText(int index, int* position) const {
    const Span* match = spanOf(index, 0);
    if (match == nullptr) return {};
    Text value = subject_.textAt(match->start, match->end);
    if (position != nullptr) *position = positionOf(*match, value);
    return value;
}

Text RegexMatcher::subMatchText(int matchIndex, int groupIndex, int* position) const {
    const Span* match = spanOf(matchIndex, 0);
    if (match == nullptr || groupIndex < 1) return {};
    const Span* group = spanOf(matchIndex, groupIndex);
    if (group == nullptr) return {};
    // A group that took no part, or one set before the match began (inside
    // a lookbehind), gives the empty text.
    const bool taken = group->start != Span{}.start && group->start >= match->start;
    Text value = taken ? subject_.textAt(group->start, group->end) : Text{};
    if (position != nullptr) *position = positionOf(*match, value);
    return value;
}

int32_t RegexMatcher::subMatchCount() const {
    return matchCount() > 0 ? static_cast<int32_t>(matches_->groups()) : 0;
}

// The engine counts UTF-16 units, the subject bytes; a character never takes
// fewer bytes than units, so the search from one byte before the unit offset
// reaches the occurrence. Found texts are exact substrings of the subject, so
// the search compares bytes exactly.
int RegexMatcher::positionOf(const Span& match, const Text& found) const {
    const size_t firstIndex = subject_.charactersBefore(match.start);
    const size_t start = firstIndex >= 1 ? firstIndex - 1 : 0;
    const Text& subject = subject_.text();
    const size_t at = start <= subject.size() ? subject.find(found, start) : Text::npos;
    const int oneBased = at == Text::npos ? -1 : static_cast<int>(at) + 1;
    return oneBased - 1;
}

}  // namespace listing
