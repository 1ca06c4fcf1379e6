/*
 * Measures audio held in memory by writing it to a file in a temporary folder, running ffprobe or
 * ffmpeg on it through the shell and parsing what they print. The folder lives until the function
 * returns, by which time the command has ended.
 */
#include "media_probe.h"

#include "temporary_folder.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string_view>

namespace testsupport {
namespace {

// Returns the command's standard output, binary or text. The exit status is not passed on: a
// command that cannot run gives an empty string, which callers see as missing values or a count of
// 0.
std::string outputOf(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    ::pclose(pipe);
    return out;
}

}  // namespace

Probe probe(const std::string& bytes) {
    const TemporaryFolder folder;
    const std::string file = folder.file("probe", bytes).string();
    std::istringstream lines(
        outputOf("ffprobe -v error -select_streams a:0 -show_entries "
                 "stream=codec_name,sample_rate,channels:format=duration -of default=nw=1 '" +
                 file + "'"));
    Probe found;
    // Each line is a key and a value, such as "sample_rate=44100"; a key that never appears leaves
    // its field at the default.
    for (std::string line; std::getline(lines, line);) {
        const auto equals = line.find('=');
        if (equals == std::string::npos) continue;
        const std::string key = line.substr(0, equals), value = line.substr(equals + 1);
        if (key == "codec_name") found.codec = value;
        if (key == "sample_rate") found.sampleRate = std::atoi(value.c_str());
        if (key == "channels") found.channels = std::atoi(value.c_str());
        if (key == "duration") found.seconds = std::atof(value.c_str());
    }
    return found;
}

size_t decodedSampleCount(const std::string& bytes) {
    const TemporaryFolder folder;
    const std::string file = folder.file("probe", bytes).string();
    // The output is raw 16-bit samples of one channel, two bytes each, so 88200 bytes are 44100
    // samples.
    return outputOf("ffmpeg -nostdin -v error -i '" + file + "' -ac 1 -f s16le -").size() / 2;
}

std::vector<double> shortTermLoudness(const std::string& bytes) {
    const TemporaryFolder folder;
    const std::string file = folder.file("probe", bytes).string();
    // The filter's readings go to standard output, while the decoded audio itself is discarded by
    // the null format.
    std::istringstream lines(outputOf(
        "ffmpeg -nostdin -nostats -v error -i '" + file +
        "' -af ebur128=metadata=1,ametadata=mode=print:key=lavfi.r128.S:file=- -f null -"));
    std::vector<double> values;
    constexpr std::string_view kKey = "lavfi.r128.S=";
    // The filter prints other lines for each frame too; only those starting with the key hold a
    // reading, and the number follows it directly.
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(kKey, 0) == 0) values.push_back(std::atof(line.c_str() + kKey.size()));
    return values;
}

}  // namespace testsupport
