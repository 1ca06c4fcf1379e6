// quorvel-ringtone: the ringtone maker's core on the command line.
//   quorvel-ringtone INPUT -o OUTPUT [--start SECONDS] [--end SECONDS]
//                    [--fade-in SECONDS] [--fade-out SECONDS] [--loudness LUFS|off]
// The format is OUTPUT's extension; without --start and --end the loudest
// 30 s are taken. An existing OUTPUT is never replaced. Exit status 0 on
// success; otherwise one line on standard error.
#include "maker/clip.h"
#include "maker/decoder.h"
#include "maker/encoder.h"
#include "maker/suggestion.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

constexpr const char* kUsage =
    "usage: quorvel-ringtone INPUT -o OUTPUT [--start SECONDS] [--end SECONDS] "
    "[--fade-in SECONDS] [--fade-out SECONDS] [--loudness LUFS|off]";

struct Arguments {
    std::string input;
    std::string output;
    std::optional<double> start;
    std::optional<double> end;
    maker::ClipSettings clip;
};

int refuse(const std::string& message, int status = 1) {
    std::fprintf(stderr, "quorvel-ringtone: %s\n", message.c_str());
    return status;
}

std::optional<double> number(const std::string& text) {
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text.c_str(), &end);
    if (errno != 0 || *end != '\0' || !std::isfinite(value)) return std::nullopt;
    return value;
}

// The arguments, or the line that says what is wrong with them.
std::optional<Arguments> parse(int argc, char** argv, std::string& wrong) {
    Arguments parsed;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const bool option = argument.size() > 1 && argument[0] == '-';
        if (!option) {
            if (!parsed.input.empty()) {
                wrong = "more than one INPUT: " + argument;
                return std::nullopt;
            }
            parsed.input = argument;
            continue;
        }
        if (i + 1 >= argc) {
            wrong = argument + " needs a value";
            return std::nullopt;
        }
        const std::string value = argv[++i];
        if (argument == "-o" || argument == "--output") {
            parsed.output = value;
            continue;
        }
        if (argument == "--loudness" && value == "off") {
            parsed.clip.loudness.reset();
            continue;
        }
        const std::optional<double> seconds = number(value);
        const bool known = argument == "--start" || argument == "--end" ||
                           argument == "--fade-in" || argument == "--fade-out" ||
                           argument == "--loudness";
        if (!known) {
            wrong = "unknown option " + argument;
            return std::nullopt;
        }
        if (!seconds || (argument != "--loudness" && *seconds < 0)) {
            wrong =
                argument + " takes " +
                (argument == "--loudness" ? "a loudness in LUFS or off" : "seconds, not negative") +
                ": " + value;
            return std::nullopt;
        }
        if (argument == "--start") parsed.start = seconds;
        if (argument == "--end") parsed.end = seconds;
        if (argument == "--fade-in") parsed.clip.fadeIn = *seconds;
        if (argument == "--fade-out") parsed.clip.fadeOut = *seconds;
        if (argument == "--loudness") parsed.clip.loudness = seconds;
    }
    if (parsed.input.empty() || parsed.output.empty()) {
        wrong = kUsage;
        return std::nullopt;
    }
    return parsed;
}

std::string titleOf(const maker::Song& song, const std::string& input) {
    if (!song.title.empty()) return song.title;
    return std::filesystem::path(input).stem().string();
}

}  // namespace

int main(int argc, char** argv) {
    std::string wrong;
    const std::optional<Arguments> arguments = parse(argc, argv, wrong);
    if (!arguments) return refuse(wrong, 2);
    const std::optional<maker::Format> format = maker::formatOfName(arguments->output);
    if (!format) return refuse(maker::utf8(u8"输出文件的扩展名必须是 .m4r、.ogg、.mp3 或 .wav"), 2);
    struct stat existing {};
    if (::lstat(arguments->output.c_str(), &existing) == 0)
        return refuse(maker::utf8(u8"输出文件已经存在，不会替换它：") + arguments->output);

    // The selection as far as it is known before decoding: a part of it is
    // all that needs to be kept.
    maker::DecodeOptions options;
    options.waveform = false;
    const bool suggested = !arguments->start && !arguments->end;
    std::optional<maker::Selection> wanted;
    if (!suggested) {
        options.loudness = false;
        const int64_t start =
            arguments->start
                ? maker::frameAt(*arguments->start)
                : std::max<int64_t>(0, maker::frameAt(*arguments->end) - maker::kSuggestedFrames);
        const int64_t end =
            arguments->end ? maker::frameAt(*arguments->end) : start + maker::kSuggestedFrames;
        wanted = maker::Selection{start, end};
        if (wanted->frames() <= 0) return refuse(maker::utf8(u8"选区是空的：结尾必须在开头之后"));
        if (maker::Status fits = maker::checkLength(*format, wanted->frames()); !fits)
            return refuse(fits.message());
        options.keep = wanted;
    }

    maker::Selection selection;
    if (suggested) {
        // A first pass finds the loudest part and keeps no samples; the
        // second keeps only that part. Twice the decoding, a tenth of the memory.
        options.keep = maker::Selection{0, 0};
        maker::Result<maker::Song> measured = maker::decodeSong(arguments->input, options);
        if (!measured) return refuse(measured.message());
        selection = maker::suggestSelection(measured.value());
        options.keep = selection;
        options.loudness = false;
    }
    maker::Result<maker::Song> song = maker::decodeSong(arguments->input, options);
    if (!song) return refuse(song.message());
    if (!suggested) {
        selection = *wanted;
        // An end that was not given stops at the song's end.
        if (!arguments->end) selection.end = std::min(selection.end, song->frames);
    }
    maker::Result<maker::Clip> clip = maker::makeClip(song.value(), selection, arguments->clip);
    if (!clip) return refuse(clip.message());
    maker::Result<std::filesystem::path> saved =
        maker::saveRingtone(clip.value(), *format, titleOf(song.value(), arguments->input),
                            arguments->output, maker::TakenName::refuse);
    if (!saved) return refuse(saved.message());
    return 0;
}
