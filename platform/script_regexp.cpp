#include "platform/script_regexp.h"

#include "platform/ascii_run.h"
#include "platform/codepage.h"
#include "platform/regexp_dialect.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>
#include <re2/re2.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <list>
#include <mutex>

// GCC 12 at -O2 warns of an uninitialised member inside the moves of
// std::optional<std::u16string> when the match vector grows; it is not.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ == 12
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace platform {
namespace {

using Span = ScriptMatchSpans::Span;
constexpr size_t kUnset = ScriptMatchSpans::kUnset;

std::string utf8Of(std::u16string_view units) { return fromUtf16(units, kCodePageUtf8); }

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

// Well-formed UTF-8 by the table of the Unicode standard: what both engines
// may be handed without checking it again.
bool isWellFormedUtf8(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    auto tail = [&](size_t at, unsigned low = 0x80, unsigned high = 0xBF) {
        return at < n && p[at] >= low && p[at] <= high;
    };
    for (size_t i = 0; i < n;) {
        if (p[i] < 0x80) {
            i = endOfAscii(text, i);
            continue;
        }
        const unsigned b = p[i];
        if (b >= 0xC2 && b <= 0xDF && tail(i + 1)) {
            i += 2;
        } else if (b >= 0xE0 && b <= 0xEF &&
                   tail(i + 1, b == 0xE0 ? 0xA0 : 0x80, b == 0xED ? 0x9F : 0xBF) && tail(i + 2)) {
            i += 3;
        } else if (b >= 0xF0 && b <= 0xF4 &&
                   tail(i + 1, b == 0xF0 ? 0x90 : 0x80, b == 0xF4 ? 0x8F : 0xBF) && tail(i + 2) &&
                   tail(i + 3)) {
            i += 4;
        } else {
            return false;
        }
    }
    return true;
}

size_t codePointLength(std::string_view text, size_t at) {
    const auto b = static_cast<unsigned char>(text[at]);
    const size_t length = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    return std::min(length, text.size() - at);
}

}  // namespace

// The work of one call of the object, counted in engine steps so that the
// same call always gets the same answer, with the wall clock as a guard far
// above it for what the steps do not see.
class WorkMeter {
public:
    WorkMeter(uint64_t steps, std::chrono::milliseconds wallClock)
        : limit_(steps), guard_(std::chrono::steady_clock::now() + wallClock) {}

    // False once the call has spent its steps or overrun its guard.
    bool spend(uint64_t steps) {
        used_ += steps;
        if (used_ > limit_) return false;
        // The clock is read now and then: a step is far quicker than it.
        if (steps >= 4096 || ++sinceClock_ == 4096) {
            sinceClock_ = 0;
            if (std::chrono::steady_clock::now() > guard_) overran_ = true;
        }
        return !overran_;
    }
    [[nodiscard]] bool spent() const { return used_ > limit_ || overran_; }
    [[nodiscard]] uint64_t used() const { return used_; }

private:
    uint64_t limit_;
    uint64_t used_ = 0;
    std::chrono::steady_clock::time_point guard_;
    unsigned sinceClock_ = 0;
    bool overran_ = false;
};

enum class Found { match, none, outOfBounds };

class ScriptRegExp::Engine {
public:
    virtual ~Engine() = default;
    // The leftmost match at or after start: spans[0] the whole, spans[i]
    // group i. outOfBounds when the search ran past its limits or the
    // call's work; the search spends what it does on the meter.
    [[nodiscard]] virtual Found search(std::string_view text, size_t start,
                                       std::vector<Span>& spans, WorkMeter& work) = 0;
    // The pattern's capturing groups.
    [[nodiscard]] virtual size_t groups() const = 0;
};

namespace {

// A compiled PCRE2 program. Its code is only read while matching, so one
// program serves every thread; each user brings its own PcreMatcher.
class PcreProgram {
public:
    // anchoredAtStart: every match starts where the search starts (JIT code
    // takes this only when it is compiled in). countingSteps: a callout before
    // every item of the pattern counts the steps of a search.
    enum Kind { plain, anchoredAtStart, countingSteps };
    static std::shared_ptr<const PcreProgram> compile(const std::string& pattern,
                                                      Kind kind = plain) {
        auto program = std::shared_ptr<PcreProgram>(new PcreProgram(pattern, kind));
        return program->code_ ? program : nullptr;
    }
    ~PcreProgram() { pcre2_code_free(code_); }
    PcreProgram(const PcreProgram&) = delete;
    PcreProgram& operator=(const PcreProgram&) = delete;

    pcre2_code* code() const { return code_; }
    bool jit() const { return jit_; }
    int groups() const { return groups_; }
    bool counted() const { return counted_; }
    // The group that the backreference at this offset of the pattern names;
    // 0 where none begins.
    uint32_t backreferenceAt(size_t offset) const {
        return offset < backreferences_.size() ? backreferences_[offset] : 0;
    }

private:
    PcreProgram(const std::string& pattern, Kind kind) : counted_(kind == countingSteps) {
        const bool anchored = kind == anchoredAtStart;
        pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
        pcre2_set_newline(context, PCRE2_NEWLINE_LF);
        int error = 0;
        PCRE2_SIZE offset = 0;
        code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                              PCRE2_UTF | PCRE2_MATCH_UNSET_BACKREF | PCRE2_DOLLAR_ENDONLY |
                                  PCRE2_ALT_CIRCUMFLEX | PCRE2_NEVER_BACKSLASH_C |
                                  (anchored ? PCRE2_ANCHORED : 0u) |
                                  (counted_ ? PCRE2_AUTO_CALLOUT : 0u),
                              &error, &offset, context);
        pcre2_compile_context_free(context);
        if (code_ == nullptr) return;
        if (counted_) {
            // The translated pattern writes every backreference as "\g{N}".
            backreferences_.assign(pattern.size(), 0);
            for (size_t at = pattern.find("\\g{"); at != std::string::npos;
                 at = pattern.find("\\g{", at + 1))
                backreferences_[at] = static_cast<uint16_t>(std::atoi(pattern.c_str() + at + 3));
        }
        jit_ = pcre2_jit_compile(code_, PCRE2_JIT_COMPLETE) == 0;
        uint32_t count = 0;
        pcre2_pattern_info(code_, PCRE2_INFO_CAPTURECOUNT, &count);
        groups_ = static_cast<int>(count);
    }

    pcre2_code* code_ = nullptr;
    bool jit_ = false;
    int groups_ = 0;
    bool counted_;
    std::vector<uint16_t> backreferences_;
};

// One user's matching state over a shared program, with bounds on every
// search so that no pattern can run away with the thread.
class PcreMatcher {
public:
    static constexpr uint32_t kHeapLimitKiB = 64 * 1024;

    PcreMatcher(std::shared_ptr<const PcreProgram> program, uint32_t matchLimit)
        : program_(std::move(program)),
          data_(pcre2_match_data_create_from_pattern(program_->code(), nullptr)),
          context_(pcre2_match_context_create(nullptr)) {
        pcre2_set_match_limit(context_, matchLimit);
        pcre2_set_heap_limit(context_, kHeapLimitKiB);
        pcre2_set_callout(context_, &PcreMatcher::onCallout, this);
    }
    ~PcreMatcher() {
        pcre2_match_context_free(context_);
        pcre2_match_data_free(data_);
    }
    PcreMatcher(const PcreMatcher&) = delete;
    PcreMatcher& operator=(const PcreMatcher&) = delete;

    int groups() const { return program_->groups(); }

    // The subject is well-formed UTF-8. Fills spans (whole and groups) when
    // it finds a match. A counted program spends its steps on the meter and
    // gives up once the call's work is spent; one that begins with a callout
    // (kStartCallout) spends a step at every start position.
    Found match(std::string_view text, size_t start, uint32_t options, std::vector<Span>& spans,
                WorkMeter* work = nullptr) {
        work_ = work;
        last_ = start;
        auto run = [&] {
            return pcre2_match(program_->code(), reinterpret_cast<PCRE2_SPTR>(text.data()),
                               text.size(), start, options | PCRE2_NO_UTF_CHECK, data_, context_);
        };
        int rc = run();
        if (rc == PCRE2_ERROR_JIT_STACKLIMIT && !bigStack_) {
            // JIT code starts on 32 KiB of the machine stack; the searches
            // that need more use the thread's own JIT stack, up to 8 MiB,
            // made once and kept, so that its pages are not faulted in anew
            // for every matcher.
            thread_local const std::unique_ptr<pcre2_jit_stack, decltype(&pcre2_jit_stack_free)>
                stack(pcre2_jit_stack_create(32 * 1024, 8 * 1024 * 1024, nullptr),
                      &pcre2_jit_stack_free);
            pcre2_jit_stack_assign(context_, nullptr, stack.get());
            bigStack_ = true;
            rc = run();
        }
        if (rc == PCRE2_ERROR_NOMATCH) return Found::none;
        if (rc <= 0) return Found::outOfBounds;  // a limit, the work, or no match data
        const PCRE2_SIZE* vector = pcre2_get_ovector_pointer(data_);
        spans.assign(static_cast<size_t>(groups()) + 1, Span{});
        for (size_t i = 0; i < spans.size() && i < static_cast<size_t>(rc); ++i) {
            if (vector[2 * i] == PCRE2_UNSET) continue;
            spans[i].start = vector[2 * i];
            spans[i].end = vector[2 * i + 1];
        }
        return Found::match;
    }

private:
    // A counted program calls this before every item it tries: the item
    // costs a step, and the characters passed over since the last one a step
    // each, so that a long repeat costs its length; a backreference costs the
    // length of its group, which it compares. Backtracking steps come back
    // here each time they try an item again.
    static int onCallout(pcre2_callout_block* block, void* data) {
        auto* self = static_cast<PcreMatcher*>(data);
        if (self->work_ == nullptr) return 0;
        uint64_t steps = 1;
        if (self->program_->counted()) {
            const size_t at = block->current_position;
            if (at > self->last_) steps += at - self->last_;
            self->last_ = at;
            if (const uint32_t group = self->program_->backreferenceAt(block->pattern_position);
                group != 0 && group < block->capture_top) {
                const PCRE2_SIZE* vector = block->offset_vector;
                if (vector[2 * group] != PCRE2_UNSET)
                    steps += vector[2 * group + 1] - vector[2 * group];
            }
        }
        return self->work_->spend(steps) ? 0 : PCRE2_ERROR_CALLOUT;
    }

    std::shared_ptr<const PcreProgram> program_;
    pcre2_match_data* data_;
    pcre2_match_context* context_;
    bool bigStack_ = false;
    WorkMeter* work_ = nullptr;
    size_t last_ = 0;
};

struct LinearProgram {
    std::shared_ptr<const re2::RE2> re2;
    std::shared_ptr<const PcreProgram> groups;  // for reading groups off a found match
    std::shared_ptr<const PcreProgram> finder;  // where both engines agree: for finding matches
};

// A finder's program starts with this callout, which spends a step at every
// start position.
constexpr const char* kStartCallout = "(?C255)";

// Compiled programs are shared by every object of the process that uses the
// same pattern: each new matcher starts with the DFA states that earlier ones
// built instead of building them again.
std::optional<LinearProgram> sharedLinearProgram(const TranslatedPattern& translated) {
    const std::string& pattern = translated.pattern;
    static constexpr size_t kKept = 16;
    static std::mutex mutex;
    static std::list<std::pair<std::string, LinearProgram>> recent;
    std::lock_guard lock(mutex);
    for (auto it = recent.begin(); it != recent.end(); ++it) {
        if (it->first == pattern) {
            recent.splice(recent.begin(), recent, it);
            return it->second;
        }
    }
    re2::RE2::Options options;
    options.set_encoding(re2::RE2::Options::EncodingUTF8);
    options.set_log_errors(false);
    options.set_max_mem(64 << 20);
    LinearProgram program{std::make_shared<const re2::RE2>(pattern, options), nullptr, nullptr};
    if (!program.re2->ok()) return std::nullopt;
    if (program.re2->NumberOfCapturingGroups() > 0)
        program.groups = PcreProgram::compile(pattern, PcreProgram::anchoredAtStart);
    if (translated.sameOnBothEngines)
        program.finder = PcreProgram::compile(kStartCallout + pattern);
    recent.emplace_front(pattern, program);
    if (recent.size() > kKept) recent.pop_back();
    return program;
}

// RE2 finds every match, in time linear in the subject. Where both engines
// read the pattern alike, PCRE2-JIT, which follows the same leftmost-first
// rules and skips ahead faster than RE2's DFA steps, finds each match first
// within a small match limit, and RE2 takes the searches it gives up on; after
// a few, RE2 takes them all. The groups of a match that RE2 found come from
// PCRE2-JIT anchored at its start, many times quicker than RE2's own group
// search; should it ever disagree on the match or run out of its bounds, RE2
// reads the groups itself from then on.
class Re2Engine final : public ScriptRegExp::Engine {
public:
    static constexpr uint32_t kGroupMatchLimit = 1'000'000;
    static constexpr uint32_t kFinderMatchLimit = 100'000;
    static constexpr int kFinderGiveUps = 3;

    explicit Re2Engine(LinearProgram program) : re2_(std::move(program.re2)) {
        pieces_.resize(static_cast<size_t>(std::max(0, re2_->NumberOfCapturingGroups())) + 1);
        if (program.groups)
            groups_ = std::make_unique<PcreMatcher>(program.groups, kGroupMatchLimit);
        if (program.finder && program.finder->groups() + 1 == static_cast<int>(pieces_.size()))
            finder_ = std::make_unique<PcreMatcher>(program.finder, kFinderMatchLimit);
    }

    // A search spends a step for every character from its start to the end
    // of the match it finds, or to the end of the text when there is none,
    // and a finder or group search that gives up spends its match limit.
    Found search(std::string_view text, size_t start, std::vector<Span>& spans,
                 WorkMeter& work) override {
        if (finder_) {
            const Found found = finder_->match(text, start, 0, spans, &work);
            if (found != Found::outOfBounds)
                return spend(work, found == Found::match ? spans[0].end : text.size(), start)
                           ? found
                           : Found::outOfBounds;
            if (work.spent() || !work.spend(kFinderMatchLimit)) return Found::outOfBounds;
            if (++finderGaveUp_ == kFinderGiveUps) finder_.reset();
        }
        const re2::StringPiece subject(text.data(), text.size());
        if (!re2_->Match(subject, start, text.size(), re2::RE2::UNANCHORED, pieces_.data(), 1))
            return spend(work, text.size(), start) ? Found::none : Found::outOfBounds;
        const size_t matchStart = static_cast<size_t>(pieces_[0].data() - text.data());
        const size_t matchEnd = matchStart + pieces_[0].size();
        if (!spend(work, matchEnd, start)) return Found::outOfBounds;
        if (pieces_.size() == 1) {
            spans.assign(1, Span{matchStart, matchEnd});
            return Found::match;
        }
        if (groups_) {
            if (groups_->match(text, matchStart, 0, spans) == Found::match &&
                spans[0].start == matchStart && spans[0].end == matchEnd &&
                spans.size() == pieces_.size())
                return spend(work, matchEnd, matchStart) ? Found::match : Found::outOfBounds;
            groups_.reset();
            if (!work.spend(kGroupMatchLimit)) return Found::outOfBounds;
        }
        if (!spend(work, matchEnd, matchStart)) return Found::outOfBounds;
        if (!re2_->Match(subject, matchStart, text.size(), re2::RE2::ANCHOR_START, pieces_.data(),
                         static_cast<int>(pieces_.size())))
            return Found::none;
        spans.assign(pieces_.size(), Span{});
        for (size_t i = 0; i < pieces_.size(); ++i) {
            if (pieces_[i].data() == nullptr) continue;
            spans[i].start = static_cast<size_t>(pieces_[i].data() - text.data());
            spans[i].end = spans[i].start + pieces_[i].size();
        }
        return Found::match;
    }

    size_t groups() const override { return pieces_.size() - 1; }

private:
    static bool spend(WorkMeter& work, size_t to, size_t from) {
        return work.spend(to - std::min(from, to) + 1);
    }

    std::shared_ptr<const re2::RE2> re2_;
    std::unique_ptr<PcreMatcher> groups_;
    std::unique_ptr<PcreMatcher> finder_;
    int finderGaveUp_ = 0;
    std::vector<re2::StringPiece> pieces_;
};

// Lookahead and backreferences, which RE2 lacks, run on PCRE2 alone, from a
// counted program: every step of a search is spent on the call's work.
class Pcre2Engine final : public ScriptRegExp::Engine {
public:
    static constexpr uint32_t kMatchLimit = 10'000'000;

    explicit Pcre2Engine(std::shared_ptr<const PcreProgram> program)
        : matcher_(std::move(program), kMatchLimit) {}
    Found search(std::string_view text, size_t start, std::vector<Span>& spans,
                 WorkMeter& work) override {
        return matcher_.match(text, start, 0, spans, &work);
    }
    size_t groups() const override { return static_cast<size_t>(matcher_.groups()); }

private:
    PcreMatcher matcher_;
};

std::unique_ptr<ScriptRegExp::Engine> makeEngine(std::u16string_view pattern, bool ignoreCase,
                                                 bool multiline, bool crLineEnds,
                                                 bool& lineAnchors) {
    const auto translated = translatePattern(pattern, ignoreCase, multiline, crLineEnds);
    if (!translated) return nullptr;
    lineAnchors = translated->lineAnchors;
    if (!translated->needsBacktracking) {
        if (auto program = sharedLinearProgram(*translated))
            return std::make_unique<Re2Engine>(std::move(*program));
    }
    // Lookahead, backreferences, or a pattern beyond RE2's own limits (a
    // repetition count over 1000, say).
    if (auto program = PcreProgram::compile(translated->pattern, PcreProgram::countingSteps))
        return std::make_unique<Pcre2Engine>(std::move(program));
    return nullptr;
}

}  // namespace

ScriptRegExp::ScriptRegExp() = default;
ScriptRegExp::~ScriptRegExp() = default;

void ScriptRegExp::setIgnoreCase(bool value) {
    if (value != ignoreCase_) engineTried_ = crEngineTried_ = false;
    ignoreCase_ = value;
}

void ScriptRegExp::setMultiline(bool value) {
    if (value != multiline_) engineTried_ = crEngineTried_ = false;
    multiline_ = value;
}

void ScriptRegExp::setPattern(std::u16string pattern) {
    pattern_ = std::move(pattern);
    engineTried_ = crEngineTried_ = false;
}

// A subject with "\r" in it needs line anchors that know it; the others
// keep the quicker engine.
ScriptRegExp::Engine* ScriptRegExp::engineFor(std::string_view text) {
    if (!engineTried_) {
        engine_ = makeEngine(pattern_, ignoreCase_, multiline_, false, lineAnchors_);
        engineTried_ = true;
    }
    if (!engine_ || !lineAnchors_ || text.find('\r') == std::string_view::npos)
        return engine_.get();
    if (!crEngineTried_) {
        bool anchors = false;
        crEngine_ = makeEngine(pattern_, ignoreCase_, multiline_, true, anchors);
        crEngineTried_ = true;
    }
    return crEngine_.get();
}

std::optional<ScriptMatchSpans> ScriptRegExp::ExecuteUtf8(std::string_view text) {
    if (!isWellFormedUtf8(text)) return std::nullopt;
    return spansOf(text);
}

std::optional<ScriptMatchSpans> ScriptRegExp::spansOf(std::string_view text) {
    lastWork_ = 0;
    Engine* regex = engineFor(text);
    if (regex == nullptr) return std::nullopt;
    WorkMeter work(budget_.work, budget_.wallClock);
    // Whichever way the call ends, it says what it spent.
    struct Tally {
        const WorkMeter& work;
        uint64_t& out;
        ~Tally() { out = work.used(); }
    } const tally{work, lastWork_};
    ScriptMatchSpans found(regex->groups());
    std::vector<Span> spans;
    size_t start = 0;
    while (start <= text.size()) {
        const Found result = regex->search(text, start, spans, work);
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
        if (found.bytes() > budget_.resultBytes || work.spent()) return std::nullopt;
        if (!global_) break;
        const Span whole = spans[0];
        if (whole.end > whole.start) {
            start = whole.end;
        } else {
            if (whole.end >= text.size()) break;
            start = whole.end + codePointLength(text, whole.end);
        }
    }
    return found;
}

std::shared_ptr<const ScriptMatchCollection> ScriptRegExp::Execute(std::u16string_view subject) {
    const std::string text = utf8Of(subject);
    const auto found = spansOf(text);
    if (!found) return nullptr;
    UnitCursor cursor(text);
    std::vector<ScriptMatch> matches;
    matches.reserve(static_cast<size_t>(found->Count()));
    std::vector<size_t> marks, markUnits;
    size_t resultBytes = found->bytes();
    for (int32_t m = 0; m < found->Count(); ++m) {
        const Span whole = found->span(m, 0);
        // Texts are taken from the subject itself at the units the spans
        // stand for, so that each is exactly the subject's text there (an
        // unpaired surrogate matches as U+FFFD but comes back as itself).
        const size_t firstUnit = cursor.unitsAt(whole.start);
        // The unit of every span's start and end, in one pass over the match.
        marks.clear();
        for (size_t i = 0; i <= found->groups(); ++i) {
            const Span& span = found->span(m, i);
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
        groups.reserve(found->groups());
        for (size_t i = 1; i <= found->groups(); ++i) {
            const Span& span = found->span(m, i);
            if (span.start == kUnset || span.start < whole.start)
                groups.emplace_back(std::nullopt);
            else
                groups.emplace_back(textOf(span));
            resultBytes += sizeof(groups.back()) + (groups.back() ? groups.back()->size() * 2 : 0);
        }
        std::u16string value = textOf(whole);
        resultBytes += sizeof(ScriptMatch) + value.size() * 2;
        if (resultBytes > budget_.resultBytes) return nullptr;
        matches.emplace_back(std::move(value), static_cast<int32_t>(firstUnit), std::move(groups));
    }
    return std::make_shared<const ScriptMatchCollection>(std::move(matches));
}

namespace {

// Walks a replacement text for one match by the object's rules for $
// references, handing each piece of the result to `piece` in order.
template <class Piece>
void eachReplacementPiece(std::u16string_view replacement, std::u16string_view subject,
                          size_t matchStart, size_t matchEnd,
                          const std::vector<std::optional<std::u16string_view>>& groups,
                          Piece&& piece) {
    const size_t groupCount = groups.empty() ? 0 : groups.size() - 1;
    auto digit = [&](size_t at) -> int {
        return at < replacement.size() && replacement[at] >= u'0' && replacement[at] <= u'9'
                   ? replacement[at] - u'0'
                   : -1;
    };
    size_t literalFrom = 0;
    auto reference = [&](size_t at, size_t length, std::u16string_view text) {
        piece(replacement.substr(literalFrom, at - literalFrom));
        piece(text);
        literalFrom = at + length;
    };
    for (size_t i = 0; i + 1 < replacement.size(); ++i) {
        if (replacement[i] != u'$') continue;
        const char16_t next = replacement[i + 1];
        if (next == u'$') {
            reference(i, 2, u"$");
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
            reference(i, used + 1, groups[group] ? *groups[group] : std::u16string_view());
            i += used;
        }
    }
    piece(replacement.substr(literalFrom));
}

}  // namespace

std::optional<std::u16string> ScriptRegExp::Replace(std::u16string_view subject,
                                                    std::u16string_view replacement) {
    const auto matches = Execute(subject);
    if (!matches) return std::nullopt;
    std::vector<std::optional<std::u16string_view>> groups;
    auto eachPiece = [&](auto&& piece) {
        size_t done = 0;
        for (int32_t i = 0; i < matches->Count(); ++i) {
            const ScriptMatch& match = *matches->Item(i);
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
    const size_t limitUnits = budget_.resultBytes / 2;
    size_t units = 0;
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
    bool within = out.size() <= limitUnits;
    eachReplacementPiece(replacement, subject, matchStart, matchEnd, groups,
                         [&](std::u16string_view piece) {
                             if (!within) return;
                             if (piece.size() > limitUnits - out.size()) {
                                 out.append(piece.substr(0, limitUnits + 1 - out.size()));
                                 within = false;
                                 return;
                             }
                             out.append(piece);
                         });
    return within;
}

}  // namespace platform
