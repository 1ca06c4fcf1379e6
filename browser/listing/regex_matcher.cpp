#include "browser/listing/regex_matcher.h"

#include "platform/codepage.h"

#include <cstring>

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

RegexMatcher::~RegexMatcher() {
    matches_.reset();
    engine_.reset();
    subject_.clear();
}

bool RegexMatcher::compile(const Text& pattern, const Text& subject, bool caseSensitive,
                           bool multiline, bool global, bool expandQuoteMarker) {
    matches_.reset();
    engine_ = std::make_unique<platform::ScriptRegExp>();
    engine_->setIgnoreCase(!caseSensitive);
    engine_->setMultiline(multiline);
    (void)engine_->setSingleline(true);  // the object has no such mode: nothing changes
    engine_->setGlobal(global);
    engine_->setPattern(wide(expandQuoteMarker ? expandQuoteMarkers(pattern) : pattern));
    matches_ = engine_->Execute(wide(subject));
    subject_ = subject;
    return matches_ != nullptr;
}

Text RegexMatcher::currentPattern() const { return engine_ ? narrow(engine_->Pattern()) : Text{}; }

Text RegexMatcher::replace(const Text& replacement) const {
    if (!engine_) return {};
    const auto replaced = engine_->Replace(wide(subject_), wide(replacement));
    return replaced ? narrow(*replaced) : Text{};
}

int32_t RegexMatcher::matchCount() const { return matches_ ? matches_->Count() : 0; }

Text RegexMatcher::matchText(int index, int* position) const {
    const platform::ScriptMatch* match = matches_ ? matches_->Item(index - 1) : nullptr;
    if (match == nullptr) return {};
    Text value = narrow(match->Value());
    if (position != nullptr) *position = positionOf(*match, value);
    return value;
}

Text RegexMatcher::subMatchText(int matchIndex, int groupIndex, int* position) const {
    const platform::ScriptMatch* match = matches_ ? matches_->Item(matchIndex - 1) : nullptr;
    if (match == nullptr) return {};
    const auto& groups = match->SubMatches();
    if (groupIndex < 1 || static_cast<size_t>(groupIndex) > groups.size()) return {};
    const auto& group = groups[static_cast<size_t>(groupIndex - 1)];
    Text value = group ? narrow(*group) : Text{};
    if (position != nullptr) *position = positionOf(*match, value);
    return value;
}

int32_t RegexMatcher::subMatchCount() const {
    const platform::ScriptMatch* first = matches_ ? matches_->Item(0) : nullptr;
    return first ? static_cast<int32_t>(first->SubMatches().size()) : 0;
}

// The engine counts UTF-16 units, the subject bytes; a character never takes
// fewer bytes than units, so the search from one byte before the unit offset
// reaches the occurrence. Found texts are exact substrings of the subject, so
// the search compares bytes exactly.
int RegexMatcher::positionOf(const platform::ScriptMatch& match, const Text& found) const {
    const int firstIndex = match.FirstIndex();
    const size_t start = firstIndex >= 1 ? static_cast<size_t>(firstIndex - 1) : 0;
    const size_t at = start <= subject_.size() ? subject_.find(found, start) : Text::npos;
    const int oneBased = at == Text::npos ? -1 : static_cast<int>(at) + 1;
    return oneBased - 1;
}

}  // namespace listing
