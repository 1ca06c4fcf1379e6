#include "regexp/script_regexp.h"

#include "platform/codepage.h"
#include "platform/utf8.h"
#include "regexp/engine.h"
#include "regexp/execution.h"
#include "regexp/replacement.h"
#include "regexp/utf8.h"

namespace regexp {
namespace {

std::string utf8Of(std::u16string_view units) {
    return platform::fromUtf16(units, platform::kCodePageUtf8);
}

// The engine for a translated pattern; null when the dialect refused the
// pattern (no translation) or neither engine takes it.
std::unique_ptr<Engine> engineOf(const std::optional<TranslatedPattern>& translated) {
    return translated ? makeEngine(*translated) : nullptr;
}

}  // namespace

ScriptRegExp::ScriptRegExp() = default;
ScriptRegExp::~ScriptRegExp() = default;

void ScriptRegExp::setIgnoreCase(bool value) {
    if (value != options_.ignoreCase) engineTried_ = crEngineTried_ = false;
    options_.ignoreCase = value;
}

void ScriptRegExp::setMultiline(bool value) {
    if (value != options_.multiline) engineTried_ = crEngineTried_ = false;
    options_.multiline = value;
}

void ScriptRegExp::setPattern(std::u16string pattern) {
    pattern_ = std::move(pattern);
    engineTried_ = crEngineTried_ = false;
}

// A subject with "\r" in it needs line anchors that know it; the others
// keep the quicker engine.
Engine* ScriptRegExp::engineFor(std::string_view text) {
    if (!engineTried_) {
        const auto translated = translatePattern(pattern_, options_);
        engine_ = engineOf(translated);
        lineAnchors_ = translated && translated->lineAnchors;
        engineTried_ = true;
    }
    if (!engine_ || !lineAnchors_ || text.find('\r') == std::string_view::npos)
        return engine_.get();
    if (!crEngineTried_) {
        PatternOptions crLineEnds = options_;
        crLineEnds.crLineEnds = true;
        crEngine_ = engineOf(translatePattern(pattern_, crLineEnds));
        crEngineTried_ = true;
    }
    return crEngine_.get();
}

std::optional<ScriptMatchSpans> ScriptRegExp::ExecuteUtf8(std::string_view text) {
    // Well-formed UTF-8 is what both engines may be handed without a check.
    if (!platform::isUtf8(text)) return std::nullopt;
    return spansOf(text);
}

std::optional<ScriptMatchSpans> ScriptRegExp::spansOf(std::string_view text) {
    lastWork_ = 0;
    Engine* engine = engineFor(text);
    if (engine == nullptr) return std::nullopt;
    WorkMeter work(budget_.work, budget_.wallClock);
    auto found = findMatches(*engine, text, global_, budget_.resultBytes, work);
    lastWork_ = work.used();  // whichever way the call ended
    return found;
}

std::shared_ptr<const ScriptMatchCollection> ScriptRegExp::Execute(std::u16string_view subject) {
    const std::string text = utf8Of(subject);
    const auto found = spansOf(text);
    if (!found) return nullptr;
    return collectMatches(subject, text, *found, budget_.resultBytes);
}

std::optional<std::u16string> ScriptRegExp::Replace(std::u16string_view subject,
                                                    std::u16string_view replacement) {
    const auto matches = Execute(subject);
    if (!matches) return std::nullopt;
    return replaceMatches(subject, replacement, *matches, budget_.resultBytes / 2);
}

}  // namespace regexp
