// Writes the seeds of the audio harnesses: headers that lie about
// themselves (rates, channels, chunk sizes, durations no song has), made in
// code, into the folder given, one file each.
//   make_audio_seeds FOLDER
#include "hostile_audio.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_audio_seeds FOLDER\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    int written = 0;
    for (const auto& file : testsupport::hostileAudio()) {
        // The harnesses take 4 kB at most; the 2 MB file is the tests'.
        if (file.bytes.size() > 4096) continue;
        std::ofstream(folder / file.name, std::ios::binary) << file.bytes;
        ++written;
    }
    // A cut download that promises hours: decoded for what it holds.
    std::ofstream(folder / "xing-7-hours.mp3", std::ios::binary)
        << testsupport::xingMp3(1'000'000, 2);
    ++written;
    std::printf("%d seeds in %s\n", written, folder.c_str());
    return 0;
}
