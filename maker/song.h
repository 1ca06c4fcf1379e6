// A decoded song as the maker keeps it: 16-bit samples at one fixed rate
// (only the frames that were asked for), the waveform's pyramid and the
// short-term loudness along the whole song.
#pragma once

#include "maker/waveform.h"

#include <cstdint>
#include <string>
#include <vector>

namespace maker {

// Every song is resampled to this rate, so that a time is the same frame
// index in the waveform, the selection and the clip.
constexpr int kSampleRate = 44100;

// The longest song the maker takes: 20 minutes.
constexpr int64_t kLongestSongFrames = int64_t(kSampleRate) * 60 * 20;

// The frame nearest to a time in seconds; a time far outside any song (or
// not a number) gives the nearest of ±kLongestSongFrames * 1000, so that no
// sum or product of frames can overflow.
int64_t frameAt(double seconds);
double secondsAt(int64_t frame);

// A part of the song, [start, end) in frames.
struct Selection {
    int64_t start = 0;
    int64_t end = 0;
    int64_t frames() const { return end - start; }
};

struct Song {
    int channels = 0;  // 1 or 2
    // Decoded frames of the whole song (of its start, up to the kept part's
    // end at least, when only a part was asked for without the waveform
    // and the loudness).
    int64_t frames = 0;
    // The kept frames, interleaved: [keptStart, keptStart + samples.size() / channels).
    int64_t keptStart = 0;
    std::vector<int16_t> samples;
    Waveform waveform;
    // Short-term loudness (LUFS, 3 s blocks) after every step of
    // kLoudnessStepFrames; -HUGE_VAL where the block is silent.
    std::vector<double> shortTermLoudness;
    std::string title;  // the file's title tag, UTF-8, or empty
    // The beats (frames, in order) and the tempo (beats a minute) when the
    // song has a steady beat; else none and 0.
    std::vector<int64_t> beats;
    double tempo = 0;
    // The level of the note that begins on each beat (dBFS), -HUGE_VAL where
    // none does: the suggestion starts on a note, not in one's decay.
    std::vector<float> beatLevels;
    // The decoding reached the file's end well before the length its
    // headers state: a download cut short.
    bool truncated = false;

    int64_t keptFrames() const { return channels ? int64_t(samples.size()) / channels : 0; }
};

constexpr int64_t kLoudnessStepFrames = kSampleRate / 10;

}  // namespace maker
