// Quorvel: browse the ringtone catalogue and hand songs to the downloader.
#include "browser/shell/startup.h"

int main(int argc, char** argv) { return shell::runQuorvel(argc, argv); }
