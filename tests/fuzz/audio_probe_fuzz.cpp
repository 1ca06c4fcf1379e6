// The duration probe over any bytes: it answers one of its kinds, a length
// only for audio, and never reads outside the bytes (AddressSanitizer).
#include "maker/audio_probe.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // The first byte picks the name the probe is given as a hint.
    static constexpr const char* kNames[] = {"a.mp3", "a.wav", "a.m4a", "a.amr", "a"};
    const char* name = kNames[size > 0 ? data[0] % 5 : 0];
    const maker::AudioProbe probe = maker::probeAudioBytes(bytes, name);
    const bool hasLength =
        probe.kind == maker::AudioKind::audio || probe.kind == maker::AudioKind::truncated;
    if (hasLength != (probe.durationMs >= 0)) std::abort();
    if (size == 0 && probe.kind != maker::AudioKind::empty) std::abort();
    return 0;
}
