/*
 * Turns text into a grid of dark and light modules with libqrencode and draws it for a terminal,
 * in coloured cells or in half blocks. Both drawings add a border of four light modules, which
 * scanners need to find the code.
 */
#include "send/qr_code.h"

#include <qrencode.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

namespace sending {

std::optional<QrCode> qrCodeOf(std::string_view text) {
    // Version 0 lets the library pick the smallest size that holds the text; null means it could
    // not encode it.
    QRcode* made =
        QRcode_encodeData(static_cast<int>(text.size()),
                          reinterpret_cast<const unsigned char*>(text.data()), 0, QR_ECLEVEL_M);
    if (made == nullptr) return std::nullopt;
    QrCode code;
    code.size = made->width;
    code.dark.resize(size_t(made->width) * size_t(made->width));
    // The library keeps other marks in the higher bits of each byte; the lowest alone says dark.
    for (size_t i = 0; i < code.dark.size(); ++i) code.dark[i] = (made->data[i] & 1) != 0;
    QRcode_free(made);
    return code;
}

std::string terminalDrawing(const QrCode& code, TerminalStyle style) {
    constexpr int kQuiet = 4;
    std::string out;
    if (style == TerminalStyle::colour) {
        for (int y = -kQuiet; y < code.size + kQuiet; ++y) {
            // -1 matches neither colour, so the first cell of a line always sets one.
            int shown = -1;  // the background set so far on this line
            for (int x = -kQuiet; x < code.size + kQuiet; ++x) {
                const int dark = code.at(x, y) ? 1 : 0;
                if (dark != shown) out += dark ? "\033[40m" : "\033[47m";
                shown = dark;
                out += "  ";
            }
            out += "\033[0m\n";
        }
        return out;
    }
    // Two rows share a line: size 21 with its border is 29 rows, drawn in 15 lines.
    for (int y = -kQuiet; y < code.size + kQuiet; y += 2) {
        out += "\033[30;47m";
        for (int x = -kQuiet; x < code.size + kQuiet; ++x) {
            const bool top = code.at(x, y);
            const bool bottom = code.at(x, y + 1);
            out += top && bottom ? "\u2588" : top ? "\u2580" : bottom ? "\u2584" : " ";
        }
        out += "\033[0m\n";
    }
    return out;
}

TerminalStyle terminalStyleFor(int fd) {
    if (::isatty(fd) != 1) return TerminalStyle::blocks;
    // Being set is enough, even to an empty value.
    if (std::getenv("NO_COLOR") != nullptr) return TerminalStyle::blocks;
    const char* term = std::getenv("TERM");
    if (term == nullptr || *term == '\0' || std::string_view(term) == "dumb")
        return TerminalStyle::blocks;
    return TerminalStyle::colour;
}

}  // namespace sending
