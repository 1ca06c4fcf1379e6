// A QR code of a text (libqrencode, error correction M), as its modules, and
// drawn for a terminal: with background-coloured cells where the terminal
// has colours (two columns a module, which no font or line spacing can
// break apart), else with UTF-8 half blocks.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sending {

struct QrCode {
    int size = 0;            // modules a side, without the quiet zone
    std::vector<bool> dark;  // row after row
    bool at(int x, int y) const {
        return x >= 0 && y >= 0 && x < size && y < size &&
               dark[size_t(y) * size_t(size) + size_t(x)];
    }
};

[[nodiscard]] std::optional<QrCode> qrCodeOf(std::string_view text);

enum class TerminalStyle {
    blocks,  // two rows of modules a line in half blocks, ANSI black on white
    colour,  // one row a line, each module two cells of black or white background
};

// Dark on light whatever the terminal's colours, with a quiet zone of four
// modules around.
[[nodiscard]] std::string terminalDrawing(const QrCode& code,
                                          TerminalStyle style = TerminalStyle::blocks);

// colour where fd is a terminal whose TERM names one with colours (set,
// not "dumb") and NO_COLOR is not set; blocks otherwise.
[[nodiscard]] TerminalStyle terminalStyleFor(int fd);

}  // namespace sending
