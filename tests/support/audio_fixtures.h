// Small audio files for tests, made with the ffmpeg command (a test oracle
// that scripts/setup installs): a sine tone of a few seconds.
#pragma once

#include "temporary_folder.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace testsupport {

// Runs the ffmpeg command with these arguments after its quiet, overwriting
// ones ("-nostdin -loglevel error -y"); true when it succeeded.
inline bool runFfmpeg(std::vector<std::string> args) {
    args.insert(args.begin(), {"ffmpeg", "-nostdin", "-loglevel", "error", "-y"});
    const pid_t child = ::fork();
    if (child == 0) {
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execvp("ffmpeg", argv.data());
        ::_exit(127);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Writes a sine tone of the given seconds as MP3 (CBR 128 kbit/s, with the
// encoder's Info header) or WAV, by the path's extension. False when ffmpeg
// fails.
inline bool makeTone(const std::filesystem::path& path, double seconds, int frequency = 440) {
    const std::string source =
        "sine=frequency=" + std::to_string(frequency) + ":duration=" + std::to_string(seconds);
    std::vector<std::string> args = {"-f", "lavfi", "-i", source};
    if (path.extension() == ".mp3") {
        for (const char* a : {"-c:a", "libmp3lame", "-b:a", "128k"}) args.emplace_back(a);
    }
    args.push_back(path.string());
    return runFfmpeg(std::move(args));
}

inline std::string readBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace testsupport
