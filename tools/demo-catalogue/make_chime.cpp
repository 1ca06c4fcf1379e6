// Writes the downloader's completion chime: make_chime OUTPUT.wav
#include "wav.h"

#include <cstdio>
#include <fstream>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_chime OUTPUT.wav\n");
        return 2;
    }
    const std::string wav = demo::makeWav({{880.0, 140}, {1174.66, 140}, {1760.0, 320}});
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    // If the file could not be opened, this write does nothing and the stream stays failed, so one
    // check below covers both steps.
    out.write(wav.data(), static_cast<std::streamsize>(wav.size()));
    return out ? 0 : 1;
}
