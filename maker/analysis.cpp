/*
 * Turns a song file into one line of JSON. analyseFile decodes the song, has a selection suggested
 * for it and passes both to analysisJson, which adds the integrated loudness computed from the
 * song's short-term blocks.
 */
#include "maker/analysis.h"

#include "maker/decoder.h"
#include "maker/suggestion.h"

#include <cmath>
#include <cstdio>

namespace maker {

namespace {

constexpr double kAbsoluteGate = -70;  // LUFS
constexpr double kRelativeGate = -10;  // LU below the mean of the blocks above the absolute gate

// A number with three decimals; -0.000 written as 0.000.
std::string number(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.3f", value);
    const std::string written = text;
    return written == "-0.000" ? "0.000" : written;
}

// Averages energies, not decibels: blocks of -10 and -20 give the mean of 0.1 and 0.01, which is
// -12.6 and not -15. With no block above the gate the result is -HUGE_VAL, which avoids dividing
// by zero.
double meanLoudness(const std::vector<double>& blocks, double gate) {
    double sum = 0;
    size_t count = 0;
    for (const double loudness : blocks)
        if (std::isfinite(loudness) && loudness > gate) {
            sum += std::pow(10.0, loudness / 10);
            ++count;
        }
    return count ? 10 * std::log10(sum / double(count)) : -HUGE_VAL;
}

}  // namespace

// The second gate depends on the first mean. Blocks of -10, -20 and -40 average about -14.4, so
// the gate lies at -24.4, the -40 block falls out and the result is -12.6.
double integratedLoudness(const Song& song) {
    const double ungated = meanLoudness(song.shortTermLoudness, kAbsoluteGate);
    if (!std::isfinite(ungated)) return -HUGE_VAL;
    return meanLoudness(song.shortTermLoudness, ungated + kRelativeGate);
}

std::string analysisJson(const Song& song, Selection suggestion) {
    const bool steady = !song.beats.empty();
    std::string json = "{\"tempo\": " + number(steady ? song.tempo : 0) + ", \"beats\": [";
    for (size_t i = 0; i < song.beats.size(); ++i)
        json += (i ? ", " : "") + number(secondsAt(song.beats[i]));
    const double loudness = integratedLoudness(song);
    json += "], \"steady\": ";
    json += steady ? "true" : "false";
    json += ", \"suggestion\": {\"start\": " + number(secondsAt(suggestion.start)) +
            ", \"end\": " + number(secondsAt(suggestion.end)) +
            "}, \"loudness\": " + (std::isfinite(loudness) ? number(loudness) : "null") +
            ", \"duration\": " + number(secondsAt(song.frames)) + "}";
    return json;
}

Result<std::string> analyseFile(const std::filesystem::path& path) {
    DecodeOptions options;
    options.waveform = false;
    options.keep = Selection{0, 0};
    Result<Song> song = decodeSong(path, options);
    if (!song) return song.error();
    return analysisJson(song.value(), suggestSelection(song.value()));
}

}  // namespace maker
