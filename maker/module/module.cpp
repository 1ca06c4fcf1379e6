// The maker's calls as the module's one entry point gives them.
#include "maker/module.h"

namespace {

std::vector<maker::Waveform::Span> waveformColumns(const maker::Waveform& waveform, int64_t first,
                                                   int64_t last, int count) {
    return waveform.columns(first, last, count);
}

constexpr maker::ModuleCalls kCalls{
    .version = maker::kModuleVersion,
    .probeAudioFile = maker::probeAudioFile,
    .decodeSong = maker::decodeSong,
    .suggestSelection = maker::suggestSelection,
    .waveformColumns = waveformColumns,
    .makeClip = maker::makeClip,
    .ringSamples = maker::ringSamples,
    .smoothLoopEnd = maker::smoothLoopEnd,
    .extensionOf = maker::extensionOf,
    .checkLength = maker::checkLength,
    .saveRingtone = maker::saveRingtone,
};

}  // namespace

// The C linkage keeps the name unmangled, so that it can be looked up as kModuleEntry, and the
// visibility exports it even when the build hides symbols by default. The table is static, so the
// pointer holds while the module stays loaded.
extern "C" __attribute__((visibility("default"))) const maker::ModuleCalls* quorvel_maker_calls() {
    return &kCalls;
}
