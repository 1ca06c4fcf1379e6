#include "downloader/command_line.h"

#include <cstring>

namespace downloader {
namespace {

bool isSeparator(unsigned char b) { return b >= 0x01 && b <= 0x20; }

}  // namespace

std::vector<platform::Text> splitCommandLine(const platform::Text& commandLine) {
    const char* line = commandLine.c_str();  // the text ends at its first NUL
    const size_t n = std::strlen(line);
    auto byte = [&](size_t i) { return static_cast<unsigned char>(line[i]); };

    // The program path: to the closing quote, or to the first space.
    size_t i = 0;
    if (n > 0 && line[0] == '"') {
        i = 1;
        while (i < n && line[i] != '"') ++i;
        ++i;  // the closing quote
        if (i < n && line[i] == ' ') ++i;
    } else {
        while (i < n && line[i] != ' ') ++i;
        ++i;  // the space
    }

    std::vector<platform::Text> arguments;
    while (i < n) {
        if (isSeparator(byte(i))) {
            ++i;
            continue;
        }
        const bool quoted = line[i] == '"';
        if (quoted) ++i;
        platform::Text argument;
        while (i < n) {
            const unsigned char b = byte(i);
            if (b >= 0x80) {
                argument.push_back(line[i++]);
                if (i < n) argument.push_back(line[i++]);
                continue;
            }
            if (b == '"' || (!quoted && isSeparator(b))) break;
            argument.push_back(line[i++]);
        }
        if (quoted && i < n) ++i;  // the closing quote
        arguments.push_back(std::move(argument));
    }
    return arguments;
}

}  // namespace downloader
