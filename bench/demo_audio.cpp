// Making a demo song's audio file: songs of a minute (the longest MP3 at
// 44.1 kHz), three and four minutes as MP3 (the tune's samples and the
// encoder), a three-minute one as WAV, and its tune's samples alone.
#include "song_audio.h"
#include "tune.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// The first catalogue-shaped id whose song lasts the given seconds.
std::string idLasting(int seconds) {
    for (int n = 10001;; ++n)
        if (demo::songSeconds(std::to_string(n)) == seconds) return std::to_string(n);
}

void mp3OfSeconds(benchmark::State& state) {
    const std::string id = idLasting(static_cast<int>(state.range(0)));
    size_t bytes = 0;
    for (auto _ : state) bytes = demo::makeSongAudio(id, demo::AudioFormat::mp3).size();
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(mp3OfSeconds)->Arg(60)->Arg(180)->Arg(240)->Unit(benchmark::kMillisecond);

void threeMinuteWav(benchmark::State& state) {
    const std::string id = idLasting(180);
    for (auto _ : state) benchmark::DoNotOptimize(demo::makeSongAudio(id, demo::AudioFormat::wav));
}
BENCHMARK(threeMinuteWav)->Unit(benchmark::kMillisecond);

void threeMinuteTuneSamples(benchmark::State& state) {
    const demo::Tune tune(idLasting(180), 44100);
    std::vector<float> piece(1152);
    for (auto _ : state)
        for (size_t at = 0; at < tune.sampleCount(); at += piece.size()) {
            tune.render(at, piece);
            benchmark::DoNotOptimize(piece.data());
        }
}
BENCHMARK(threeMinuteTuneSamples)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
