#include "regexp/engine.h"

#include "regexp/pcre_program.h"

#include <re2/re2.h>

#include <algorithm>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace regexp {
namespace {

using Span = Engine::Span;

struct LinearProgram {
    std::shared_ptr<const re2::RE2> re2;
    std::shared_ptr<const PcreProgram> groupReader;  // for reading groups off a found match
    std::shared_ptr<const PcreProgram> finder;  // where both engines agree: for finding matches
};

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
        program.groupReader = PcreProgram::compile(pattern, PcreProgram::anchoredAtStart);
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
class Re2Engine final : public Engine {
public:
    static constexpr uint32_t kGroupMatchLimit = 1'000'000;
    static constexpr uint32_t kFinderMatchLimit = 100'000;
    static constexpr int kFinderGiveUps = 3;

    explicit Re2Engine(LinearProgram program) : re2_(std::move(program.re2)) {
        pieces_.resize(static_cast<size_t>(std::max(0, re2_->NumberOfCapturingGroups())) + 1);
        if (program.groupReader)
            groupReader_ = std::make_unique<PcreMatcher>(program.groupReader, kGroupMatchLimit);
        if (program.finder && program.finder->groups() + 1 == static_cast<int>(pieces_.size()))
            finder_ = std::make_unique<PcreMatcher>(program.finder, kFinderMatchLimit);
    }

    // A search spends a step for every character from its start to the end
    // of the match it finds, or to the end of the text when there is none,
    // and a finder or group search that gives up spends its match limit.
    Found search(std::string_view text, size_t start, std::vector<Span>& spans,
                 WorkMeter& work) override {
        if (finder_) {
            const Found found = finder_->match(text, start, spans, &work);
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
        if (groupReader_) {
            if (groupReader_->match(text, matchStart, spans) == Found::match &&
                spans[0].start == matchStart && spans[0].end == matchEnd &&
                spans.size() == pieces_.size())
                return spend(work, matchEnd, matchStart) ? Found::match : Found::outOfBounds;
            groupReader_.reset();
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
    std::unique_ptr<PcreMatcher> groupReader_;
    std::unique_ptr<PcreMatcher> finder_;
    int finderGaveUp_ = 0;
    std::vector<re2::StringPiece> pieces_;
};

// Lookahead and backreferences, which RE2 lacks, run on PCRE2 alone, from a
// counted program: every step of a search is spent on the call's work.
class Pcre2Engine final : public Engine {
public:
    static constexpr uint32_t kMatchLimit = 10'000'000;

    explicit Pcre2Engine(std::shared_ptr<const PcreProgram> program)
        : matcher_(std::move(program), kMatchLimit) {}
    Found search(std::string_view text, size_t start, std::vector<Span>& spans,
                 WorkMeter& work) override {
        return matcher_.match(text, start, spans, &work);
    }
    size_t groups() const override { return static_cast<size_t>(matcher_.groups()); }

private:
    PcreMatcher matcher_;
};

}  // namespace

std::unique_ptr<Engine> makeEngine(const TranslatedPattern& translated) {
    if (!translated.needsBacktracking) {
        if (auto program = sharedLinearProgram(translated))
            return std::make_unique<Re2Engine>(std::move(*program));
    }
    // Lookahead, backreferences, or a pattern beyond RE2's own limits (a
    // repetition count over 1000, say).
    if (auto program = PcreProgram::compile(translated.pattern, PcreProgram::countingSteps))
        return std::make_unique<Pcre2Engine>(std::move(program));
    return nullptr;
}

}  // namespace regexp
