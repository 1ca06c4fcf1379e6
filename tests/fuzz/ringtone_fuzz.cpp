// The command's path from a song file to a ringtone on any bytes: the first
// pass that measures the loudness, the suggestion, the second pass that keeps
// only the selection, the clip and a WAV saved from it. A song or a message,
// never a crash, a hang or memory beyond the harness's limit.
#include "maker/clip.h"
#include "maker/decoder.h"
#include "maker/encoder.h"
#include "maker/suggestion.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

const std::filesystem::path& folder() {
    static const std::filesystem::path path = [] {
        auto made = std::filesystem::temp_directory_path() /
                    ("quorvel-ringtone-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(made);
        return made;
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::filesystem::path song = folder() / "song";
    {
        std::FILE* file = std::fopen(song.c_str(), "wb");
        if (!file) return 0;
        if (size) std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    maker::DecodeOptions options;
    options.waveform = false;
    options.keep = maker::Selection{0, 0};
    options.maxFrames = maker::kSampleRate * 120;
    const auto measured = maker::decodeSong(song, options);
    if (!measured) {
        check(!measured.message().empty());
        return 0;
    }
    const maker::Selection selection = maker::suggestSelection(measured.value());
    check(selection.start >= 0 && selection.end <= measured->frames && selection.frames() > 0);
    options.keep = selection;
    options.loudness = false;
    const auto kept = maker::decodeSong(song, options);
    if (!kept) {
        check(!kept.message().empty());
        return 0;
    }
    check(kept->keptStart == selection.start && kept->keptFrames() == selection.frames());
    const auto clip = maker::makeClip(kept.value(), selection, {});
    if (!clip) return 0;
    const std::filesystem::path target = folder() / "ringtone.wav";
    std::error_code error;
    std::filesystem::remove(target, error);
    const auto saved = maker::saveRingtone(clip.value(), maker::Format::wav, "t", target,
                                           maker::TakenName::refuse);
    check(saved.ok());
    std::filesystem::remove(target, error);
    return 0;
}
