// The ringtone maker beside the ffmpeg command doing the same work, in the
// same run, alternating:
// - opening a 5-minute 320 kbit/s MP3 to a computed waveform (decoding, the
//   pyramid, the short-term loudness, the suggestion and 1200 columns)
//   beside `ffmpeg -i song.mp3 -f null -`;
// - exporting 30 s of it as .m4r with fades and loudness by the
//   quorvel-ringtone command beside ffmpeg's measuring pass (ebur128) and
//   its cut (-ss -t, afade, afade, volume, aac) added together;
// - cutting 30 s of a 10-minute MP3 given --start/--end, to .wav and to
//   .m4r, beside `ffmpeg -ss -t -i -af afade,afade,ebur128=peak=true` to
//   the same format at the same encoder settings, five alternating runs;
// and, first, the command's peak resident size while it cuts a 10-minute song
// and what the window keeps of that song.
#include "maker/decoder.h"
#include "maker/suggestion.h"
#include "program_run.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path work =
    fs::temp_directory_path() / ("quorvel-bench-maker-" + std::to_string(::getpid()));
const fs::path command = fs::path(PROGRAM_FOLDER) / "quorvel-ringtone";
std::map<std::string, std::vector<double>> seconds;

using Finished = testsupport::ProgramEnd;

// Runs a program to its end, its standard error into `errors` when given.
Finished run(const std::vector<std::string>& arguments, const fs::path& errors = "/dev/null") {
    return testsupport::runToItsEnd(arguments, errors);
}

bool ok(const Finished& f) { return f.ok(); }

double since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void record(benchmark::State& state, const char* key, double took) {
    state.SetIterationTime(took);
    seconds[key].push_back(took);
}

// A song-like stereo signal: chords that swell and fall, over noise.
void makeSong(const fs::path& path, int secondsLong) {
    const std::string expression =
        "0.25*(sin(2*PI*220*t)+0.6*sin(2*PI*277*t)+0.4*sin(2*PI*330*t))*(0.6+0.4*sin(2*PI*t/40))"
        "|0.25*(sin(2*PI*221*t)+0.6*sin(2*PI*330*t)+0.4*sin(2*PI*440*t))*(0.6+0.4*sin(2*PI*t/40))";
    run({"ffmpeg",
         "-nostdin",
         "-v",
         "error",
         "-y",
         "-f",
         "lavfi",
         "-i",
         "aevalsrc=" + expression + ":s=44100:d=" + std::to_string(secondsLong),
         "-f",
         "lavfi",
         "-i",
         "anoisesrc=c=pink:a=0.05:r=44100:d=" + std::to_string(secondsLong),
         "-filter_complex",
         "[1]aformat=channel_layouts=stereo[n];[0][n]amix=inputs=2:normalize=0",
         "-c:a",
         "libmp3lame",
         "-b:a",
         "320k",
         path.string()});
}

void openOurs(benchmark::State& state, const fs::path& song) {
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto decoded = maker::decodeSong(song);
        if (!decoded) {
            state.SkipWithError(decoded.message().c_str());
            break;
        }
        const auto columns = decoded->waveform.columns(0, decoded->frames, 1200);
        const auto suggestion = maker::suggestSelection(decoded.value());
        benchmark::DoNotOptimize(columns.data());
        benchmark::DoNotOptimize(suggestion);
        record(state, "open_maker", since(start));
    }
}

void openFfmpeg(benchmark::State& state, const fs::path& song) {
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!ok(run({"ffmpeg", "-nostdin", "-v", "error", "-i", song.string(), "-f", "null", "-"})))
            state.SkipWithError("ffmpeg failed");
        record(state, "open_ffmpeg", since(start));
    }
}

void exportOurs(benchmark::State& state, const fs::path& song) {
    const fs::path out = work / "ours.m4r";
    for (auto _ : state) {
        fs::remove(out);
        const auto start = std::chrono::steady_clock::now();
        if (!ok(run({command.string(), song.string(), "-o", out.string(), "--start", "120", "--end",
                     "150", "--fade-in", "0.5", "--fade-out", "1.5", "--loudness", "-14"})))
            state.SkipWithError("quorvel-ringtone failed");
        record(state, "export_maker", since(start));
    }
}

// The gain that ffmpeg's measuring pass gives: -14 LUFS, true peak -1.5 dBTP.
double gainFrom(const fs::path& log) {
    std::ifstream in(log);
    std::string line;
    double integrated = -14, peak = -100;
    bool summary = false;
    while (std::getline(in, line)) {
        if (line.find("Summary:") != std::string::npos) summary = true;
        if (!summary) continue;
        std::istringstream words(line);
        std::string key;
        words >> key;
        if (key == "I:") words >> integrated;
        if (key == "Peak:") words >> peak;
    }
    return std::min(-14 - integrated, -1.5 - peak);
}

void exportFfmpeg(benchmark::State& state, const fs::path& song) {
    const fs::path out = work / "ffmpeg.m4r", log = work / "ebur128.log";
    const std::string fades = "afade=t=in:d=0.5,afade=t=out:st=28.5:d=1.5";
    for (auto _ : state) {
        fs::remove(out);
        const auto start = std::chrono::steady_clock::now();
        const bool measured =
            ok(run({"ffmpeg", "-nostdin", "-nostats", "-ss", "120", "-t", "30", "-i", song.string(),
                    "-af", fades + ",ebur128=peak=true", "-f", "null", "-"},
                   log));
        const double gain = gainFrom(log);
        const bool cut = ok(run({"ffmpeg",
                                 "-nostdin",
                                 "-v",
                                 "error",
                                 "-y",
                                 "-ss",
                                 "120",
                                 "-t",
                                 "30",
                                 "-i",
                                 song.string(),
                                 "-af",
                                 fades + ",volume=" + std::to_string(gain) + "dB",
                                 "-c:a",
                                 "aac",
                                 "-b:a",
                                 "256k",
                                 "-f",
                                 "ipod",
                                 out.string()}));
        if (!measured || !cut) state.SkipWithError("ffmpeg failed");
        record(state, "export_ffmpeg", since(start));
    }
}

// The command given its selection beside the ffmpeg command doing the same
// work: the cut, the two fades and the loudness meter with the true peak.
// `encoding` is empty for WAV, else ffmpeg's options for our encoder's
// settings.
void cutOurs(benchmark::State& state, const fs::path& song, const char* extension,
             const char* key) {
    const fs::path out = work / (std::string("cut-ours") + extension);
    for (auto _ : state) {
        fs::remove(out);
        const auto start = std::chrono::steady_clock::now();
        if (!ok(run({command.string(), song.string(), "-o", out.string(), "--start", "400", "--end",
                     "430"})))
            state.SkipWithError("quorvel-ringtone failed");
        record(state, key, since(start));
    }
}

void cutFfmpeg(benchmark::State& state, const fs::path& song, const char* extension,
               const std::vector<std::string>& encoding, const char* key) {
    const fs::path out = work / (std::string("cut-ffmpeg") + extension);
    for (auto _ : state) {
        fs::remove(out);
        std::vector<std::string> arguments = {
            "ffmpeg",   "-nostdin",
            "-nostats", "-v",
            "error",    "-y",
            "-ss",      "400",
            "-t",       "30",
            "-i",       song.string(),
            "-af",      "afade=t=in:d=0.5,afade=t=out:st=28.5:d=1.5,ebur128=peak=true"};
        arguments.insert(arguments.end(), encoding.begin(), encoding.end());
        arguments.push_back(out.string());
        const auto start = std::chrono::steady_clock::now();
        if (!ok(run(arguments))) state.SkipWithError("ffmpeg failed");
        record(state, key, since(start));
    }
}

long peakResidentKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    fs::remove_all(work);
    fs::create_directories(work);
    const fs::path five = work / "five.mp3", ten = work / "ten.mp3";
    makeSong(five, 300);
    makeSong(ten, 600);
    if (!fs::exists(five) || !fs::exists(ten)) {
        std::fprintf(stderr, "bench_maker: ffmpeg could not make the songs\n");
        return 1;
    }

    // First, while this process is small: a spawned child's peak counts the
    // memory of the process it was spawned from.
    const Finished cut = run({command.string(), ten.string(), "-o", (work / "cut.m4r").string(),
                              "--start", "400", "--end", "430"});
    const Finished suggested =
        run({command.string(), ten.string(), "-o", (work / "suggested.ogg").string()});
    std::printf(
        "quorvel-ringtone on a 10-min song: peak resident size %.1f MiB cutting 400-430 s, "
        "%.1f MiB with the suggestion%s (target: under 150 MB)\n",
        cut.peakKiB / 1024.0, suggested.peakKiB / 1024.0,
        ok(cut) && ok(suggested) ? "" : " (A RUN FAILED)");

    // What the maker window keeps of a 10-minute song (samples, pyramid,
    // loudness), as the growth of this process's peak resident size.
    {
        const long before = peakResidentKiB();
        auto song = maker::decodeSong(ten);
        std::printf(
            "the maker window's decoded 10-min song: %.1f MiB more peak resident size%s "
            "(target: at most 150 MB)\n",
            (peakResidentKiB() - before) / 1024.0, song ? "" : " (DECODING FAILED)");
    }

    auto once = [](const char* name, auto function) {
        benchmark::RegisterBenchmark(name, function)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    };
    for (int round = 0; round < 5; ++round) {
        once("open_5min_mp3_maker", [&](benchmark::State& s) { openOurs(s, five); });
        once("open_5min_mp3_ffmpeg_null", [&](benchmark::State& s) { openFfmpeg(s, five); });
    }
    // Our .m4r: FFmpeg's own AAC encoder, AAC-LC, 128 kbit/s a channel
    // (256 kbit/s stereo), in the ipod muxer; ffmpeg is given the same.
    const std::vector<std::string> wav = {"-f", "wav"};
    const std::vector<std::string> m4r = {"-c:a", "aac",  "-profile:a", "aac_low",
                                          "-b:a", "256k", "-f",         "ipod"};
    for (int round = 0; round < 5; ++round) {
        once("cut_30s_of_10min_mp3_wav_maker",
             [&](benchmark::State& s) { cutOurs(s, ten, ".wav", "cut_wav_maker"); });
        once("cut_30s_of_10min_mp3_wav_ffmpeg",
             [&](benchmark::State& s) { cutFfmpeg(s, ten, ".wav", wav, "cut_wav_ffmpeg"); });
    }
    for (int round = 0; round < 5; ++round) {
        once("cut_30s_of_10min_mp3_m4r_maker",
             [&](benchmark::State& s) { cutOurs(s, ten, ".m4r", "cut_m4r_maker"); });
        once("cut_30s_of_10min_mp3_m4r_ffmpeg",
             [&](benchmark::State& s) { cutFfmpeg(s, ten, ".m4r", m4r, "cut_m4r_ffmpeg"); });
    }
    for (int round = 0; round < 3; ++round) {
        once("export_30s_m4r_maker", [&](benchmark::State& s) { exportOurs(s, five); });
        once("export_30s_m4r_ffmpeg_two_passes",
             [&](benchmark::State& s) { exportFfmpeg(s, five); });
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    auto of = [](const char* key) { return median(seconds[key]); };
    const double openOur = of("open_maker"), openTheirs = of("open_ffmpeg");
    const double exportOur = of("export_maker"), exportTheirs = of("export_ffmpeg");
    std::printf(
        "open a 5-min 320 kbit/s MP3 to a waveform: maker %.3f s, ffmpeg -f null %.3f s: "
        "%.2f of ffmpeg's time (target: at most 1.2)\n",
        openOur, openTheirs, openTheirs > 0 ? openOur / openTheirs : 0);
    std::printf(
        "export 30 s .m4r with fades and loudness: quorvel-ringtone %.3f s, ffmpeg's two "
        "passes %.3f s: %.2f of ffmpeg's time (target: at most 1)\n",
        exportOur, exportTheirs, exportTheirs > 0 ? exportOur / exportTheirs : 0);
    const double wavOur = of("cut_wav_maker"), wavTheirs = of("cut_wav_ffmpeg");
    std::printf(
        "cut 30 s at 400 s of a 10-min MP3 to .wav (fades, loudness meter with true peak): "
        "quorvel-ringtone %.3f s, ffmpeg -ss -t -af afade,afade,ebur128=peak=true %.3f s: "
        "%.2f of ffmpeg's time, median of 5 alternating (target: at most 1)\n",
        wavOur, wavTheirs, wavTheirs > 0 ? wavOur / wavTheirs : 0);
    const double m4rOur = of("cut_m4r_maker"), m4rTheirs = of("cut_m4r_ffmpeg");
    std::printf(
        "the same to .m4r (aac, AAC-LC, 256 kbit/s, ipod): quorvel-ringtone %.3f s (loudness "
        "applied), ffmpeg at the same settings, "
        "measuring only, %.3f s: %.2f of ffmpeg's time, median of 5 alternating\n",
        m4rOur, m4rTheirs, m4rTheirs > 0 ? m4rOur / m4rTheirs : 0);
    fs::remove_all(work);
    return 0;
}
