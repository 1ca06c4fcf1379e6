#include "send/qr_code.h"

#include <gtest/gtest.h>

namespace sending {
namespace {

// The drawing read back, two modules a character, escapes dropped.
std::vector<std::vector<bool>> readBack(const std::string& drawing) {
    std::vector<std::vector<bool>> rows;
    size_t at = 0;
    while (at < drawing.size()) {
        const size_t end = drawing.find('\n', at);
        std::string line = drawing.substr(at, end - at);
        at = end + 1;
        for (size_t e; (e = line.find('\033')) != std::string::npos;)
            line.erase(e, line.find('m', e) - e + 1);
        std::vector<bool> top, bottom;
        for (size_t i = 0; i < line.size();) {
            if (line[i] == ' ') {
                top.push_back(false), bottom.push_back(false), ++i;
                continue;
            }
            const std::string glyph = line.substr(i, 3);
            top.push_back(glyph == "\u2588" || glyph == "\u2580");
            bottom.push_back(glyph == "\u2588" || glyph == "\u2584");
            i += 3;
        }
        rows.push_back(top);
        rows.push_back(bottom);
    }
    return rows;
}

TEST(QrCode, TheTerminalDrawingHoldsEveryModuleInsideItsQuietZone) {
    const auto code = qrCodeOf("http://192.168.1.23:40123/AbCdEfGhIjKlMnOpQrStUv/");
    ASSERT_TRUE(code);
    EXPECT_GE(code->size, 21);
    const auto rows = readBack(terminalDrawing(*code));
    ASSERT_GE(rows.size(), size_t(code->size + 8));
    for (int y = -4; y < code->size + 4; ++y) {
        ASSERT_EQ(rows[size_t(y + 4)].size(), size_t(code->size + 8));
        for (int x = -4; x < code->size + 4; ++x)
            EXPECT_EQ(rows[size_t(y + 4)][size_t(x + 4)], code->at(x, y)) << x << "," << y;
    }
    // The finder pattern's corner.
    EXPECT_TRUE(code->at(0, 0));
    EXPECT_TRUE(code->at(6, 6));
    EXPECT_FALSE(code->at(7, 7));
}

}  // namespace
}  // namespace sending
