/*
 * Checks the texts of the command-line options and converts them to frames, seconds and LUFS. An
 * option that was not given leaves its field at the default, and the first bad one ends the
 * reading with an error that names the option and quotes its text.
 */
#include "maker/arguments.h"

#include "maker/time_text.h"

namespace maker {

namespace {

Error wrong(const char* option, const char8_t* why, const std::string& text) {
    return fail(std::string(option) + " " + utf8(why) + utf8(u8"：") + text);
}

}  // namespace

Result<Arguments> readArguments(const ArgumentTexts& texts) {
    Arguments read;
    // Each row ties an option to its text and, by reference, to the field of read that it fills,
    // so one loop checks both times alike.
    const struct {
        const char* option;
        const std::optional<std::string>& text;
        std::optional<int64_t>& frames;
    } times[] = {{"--start", texts.start, read.start}, {"--end", texts.end, read.end}};
    for (const auto& time : times) {
        if (!time.text) continue;
        const auto seconds = secondsOfTimeText(*time.text);
        if (!seconds)
            return wrong(time.option, u8"要写成秒数（12.5）或 分:秒（01:02.5）", *time.text);
        const int64_t frames = framesOf(*seconds, kSampleRate);
        if (frames > kLongestSongFrames)
            return wrong(time.option, u8"超出了能做铃声的最长歌曲（20 分钟）", *time.text);
        time.frames = frames;
    }
    const struct {
        const char* option;
        const std::optional<std::string>& text;
        double& seconds;
    } fades[] = {{"--fade-in", texts.fadeIn, read.clip.fadeIn},
                 {"--fade-out", texts.fadeOut, read.clip.fadeOut}};
    for (const auto& fade : fades) {
        if (!fade.text) continue;
        const auto seconds = secondsOfTimeText(*fade.text);
        // Fades are plain seconds, so a text with a colon, such as 0:05, is refused even where it
        // reads as a time.
        if (!seconds || fade.text->find(':') != std::string::npos)
            return wrong(fade.option, u8"要写成 0 到 10 之间的秒数（例如 0.5）", *fade.text);
        if (secondsOf(*seconds) > kLongestFadeSeconds)
            return wrong(fade.option, u8"最长 10 秒", *fade.text);
        fade.seconds = secondsOf(*seconds);
    }
    if (texts.loudness) {
        const std::string& text = *texts.loudness;
        if (text == "off") {
            // Off clears the target, whereas leaving the option out keeps the clip's default.
            read.clip.loudness.reset();
        } else {
            // The sign is taken off before the number is read and put back afterwards: -14 is read
            // as 14 and becomes -14.0. A bare 14 stays positive and fails the range check below.
            const bool negative = !text.empty() && text.front() == '-';
            const auto value = secondsOfTimeText(negative ? text.substr(1) : text);
            if (!value || text.find(':') != std::string::npos ||
                text.find(' ') != std::string::npos)
                return wrong("--loudness", u8"要写成 LUFS 数值（例如 -14）或 off", text);
            const double lufs = (negative ? -1 : 1) * secondsOf(*value);
            if (lufs < kQuietestTarget || lufs > kLoudestTarget)
                return wrong("--loudness", u8"要在 -70 到 -5 LUFS 之间", text);
            read.clip.loudness = lufs;
        }
    }
    return read;
}

}  // namespace maker
