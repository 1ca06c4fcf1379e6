/*
 * Groups the characters of the BMP by the upper case they stand for and answers both public
 * functions from these tables. The first call builds them through CaseClasses::get(), and later
 * calls only read them. caseMates looks up one character's group, while caseMatesOutside goes
 * through the cased characters inside the given ranges and gathers their mates outside.
 */
#include "regexp/ignore_case.h"

#include <unicode/ustring.h>

#include <algorithm>
#include <cstdint>

namespace regexp {
namespace {

// The rule's classes of the BMP, made once from ICU's upper cases.
class CaseClasses {
public:
    static const CaseClasses& get() {
        static const CaseClasses classes;
        return classes;
    }

    // The characters that match c, c among them; empty when c matches only itself.
    [[nodiscard]] const std::vector<char32_t>& matching(char32_t c) const {
        static const std::vector<char32_t> none;
        if (c > 0xFFFF || classOf_[c] == 0) return none;
        return classes_[classOf_[c] - 1];
    }
    // Every character that matches another, in order.
    [[nodiscard]] const std::vector<char32_t>& cased() const { return cased_; }

private:
    CaseClasses() : classOf_(0x10000, 0) {
        std::vector<std::vector<char32_t>> byCanonical(0x10000);
        for (char32_t c = 0; c <= 0xFFFF; ++c) byCanonical[canonicalize(c)].push_back(c);
        for (const auto& members : byCanonical) {
            if (members.size() < 2) continue;
            classes_.push_back(members);
            // The size after the push is the new class's index plus one, which leaves 0 for
            // characters without a class. With two or more members in each class, the number fits
            // 16 bits.
            for (const char32_t c : members) classOf_[c] = static_cast<uint16_t>(classes_.size());
        }
        for (char32_t c = 0; c <= 0xFFFF; ++c)
            if (classOf_[c] != 0) cased_.push_back(c);
    }

    static char32_t canonicalize(char32_t c) {
        if (c >= 0xD800 && c <= 0xDFFF) return c;
        const UChar unit = static_cast<UChar>(c);
        UChar upper[4];
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length = u_strToUpper(upper, 4, &unit, 1, "", &status);
        // U+00DF becomes the two units "SS", so it stands for itself.
        if (U_FAILURE(status) || length != 1) return c;
        // U+017F has the upper case "S", which is ASCII, so it stays itself and does not match
        // "s".
        if (c >= 128 && upper[0] < 128) return c;
        return upper[0];
    }

    std::vector<uint16_t> classOf_;  // 1 + the index of c's class, 0 for none
    std::vector<std::vector<char32_t>> classes_;
    std::vector<char32_t> cased_;
};

}  // namespace

const std::vector<char32_t>& caseMates(char32_t c) { return CaseClasses::get().matching(c); }

std::vector<char32_t> caseMatesOutside(CodePointRanges ranges) {
    std::sort(ranges.begin(), ranges.end());
    CodePointRanges merged;
    for (const auto& range : ranges) {
        if (!merged.empty() && range.first <= merged.back().second + 1)
            merged.back().second = std::max(merged.back().second, range.second);
        else
            merged.push_back(range);
    }
    auto contains = [&](char32_t c) {
        // The merged ranges are sorted and disjoint, so only the last one that starts at or before
        // c can hold it.
        const auto after = std::upper_bound(
            merged.begin(), merged.end(), c,
            [](char32_t value, const std::pair<char32_t, char32_t>& r) { return value < r.first; });
        return after != merged.begin() && std::prev(after)->second >= c;
    };
    const CaseClasses& classes = CaseClasses::get();
    std::vector<char32_t> added;
    for (const char32_t c : classes.cased()) {
        if (!contains(c)) continue;
        for (const char32_t mate : classes.matching(c))
            if (!contains(mate)) added.push_back(mate);
    }
    std::sort(added.begin(), added.end());
    // Two members of one case class bring the same mate twice: U+03C2 and U+03C3 both add U+03A3.
    added.erase(std::unique(added.begin(), added.end()), added.end());
    return added;
}

}  // namespace regexp
