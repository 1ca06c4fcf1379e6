/*
 * Expands replacement texts and splices them into a subject. One walker cuts a replacement into
 * pieces, views of the replacement, the subject or a group, and passes them on in order.
 * replaceMatches drives it twice over all the matches, first to add up the length and then to
 * build the text, while expandReplacement drives it once and appends to the caller's string until
 * the limit is passed.
 */
#include "regexp/replacement.h"

#include <algorithm>

namespace regexp {
namespace {

// Walks a replacement text for one match by the object's rules for $
// references, handing each piece of the result to `piece` in order.
template <class Piece>
void eachReplacementPiece(std::u16string_view replacement, std::u16string_view subject,
                          size_t matchStart, size_t matchEnd,
                          const std::vector<std::optional<std::u16string_view>>& groups,
                          Piece&& piece) {
    // Slot 0 is a placeholder, so three entries mean groups 1 and 2; an empty vector must not wrap
    // below zero.
    const size_t groupCount = groups.empty() ? 0 : groups.size() - 1;
    auto digit = [&](size_t at) -> int {
        return at < replacement.size() && replacement[at] >= u'0' && replacement[at] <= u'9'
                   ? replacement[at] - u'0'
                   : -1;
    };
    // Start of the literal text not yet handed on; each reference flushes up to its "$" and moves
    // this past itself.
    size_t literalFrom = 0;
    auto reference = [&](size_t at, size_t length, std::u16string_view text) {
        piece(replacement.substr(literalFrom, at - literalFrom));
        piece(text);
        literalFrom = at + length;
    };
    // A "$" in the last position has nothing after it, so it stays in the literal tail.
    for (size_t i = 0; i + 1 < replacement.size(); ++i) {
        if (replacement[i] != u'$') continue;
        const char16_t next = replacement[i + 1];
        if (next == u'$') {
            reference(i, 2, u"$");
            // Skipping the second unit keeps it from opening another reference: "$$1" gives "$1"
            // as plain text.
            ++i;
        } else if (next == u'&') {
            reference(i, 2, subject.substr(matchStart, matchEnd - matchStart));
            ++i;
        } else if (next == u'`') {
            reference(i, 2, subject.substr(0, matchStart));
            ++i;
        } else if (next == u'\'') {
            reference(i, 2, subject.substr(matchEnd));
            ++i;
        } else if (const int one = digit(i + 1); one >= 0) {
            // Two digits win when that group exists. "$12" is group 12 with 12 groups, but group 1
            // and a literal "2" with 3; "$01" is group 1, and "$0" names none.
            const int two = digit(i + 2) >= 0 ? one * 10 + digit(i + 2) : -1;
            size_t group = 0;
            size_t used = 0;
            if (two >= 1 && static_cast<size_t>(two) <= groupCount) {
                group = static_cast<size_t>(two);
                used = 2;
            } else if (one >= 1 && static_cast<size_t>(one) <= groupCount) {
                group = static_cast<size_t>(one);
                used = 1;
            }
            if (used == 0) continue;  // no such group: the "$" stays literal
            // A group that took no part expands to nothing, yet its reference is still consumed.
            reference(i, used + 1, groups[group] ? *groups[group] : std::u16string_view());
            i += used;
        }
    }
    piece(replacement.substr(literalFrom));
}

}  // namespace

std::optional<std::u16string> replaceMatches(std::u16string_view subject,
                                             std::u16string_view replacement,
                                             const ScriptMatchCollection& matches,
                                             size_t limitUnits) {
    std::vector<std::optional<std::u16string_view>> groups;
    // Matches must come in ascending order without overlap, or start - done would wrap.
    auto eachPiece = [&](auto&& piece) {
        size_t done = 0;
        for (int32_t i = 0; i < matches.Count(); ++i) {
            const ScriptMatch& match = *matches.Item(i);
            const auto start = static_cast<size_t>(match.FirstIndex());
            const size_t end = start + match.Value().size();
            piece(subject.substr(done, start - done));
            groups.assign(1, std::nullopt);
            for (const auto& group : match.SubMatches())
                groups.push_back(group ? std::optional<std::u16string_view>(*group) : std::nullopt);
            eachReplacementPiece(replacement, subject, start, end, groups, piece);
            done = end;
        }
        piece(subject.substr(std::min(done, subject.size())));
    };
    // The result is measured before it is built, so that one over its
    // budget fails without holding any of it.
    size_t units = 0;
    // Capping the sum one past the limit still shows the excess and keeps it from growing on: with
    // limit 10, 8 + 5 is held as 11.
    eachPiece(
        [&](std::u16string_view piece) { units = std::min(units + piece.size(), limitUnits + 1); });
    if (units > limitUnits) return std::nullopt;
    std::u16string out;
    out.reserve(units);
    eachPiece([&](std::u16string_view piece) { out.append(piece); });
    return out;
}

bool expandReplacement(std::u16string& out, std::u16string_view replacement,
                       std::u16string_view subject, size_t matchStart, size_t matchEnd,
                       const std::vector<std::optional<std::u16string_view>>& groups,
                       size_t limitUnits) {
    // The limit counts what out already holds, not just this expansion.
    bool within = out.size() <= limitUnits;
    eachReplacementPiece(replacement, subject, matchStart, matchEnd, groups,
                         [&](std::u16string_view piece) {
                             if (!within) return;
                             // Comparing with the room left cannot wrap, since out is within the
                             // limit here.
                             if (piece.size() > limitUnits - out.size()) {
                                 // Keeps one unit too many: with limit 10, out at 8 and a piece of
                                 // 5, three units go in and out ends at 11.
                                 out.append(piece.substr(0, limitUnits + 1 - out.size()));
                                 within = false;
                                 return;
                             }
                             out.append(piece);
                         });
    return within;
}

}  // namespace regexp
