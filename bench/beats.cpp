// The maker's ear on the suite of songs whose beats are known
// (tests/support/beat_songs.h), beside raw `aubio beat` on the same files:
// the mean and the worst F-measure of the beats at ±70 ms, the songs whose
// tempo is within 1 %, and the songs whose suggestion starts and ends on
// true beats inside the loud passage. Then the time of
// `quorvel-ringtone SONG --analyse` on a 5-minute 320 kbit/s MP3 beside
// `ffmpeg -i SONG -f null -`, five alternating runs, medians.
// Targets: mean F at least 0.95 and none under 0.90; the tempo within 1 %
// on every steady song; the suggestion on beats on every song; the analysis
// at most 1.2 times ffmpeg's decode.
#include "beat_songs.h"
#include "maker/decoder.h"
#include "maker/suggestion.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
extern char** environ;

namespace {

// The process id keeps two runs at once out of each other's folder; main empties it before use.
const fs::path work =
    fs::temp_directory_path() / ("quorvel-bench-beats-" + std::to_string(::getpid()));
const fs::path command = fs::path(PROGRAM_FOLDER) / "quorvel-ringtone";

// Runs a program to its end, its standard output into `out`; true on status 0.
bool run(const std::vector<std::string>& arguments, const fs::path& out = "/dev/null") {
    // argv only borrows the strings' bytes, so `arguments` must outlive the spawn call. The
    // interface asks for char*, hence the const_cast.
    std::vector<char*> argv;
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // Stays -1 when the spawn fails and waitpid is skipped; the low seven bits are then all set,
    // which WIFEXITED does not take for an exit, so a program that cannot be started reads as a
    // failure.
    int status = -1;
    if (::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0)
        ::waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Writes mono 16-bit PCM: a 44-byte header, then two bytes a sample. The sizes in the header are
// computed up front from the sample count, so nothing has to be patched afterwards.
void writeWav(const fs::path& path, const std::vector<float>& samples, int rate) {
    std::ofstream out(path, std::ios::binary);
    // Puts the low byte first on any host, as WAV wants: 0x1234 in two bytes goes out as 34 12.
    const auto word = [&](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) out.put(char((v >> (8 * i)) & 0xff));
    };
    const auto data = uint32_t(samples.size() * 2);
    out << "RIFF";
    // The RIFF size counts all that follows its own field: 4 bytes of "WAVE", 24 of the format
    // chunk, 8 of the data chunk's head, then the samples.
    word(36 + data, 4);
    out << "WAVEfmt ";
    word(16, 4);
    word(1, 2);
    word(1, 2);
    word(uint32_t(rate), 4);
    // Bytes a second, at one channel of two bytes: 88,200 for a rate of 44,100. It must change
    // together with the channel count and sample width around it.
    word(uint32_t(rate * 2), 4);
    word(2, 2);
    word(16, 2);
    out << "data";
    word(data, 4);
    // Full scale maps to 32000 and not 32767, so a sample may overshoot 1.0 by about 2 % and still
    // fit. A sample of -0.5 becomes -16000, written as 80 C1.
    for (const float v : samples) word(uint16_t(int16_t(std::lrint(v * 32000))), 2);
}

// Beat times in seconds, read as numbers until the first text that is not one. When aubio fails
// the list is empty, and the song is scored as one with no beats found.
std::vector<double> aubioBeats(const fs::path& song) {
    const fs::path out = work / "aubio.txt";
    std::vector<double> beats;
    if (!run({"aubio", "beat", song.string()}, out)) return beats;
    std::ifstream in(out);
    for (double t; in >> t;) beats.push_back(t);
    return beats;
}

double since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Sorts its own copy, so the caller's order stays. With an even count it takes the upper of the
// middle two: 1, 2, 3, 4 gives 3. An empty list gives 0.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// `worst` starts at 1, the highest an F-measure can be, so the first song added sets it. The mean
// is left to the reader of the figures, as sum over measured.
struct Figures {
    double sum = 0, worst = 1;
    int measured = 0, tempoHeld = 0;
    void add(double f) {
        sum += f;
        worst = std::min(worst, f);
        ++measured;
    }
};

}  // namespace

int main() {
    fs::remove_all(work);
    fs::create_directories(work);
    Figures ours, aubio;
    int steadySongs = 0, verdicts = 0, suggestions = 0, songs = 0;
    std::printf("%-30s %8s %8s %8s %8s %8s\n", "song", "tempo", "found", "F", "aubio F",
                "on beats");
    for (const auto& made : testsupport::beatSuite()) {
        // Every song is written over the one before, so both our decoder and aubio must be done
        // with the file within the same turn of the loop.
        const fs::path path = work / "song.wav";
        writeWav(path, made.samples, made.rate);
        maker::DecodeOptions options;
        options.waveform = false;
        options.keep = maker::Selection{0, 0};
        auto song = maker::decodeSong(path, options);
        if (!song) {
            std::fprintf(stderr, "bench_beats: %s: %s\n", made.name.c_str(),
                         song.message().c_str());
            return 1;
        }
        ++songs;
        // The program's verdict is read from whether it found beats at all; it counts as right
        // both for a steady song with beats and for an unsteady one without.
        const bool steady = !song->beats.empty();
        if (steady == made.steady) ++verdicts;
        const maker::Selection suggested = maker::suggestSelection(song.value());
        // True when a known beat lies within 70 ms of the frame: for a beat at 10.00 s, 10.05 s
        // passes and 10.08 s does not.
        const auto onTrueBeat = [&](int64_t frame) {
            const double t = maker::secondsAt(frame);
            return std::any_of(made.beats.begin(), made.beats.end(),
                               [&](double b) { return std::abs(b - t) <= 0.07; });
        };
        bool onBeats = true;
        // Branches on what the song is, not on what the program found, so a steady song whose
        // beats were all missed still enters the mean and the worst figure.
        if (made.steady) {
            ++steadySongs;
            std::vector<double> found;
            for (const int64_t f : song->beats) found.push_back(maker::secondsAt(f));
            const double f = testsupport::beatFMeasure(found, made.beats);
            const double theirs = testsupport::beatFMeasure(aubioBeats(path), made.beats);
            ours.add(f);
            aubio.add(theirs);
            // The margin is a share of the true tempo: at 120 it accepts 118.8 to 121.2, and half
            // or double the tempo counts as missed.
            if (std::abs(song->tempo - made.tempo) <= 0.01 * made.tempo) ++ours.tempoHeld;
            // Both ends must pass, and the loud passage is widened by the same 70 ms, since an end
            // may sit on its first or last beat and be slightly off.
            onBeats = onTrueBeat(suggested.start) && onTrueBeat(suggested.end) &&
                      maker::secondsAt(suggested.start) >= made.loudFrom - 0.07 &&
                      maker::secondsAt(suggested.end) <= made.loudTo + 0.07;
            std::printf("%-30s %8.2f %8.2f %8.3f %8.3f %8s\n", made.name.c_str(), made.tempo,
                        song->tempo, f, theirs, onBeats ? "yes" : "NO");
        } else {
            // Without a beat nothing snaps: the suggestion stays on the loudness's steps.
            onBeats = !steady && suggested.start % maker::kLoudnessStepFrames == 0;
            std::printf("%-30s %8s %8s %8s %8s %8s\n", made.name.c_str(), "none",
                        steady ? "STEADY" : "none", "-", "-", onBeats ? "unsnapped" : "SNAPPED");
        }
        // Counts steady and unsteady songs alike, which is why the summary sets it against all
        // songs and not against the steady ones.
        if (onBeats) ++suggestions;
    }
    std::printf(
        "beats at ±70 ms over %d steady songs: F-measure mean %.3f, worst %.3f (raw aubio beat: "
        "mean %.3f, worst %.3f) (target: mean at least 0.95, none under 0.90)\n",
        ours.measured, ours.sum / ours.measured, ours.worst, aubio.sum / aubio.measured,
        aubio.worst);
    std::printf("tempo within 1 %%: %d of %d steady songs (target: all)\n", ours.tempoHeld,
                steadySongs);
    std::printf(
        "steady verdict right: %d of %d songs; suggestion on beats (or unsnapped without "
        "a beat): %d of %d (target: all)\n",
        verdicts, songs, suggestions, songs);

    // A 5-minute song with drums, as MP3 at 320 kbit/s.
    testsupport::DrumOptions five;
    five.bpm = 124;
    five.seconds = 300;
    const auto song = testsupport::drumSong("five minutes", five);
    const fs::path wav = work / "five.wav", mp3 = work / "five.mp3";
    writeWav(wav, song.samples, song.rate);
    // The samples are mono, so -ac 2 makes the stereo file that is measured; -nostdin keeps ffmpeg
    // from reading the terminal.
    if (!run({"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", wav.string(), "-ac", "2", "-c:a",
              "libmp3lame", "-b:a", "320k", mp3.string()})) {
        std::fprintf(stderr, "bench_beats: ffmpeg could not make the 5-minute song\n");
        return 1;
    }
    std::vector<double> analyse, decode;
    // The two programs take turns within a round, so a slow spell of the machine touches both.
    // Five rounds make the median a value really measured, the third in order.
    for (int round = 0; round < 5; ++round) {
        auto start = std::chrono::steady_clock::now();
        if (!run({command.string(), mp3.string(), "--analyse"}))
            std::fprintf(stderr, "analysis failed\n");
        analyse.push_back(since(start));
        start = std::chrono::steady_clock::now();
        // The null output decodes everything and writes no file. Both timings cover a whole
        // process, its start and end included.
        if (!run({"ffmpeg", "-nostdin", "-v", "error", "-i", mp3.string(), "-f", "null", "-"}))
            std::fprintf(stderr, "ffmpeg failed\n");
        decode.push_back(since(start));
    }
    const double ourTime = median(analyse), theirTime = median(decode);
    std::printf(
        "analyse a 5-min 320 kbit/s MP3 (quorvel-ringtone --analyse): %.3f s, ffmpeg -f null "
        "%.3f s: %.2f of ffmpeg's time, median of 5 alternating (target: at most 1.2)\n",
        ourTime, theirTime, theirTime > 0 ? ourTime / theirTime : 0);
    fs::remove_all(work);
    return 0;
}
