// How long the regex object takes to give up on calls over its work budget,
// at 1 MiB: the work of each is counted in engine steps, so each ends after
// the same number of steps whatever the machine; this says what that costs
// here. Each row reports the steps its call spent.
#include "regexp/script_regexp.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

struct Call {
    std::u16string pattern;
    bool ignoreCase;
    std::u16string subject;
    std::u16string replacement;  // empty: Execute
};

void overBudget(benchmark::State& state, const Call& call) {
    uint64_t steps = 0;
    bool answered = false;
    for (auto _ : state) {
        regexp::ScriptRegExp regex;
        regex.setGlobal(true);
        regex.setIgnoreCase(call.ignoreCase);
        regex.setPattern(call.pattern);
        if (call.replacement.empty())
            answered = regex.Execute(call.subject) != nullptr;
        else
            answered = regex.Replace(call.subject, call.replacement).has_value();
        steps = regex.lastWork();
    }
    state.counters["steps"] = static_cast<double>(steps);
    state.counters["answered"] = answered ? 1 : 0;
}

const std::u16string kMebi(1u << 20, u'a');

BENCHMARK_CAPTURE(overBudget, backreference_run_then_cb,
                  Call{u"(a*)\\1b", false, kMebi + u"cb", u""})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(overBudget, rescan_or_backreference_ignoring_case,
                  Call{u".*x|(a)\\1", true, kMebi, u""})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(overBudget, replace_with_the_rest,
                  Call{u"(y)", false, std::u16string(1u << 20, u'y'), u"$'"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
