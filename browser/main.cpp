// Quorvel: browse the ringtone catalogue and hand songs to the downloader.
#include "browser/shell/startup.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    // Answered before anything of Qt starts, so that it needs no display.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("quorvel %s\n", QUORVEL_VERSION);
        return 0;
    }
    return shell::runQuorvel(argc, argv);
}
