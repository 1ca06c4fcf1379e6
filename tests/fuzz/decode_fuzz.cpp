// The maker's decoding entry on any bytes as a song file: it gives a song or
// a message, never a crash or a hang; a song's waveform, loudness steps and
// suggestion agree with its length, and a clip of it can be measured.
#include "maker/clip.h"
#include "maker/decoder.h"
#include "maker/suggestion.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

const std::filesystem::path& songFile() {
    static const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                              ("quorvel-decode-fuzz-" + std::to_string(::getpid()));
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        std::FILE* file = std::fopen(songFile().c_str(), "wb");
        if (!file) return 0;
        if (size) std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    maker::DecodeOptions options;
    options.maxFrames = maker::kSampleRate * 120;  // a header may promise hours
    const auto song = maker::decodeSong(songFile(), options);
    if (!song) {
        check(!song.message().empty());
        return 0;
    }
    check(song->channels == 1 || song->channels == 2);
    check(song->frames > 0 && song->frames <= options.maxFrames);
    check(song->keptFrames() == song->frames);
    check(song->waveform.frames() == song->frames);
    check(int64_t(song->shortTermLoudness.size()) == song->frames / maker::kLoudnessStepFrames);
    const maker::Selection suggested = maker::suggestSelection(song.value());
    check(suggested.start >= 0 && suggested.end <= song->frames && suggested.frames() > 0);
    const maker::Selection part{suggested.start,
                                std::min(suggested.end, suggested.start + maker::kSampleRate)};
    const auto clip = maker::makeClip(song.value(), part, {});
    check(clip.ok() && clip->frames() == part.frames());
    // The beats lie in the song, in order; a part far into it, decoded by
    // seeking near it, is a part of the song or a message.
    check(std::is_sorted(song->beats.begin(), song->beats.end()));
    check(song->beats.empty() || (song->beats.front() >= 0 && song->beats.back() <= song->frames));
    maker::DecodeOptions far = options;
    far.waveform = far.loudness = false;
    far.keep = maker::Selection{song->frames / 2, song->frames / 2 + maker::kSampleRate};
    const auto part2 = maker::decodeSong(songFile(), far);
    check(!part2 ||
          (part2->keptStart == far.keep->start && part2->keptFrames() <= far.keep->frames()));
    return 0;
}
