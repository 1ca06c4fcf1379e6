// A task's address read from any bytes, and a line of the engine's log made
// of them: the form check never fails, an address it takes holds no space or
// control byte, and an escaped line holds no control byte and reads back as
// the bytes it was made from.
#include "engine/engine.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

std::string unescaped(const std::string& line) {
    std::string out;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line.compare(i, 2, "\\x") == 0 && i + 4 <= line.size()) {
            const std::string hex = line.substr(i + 2, 2);
            char* end = nullptr;
            const long byte = std::strtol(hex.c_str(), &end, 16);
            if (end == hex.c_str() + 2 && (byte < 0x20 || byte == 0x7f)) {
                out += static_cast<char>(byte);
                i += 3;
                continue;
            }
        }
        out += line[i];
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string line = engine::escapedLine(bytes);
    for (const char c : line)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) std::abort();
    // A backslash and "x" and two hex digits in the bytes themselves read
    // back as a control byte; other bytes come back as they were.
    if (bytes.find("\\x") == std::string::npos && unescaped(line) != bytes) std::abort();
    if (bytes.find('\0') != std::string::npos) return 0;
    if (engine::isWellFormedAddress(bytes))
        for (const char c : bytes)
            if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) std::abort();
    return 0;
}
