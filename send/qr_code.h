// A QR code of a text (libqrencode, error correction M), as its modules, and
// drawn for a terminal with UTF-8 half blocks.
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

// Two rows of modules a line, dark on light whatever the terminal's colours
// (ANSI black on white), with a quiet zone of four modules around.
[[nodiscard]] std::string terminalDrawing(const QrCode& code);

}  // namespace sending
