// PCRE2 under the regex object: a compiled program, shared by every thread
// that matches with it, and one user's matcher over it, with bounds on every
// search so that no pattern can run away with the thread.
#pragma once

#include "regexp/budget.h"
#include "regexp/engine.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace regexp {

// A compiled PCRE2 program. Its code is only read while matching, so one
// program serves every thread; each user brings its own PcreMatcher.
class PcreProgram {
public:
    // anchoredAtStart: every match starts where the search starts (JIT code
    // takes this only when it is compiled in). countingSteps: a callout before
    // every item of the pattern counts the steps of a search.
    enum Kind { plain, anchoredAtStart, countingSteps };
    // Null when PCRE2 does not take the pattern.
    static std::shared_ptr<const PcreProgram> compile(const std::string& pattern,
                                                      Kind kind = plain);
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
    PcreProgram(const std::string& pattern, Kind kind);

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
    using Span = ScriptMatchSpans::Span;
    static constexpr uint32_t kHeapLimitKiB = 64 * 1024;

    PcreMatcher(std::shared_ptr<const PcreProgram> program, uint32_t matchLimit);
    ~PcreMatcher();
    PcreMatcher(const PcreMatcher&) = delete;
    PcreMatcher& operator=(const PcreMatcher&) = delete;

    int groups() const { return program_->groups(); }

    // The subject is well-formed UTF-8. Fills spans (whole and groups) when
    // it finds a match. A counted program spends its steps on the meter and
    // gives up once the call's work is spent; one that begins with a callout
    // (kStartCallout) spends a step at every start position.
    Found match(std::string_view text, size_t start, std::vector<Span>& spans,
                WorkMeter* work = nullptr);

private:
    static int onCallout(pcre2_callout_block* block, void* data);

    std::shared_ptr<const PcreProgram> program_;
    pcre2_match_data* data_;
    pcre2_match_context* context_;
    bool bigStack_ = false;
    WorkMeter* work_ = nullptr;
    size_t last_ = 0;
};

// A program that starts with this callout spends a step at every start
// position.
inline constexpr const char* kStartCallout = "(?C255)";

}  // namespace regexp
