#include "regexp/pcre_program.h"

#include <cstdlib>

namespace regexp {

std::shared_ptr<const PcreProgram> PcreProgram::compile(const std::string& pattern, Kind kind) {
    auto program = std::shared_ptr<PcreProgram>(new PcreProgram(pattern, kind));
    return program->code_ ? program : nullptr;
}

PcreProgram::PcreProgram(const std::string& pattern, Kind kind) : counted_(kind == countingSteps) {
    const bool anchored = kind == anchoredAtStart;
    pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
    pcre2_set_newline(context, PCRE2_NEWLINE_LF);
    int error = 0;
    PCRE2_SIZE offset = 0;
    code_ =
        pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                      PCRE2_UTF | PCRE2_MATCH_UNSET_BACKREF | PCRE2_DOLLAR_ENDONLY |
                          PCRE2_ALT_CIRCUMFLEX | PCRE2_NEVER_BACKSLASH_C |
                          (anchored ? PCRE2_ANCHORED : 0u) | (counted_ ? PCRE2_AUTO_CALLOUT : 0u),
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

PcreMatcher::PcreMatcher(std::shared_ptr<const PcreProgram> program, uint32_t matchLimit)
    : program_(std::move(program)),
      data_(pcre2_match_data_create_from_pattern(program_->code(), nullptr)),
      context_(pcre2_match_context_create(nullptr)) {
    pcre2_set_match_limit(context_, matchLimit);
    pcre2_set_heap_limit(context_, kHeapLimitKiB);
    pcre2_set_callout(context_, &PcreMatcher::onCallout, this);
}

PcreMatcher::~PcreMatcher() {
    pcre2_match_context_free(context_);
    pcre2_match_data_free(data_);
}

Found PcreMatcher::match(std::string_view text, size_t start, std::vector<Span>& spans,
                         WorkMeter* work) {
    work_ = work;
    last_ = start;
    auto run = [&] {
        return pcre2_match(program_->code(), reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(),
                           start, PCRE2_NO_UTF_CHECK, data_, context_);
    };
    int rc = run();
    if (rc == PCRE2_ERROR_JIT_STACKLIMIT && !bigStack_) {
        // JIT code starts on 32 KiB of the machine stack; the searches
        // that need more use the thread's own JIT stack, up to 8 MiB,
        // made once and kept, so that its pages are not faulted in anew
        // for every matcher.
        thread_local const std::unique_ptr<pcre2_jit_stack, decltype(&pcre2_jit_stack_free)> stack(
            pcre2_jit_stack_create(32 * 1024, 8 * 1024 * 1024, nullptr), &pcre2_jit_stack_free);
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

// A counted program calls this before every item it tries: the item
// costs a step, and the characters passed over since the last one a step
// each, so that a long repeat costs its length; a backreference costs the
// length of its group, which it compares. Backtracking steps come back
// here each time they try an item again.
int PcreMatcher::onCallout(pcre2_callout_block* block, void* data) {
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

}  // namespace regexp
