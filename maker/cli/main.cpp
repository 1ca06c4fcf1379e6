// quorvel-ringtone: the ringtone maker's core on the command line.
//   quorvel-ringtone INPUT -o OUTPUT [--start TIME] [--end TIME]
//                    [--fade-in SECONDS] [--fade-out SECONDS] [--loudness LUFS|off]
//   quorvel-ringtone INPUT --analyse
// The format is OUTPUT's extension; without --start and --end the loudest
// 30 s are taken, and the stretch chosen is said on standard output. An
// existing OUTPUT is never replaced. Exit status 0 on success, 2 for
// arguments it cannot take, 1 when the song cannot be made into a
// ringtone; the reason as one line on standard error, and warnings there too.
#include "cli_words/words.h"
#include "maker/analysis.h"
#include "maker/arguments.h"
#include "maker/clip.h"
#include "maker/decoder.h"
#include "maker/encoder.h"
#include "maker/suggestion.h"
#include "maker/time_text.h"

#include <sys/stat.h>
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

namespace {

using maker::utf8;

constexpr const char* kName = "quorvel-ringtone";

int refuse(const std::string& message, int status = 1) {
    std::fprintf(stderr, "%s: %s\n", kName, message.c_str());
    return status;
}

void warn(const std::string& message) { std::fprintf(stderr, "%s: %s\n", kName, message.c_str()); }

std::string timeOf(int64_t frame) {
    return maker::timeTextOfMilliseconds(std::llround(maker::secondsAt(frame) * 1000));
}

std::string decibels(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

std::string titleOf(const maker::Song& song, const std::string& input) {
    if (!song.title.empty()) return song.title;
    return std::filesystem::path(input).stem().string();
}

struct Texts {
    std::string input, output;
    std::optional<std::string> start, end, fadeIn, fadeOut, loudness;
};

}  // namespace

int main(int argc, char** argv) {
    CLI::App app(utf8(u8"从一首歌截取一段，做成手机铃声。"), kName);
    cli_words::Words words(app);
    app.footer(
        utf8(u8"格式由输出文件的扩展名决定：.m4r（iPhone，最长 40 秒）、.ogg、.mp3、.wav。\n"
             u8"时间可以写秒数（12.5），也可以写 分:秒（00:20、1:02.5）。\n"
             u8"不给 --start 和 --end 时，取最响亮的 30 秒，并在标准输出上说出选段。\n"
             u8"已经存在的输出文件不会被替换。"));
    Texts texts;
    const std::string file = utf8(u8"文件"), time = utf8(u8"时间"), seconds = utf8(u8"秒");
    words.required(app.add_option("INPUT", texts.input, utf8(u8"歌曲文件"))->type_name(file),
                   utf8(u8"歌曲文件"));
    CLI::Option* output = words.required(
        app.add_option("-o,--output", texts.output, utf8(u8"铃声文件（.m4r、.ogg、.mp3 或 .wav）"))
            ->type_name(file),
        utf8(u8"输出文件"));
    app.add_option("--start", texts.start, utf8(u8"开始时间"))->type_name(time);
    app.add_option("--end", texts.end, utf8(u8"结束时间"))->type_name(time);
    app.add_option("--fade-in", texts.fadeIn, utf8(u8"淡入秒数，0 到 10（默认 0.5）"))
        ->type_name(seconds);
    app.add_option("--fade-out", texts.fadeOut, utf8(u8"淡出秒数，0 到 10（默认 1.5）"))
        ->type_name(seconds);
    app.add_option("--loudness", texts.loudness,
                   utf8(u8"响度，-70 到 -5 LUFS（默认 -14），或 off 保持原来的音量"))
        ->type_name("LUFS|off");
    bool analyse = false;
    app.add_flag("--analyse", analyse,
                 utf8(u8"不截取，只在标准输出上写一个 JSON "
                      u8"对象：速度、节拍、有无稳定节拍、建议选段、响度、长度"));
    // Analysing cuts nothing: it needs no output file.
    if (std::any_of(argv + 1, argv + argc,
                    [](const char* a) { return a == std::string("--analyse"); }))
        output->required(false);
    words.version(std::string(kName) + " " + QUORVEL_VERSION);
    if (const std::optional<int> said = words.parse(argc, argv)) return *said;
    if (analyse) {
        maker::Result<std::string> analysis = maker::analyseFile(texts.input);
        if (!analysis) return refuse(analysis.message());
        std::printf("%s\n", analysis.value().c_str());
        return 0;
    }

    maker::ArgumentTexts given{texts.start, texts.end, texts.fadeIn, texts.fadeOut, texts.loudness};
    maker::Result<maker::Arguments> read = maker::readArguments(given);
    if (!read) return refuse(read.message(), 2);
    const maker::Arguments& arguments = read.value();
    const std::optional<maker::Format> format = maker::formatOfName(texts.output);
    if (!format) return refuse(utf8(u8"输出文件的扩展名必须是 .m4r、.ogg、.mp3 或 .wav"), 2);
    struct stat existing {};
    if (::lstat(texts.output.c_str(), &existing) == 0)
        return refuse(utf8(u8"输出文件已经存在，不会替换它：") + texts.output);

    // The selection as far as it is known before decoding: a part of it is
    // all that needs to be kept.
    maker::DecodeOptions options;
    options.waveform = false;
    const bool suggested = !arguments.start && !arguments.end;
    std::optional<maker::Selection> wanted;
    if (!suggested) {
        options.loudness = false;
        options.beats = false;
        const int64_t start = arguments.start
                                  ? *arguments.start
                                  : std::max<int64_t>(0, *arguments.end - maker::kSuggestedFrames);
        const int64_t end = arguments.end ? *arguments.end : start + maker::kSuggestedFrames;
        wanted = maker::Selection{start, end};
        if (wanted->frames() <= 0) return refuse(utf8(u8"选区是空的：结尾必须在开头之后"));
        if (maker::Status longEnough = maker::checkShortest(wanted->frames()); !longEnough)
            return refuse(longEnough.message());
        if (maker::Status fits = maker::checkLength(*format, wanted->frames()); !fits)
            return refuse(fits.message());
        options.keep = wanted;
    }

    maker::Selection selection;
    bool truncated = false;
    if (suggested) {
        // A first pass finds the loudest part and keeps no samples; the
        // second keeps only that part. Twice the decoding, a tenth of the memory.
        options.keep = maker::Selection{0, 0};
        maker::Result<maker::Song> measured = maker::decodeSong(texts.input, options);
        if (!measured) return refuse(measured.message());
        truncated = measured->truncated;
        selection = maker::suggestSelection(measured.value());
        if (maker::Status longEnough = maker::checkShortest(selection.frames()); !longEnough)
            return refuse(utf8(u8"歌曲不到 1 秒，做不成铃声"));
        options.keep = selection;
        options.loudness = false;
        options.beats = false;
    }
    maker::Result<maker::Song> song = maker::decodeSong(texts.input, options);
    if (!song) return refuse(song.message());
    // A download cut short still holds a song: it is cut from what is there.
    if (truncated || song->truncated)
        warn(utf8(u8"注意：歌曲文件不完整（下载可能没有完成），铃声从文件里已有的部分截取"));
    if (!suggested) {
        selection = *wanted;
        // An end that was not given stops at the song's end.
        if (!arguments.end) selection.end = std::min(selection.end, song->frames);
        if (maker::Status fits = maker::checkSelection(song.value(), selection); !fits)
            return refuse(fits.message());
        if (maker::Status longEnough = maker::checkShortest(selection.frames()); !longEnough)
            return refuse(longEnough.message());
    }
    maker::ClipSettings settings = arguments.clip;
    settings.truePeakHeadroom = maker::truePeakHeadroomFor(*format);
    maker::Result<maker::Clip> clip = maker::makeClip(song.value(), selection, settings);
    if (!clip) return refuse(clip.message());
    maker::Result<maker::Saved> saved =
        maker::saveRingtone(clip.value(), *format, titleOf(song.value(), texts.input), texts.output,
                            maker::TakenName::refuse);
    if (!saved) return refuse(saved.message());
    if (arguments.clip.loudness && saved->level &&
        saved->level->loudness < *arguments.clip.loudness - maker::kLoudnessTolerance)
        warn(utf8(u8"注意：响度只达到 ") + decibels(saved->level->loudness) +
             utf8(u8" LUFS（目标 ") + decibels(*arguments.clip.loudness) +
             utf8(u8" LUFS）：再响，真峰值就会超过 ") + decibels(arguments.clip.truePeakLimit) +
             " dBTP");
    if (suggested)
        std::printf("%s %s \xe2\x80\x93 %s\n", utf8(u8"选段").c_str(),
                    timeOf(selection.start).c_str(), timeOf(selection.end).c_str());
    return 0;
}
