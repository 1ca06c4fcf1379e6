// What an Execute of the regex object answers: the match collection, with
// Count and a 0-based Item, of matches with Value, FirstIndex (in UTF-16
// units) and SubMatches; and, for callers whose text is UTF-8 already, the
// byte spans of every match and group.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace regexp {

class ScriptMatch {
public:
    ScriptMatch(std::u16string value, int32_t firstIndex,
                std::vector<std::optional<std::u16string>> subMatches)
        : value_(std::move(value)), firstIndex_(firstIndex), subMatches_(std::move(subMatches)) {}

    [[nodiscard]] const std::u16string& Value() const { return value_; }
    [[nodiscard]] int32_t FirstIndex() const { return firstIndex_; }
    // The groups, from 0; a group that took no part in the match is empty.
    [[nodiscard]] const std::vector<std::optional<std::u16string>>& SubMatches() const {
        return subMatches_;
    }

private:
    std::u16string value_;
    int32_t firstIndex_;
    std::vector<std::optional<std::u16string>> subMatches_;
};

class ScriptMatchCollection {
public:
    explicit ScriptMatchCollection(std::vector<ScriptMatch> matches)
        : matches_(std::move(matches)) {}
    [[nodiscard]] int32_t Count() const { return static_cast<int32_t>(matches_.size()); }
    // Null for an index out of range.
    [[nodiscard]] const ScriptMatch* Item(int32_t index) const {
        return index >= 0 && index < Count() ? &matches_[static_cast<size_t>(index)] : nullptr;
    }

private:
    std::vector<ScriptMatch> matches_;
};

// Where every match of an Execute lies in UTF-8 text, by byte offsets: for
// callers whose text is UTF-8 already, who then read only what they need.
class ScriptMatchSpans {
public:
    static constexpr size_t kUnset = static_cast<size_t>(-1);
    struct Span {
        size_t start = kUnset;  // kUnset for a group that took no part
        size_t end = kUnset;
    };

    explicit ScriptMatchSpans(size_t groups) : width_(groups + 1) {}
    [[nodiscard]] int32_t Count() const { return static_cast<int32_t>(spans_.size() / width_); }
    [[nodiscard]] size_t groups() const { return width_ - 1; }
    // Span 0 of a match is the whole, span i its group i; match from 0.
    [[nodiscard]] const Span& span(int32_t match, size_t i) const {
        return spans_[static_cast<size_t>(match) * width_ + i];
    }
    void append(const std::vector<Span>& match) {
        spans_.insert(spans_.end(), match.begin(), match.begin() + static_cast<long>(width_));
    }
    [[nodiscard]] size_t bytes() const { return spans_.capacity() * sizeof(Span); }

private:
    size_t width_;
    std::vector<Span> spans_;
};

// The matches that `found` gives in `text`, the subject in UTF-8, as the
// subject's own texts and UTF-16 indexes. Null once the collection, with the
// spans, would hold more than limitBytes.
[[nodiscard]] std::shared_ptr<const ScriptMatchCollection> collectMatches(
    std::u16string_view subject, std::string_view text, const ScriptMatchSpans& found,
    size_t limitBytes);

}  // namespace regexp
