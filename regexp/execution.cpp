/*
 * Moves a byte offset through the text, taking one match at a time from the engine and keeping its
 * spans, until a search finds nothing, the end is reached or a limit is passed.
 */
#include "regexp/execution.h"

#include "regexp/utf8.h"

#include <vector>

namespace regexp {

std::optional<ScriptMatchSpans> findMatches(Engine& engine, std::string_view text, bool global,
                                            size_t resultBytes, WorkMeter& work) {
    using Span = Engine::Span;
    ScriptMatchSpans found(engine.groups());
    std::vector<Span> spans;
    size_t start = 0;
    // An offset equal to the size is still searched, as an empty match can sit there: "$" on "abc"
    // matches at 3.
    while (start <= text.size()) {
        const Found result = engine.search(text, start, spans, work);
        if (result == Found::outOfBounds) return std::nullopt;
        if (result == Found::none) break;
        const size_t at = spans[0].start;
        if (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) {
            // RE2 tries empty assertions (\B) between the bytes of a
            // character too; a match starts only where a character does.
            start = at + 1;
            continue;
        }
        found.append(spans);
        if (found.bytes() > resultBytes || work.spent()) return std::nullopt;
        if (!global) break;
        const Span whole = spans[0];
        if (whole.end > whole.start) {
            start = whole.end;
        } else {
            if (whole.end >= text.size()) break;
            // Searching again from the same offset would find the same empty match forever.
            start = whole.end + codePointLength(text, whole.end);
        }
    }
    return found;
}

}  // namespace regexp
