/*
 * Checks the terminal drawing of a QR code by reading it back into rows of dark and light modules
 * and comparing them with the code, once for each style. Block characters pack two rows into a
 * line, while colours take a line for each row, so each style has its own reader. The last test
 * checks which style a file descriptor gets, which also depends on the environment of the whole
 * process.
 */
#include "send/qr_code.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

namespace sending {
namespace {

// The colour drawing read back: a module a pair of cells, dark where the
// background set last is black.
std::vector<std::vector<bool>> readBackColours(const std::string& drawing) {
    std::vector<std::vector<bool>> rows;
    size_t at = 0;
    while (at < drawing.size()) {
        const size_t end = drawing.find('\n', at);
        const std::string line = drawing.substr(at, end - at);
        at = end + 1;
        std::vector<bool> row;
        bool dark = false;
        bool open = false;  // a background is set
        for (size_t i = 0; i < line.size();) {
            if (line[i] == '\033') {
                const size_t m = line.find('m', i);
                // Leaves out the escape, its bracket and the closing m, so "\033[40m" gives "40".
                const std::string code = line.substr(i + 2, m - i - 2);
                // A code other than these two, such as the closing 0, unsets the background, so a
                // cell drawn after it fails the check below.
                open = code == "40" || code == "47";
                dark = code == "40";
                i = m + 1;
                continue;
            }
            EXPECT_TRUE(open) << "a cell drawn with no background set";
            EXPECT_EQ(line.substr(i, 2), "  ");
            row.push_back(dark);
            i += 2;
        }
        rows.push_back(row);
    }
    return rows;
}

// The drawing read back, two modules a character, escapes dropped.
std::vector<std::vector<bool>> readBack(const std::string& drawing) {
    std::vector<std::vector<bool>> rows;
    size_t at = 0;
    while (at < drawing.size()) {
        const size_t end = drawing.find('\n', at);
        std::string line = drawing.substr(at, end - at);
        at = end + 1;
        // Escapes go first, so that what is left is only spaces and block characters and can be
        // walked by their byte lengths.
        for (size_t e; (e = line.find('\033')) != std::string::npos;)
            line.erase(e, line.find('m', e) - e + 1);
        std::vector<bool> top, bottom;
        for (size_t i = 0; i < line.size();) {
            // A space is one byte and light in both rows; the block characters are three bytes
            // each in UTF-8.
            if (line[i] == ' ') {
                top.push_back(false), bottom.push_back(false), ++i;
                continue;
            }
            const std::string glyph = line.substr(i, 3);
            // The full block darkens both rows, the upper half block only the top one and the
            // lower half block only the bottom one.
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
    for (const TerminalStyle style : {TerminalStyle::blocks, TerminalStyle::colour}) {
        const std::string drawing = terminalDrawing(*code, style);
        const auto rows =
            style == TerminalStyle::blocks ? readBack(drawing) : readBackColours(drawing);
        // At least, not exactly: a QR code's side is odd, so with the margin of 8 the row count is
        // odd too, and the block style rounds it up. Size 21 needs 29 rows and reads back as 30.
        ASSERT_GE(rows.size(), size_t(code->size + 8));
        // Nothing is left coloured after the drawing: every line ends its colours.
        size_t lines = 0;
        for (size_t at = 0; (at = drawing.find('\n', at)) != std::string::npos; ++at, ++lines)
            EXPECT_EQ(drawing.substr(at - 4, 4), "\033[0m");
        EXPECT_GT(lines, 0u);
        // Starts four modules outside the code, so the quiet zone is compared as well: at(-4, -4)
        // belongs to rows[0][0].
        for (int y = -4; y < code->size + 4; ++y) {
            ASSERT_EQ(rows[size_t(y + 4)].size(), size_t(code->size + 8));
            for (int x = -4; x < code->size + 4; ++x)
                EXPECT_EQ(rows[size_t(y + 4)][size_t(x + 4)], code->at(x, y)) << x << "," << y;
        }
    }
    // The finder pattern's corner.
    EXPECT_TRUE(code->at(0, 0));
    // The finder pattern is seven modules wide, so (6, 6) is its far corner and (7, 7) lies in the
    // light separator around it.
    EXPECT_TRUE(code->at(6, 6));
    EXPECT_FALSE(code->at(7, 7));
}

TEST(QrCode, ColoursOnlyOnATerminalThatHasThem) {
    // Not a terminal: a pipe, whatever TERM says.
    const char* before = std::getenv("TERM");
    // Copied now, since the pointer from getenv may not outlive the setenv calls below.
    const std::string term = before != nullptr ? before : "";
    // A destructor does this because a failed ASSERT or the skip returns from the test early.
    struct Restore {
        std::string term;
        // Tells an unset TERM from an empty one, which the string alone can't.
        bool had;
        ~Restore() {
            if (had)
                ::setenv("TERM", term.c_str(), 1);
            else
                ::unsetenv("TERM");
            ::unsetenv("NO_COLOR");
        }
    } restore{term, before != nullptr};
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ::setenv("TERM", "xterm-256color", 1);
    EXPECT_EQ(terminalStyleFor(ends[1]), TerminalStyle::blocks);
    ::close(ends[0]);
    ::close(ends[1]);
    // O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal of the test
    // process.
    const int tty = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (tty < 0) GTEST_SKIP() << "no pseudo-terminal here";
    // The other end can be opened only after it has been granted and unlocked.
    ASSERT_EQ(::grantpt(tty), 0);
    ASSERT_EQ(::unlockpt(tty), 0);
    const int terminal = ::open(::ptsname(tty), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    struct Case {
        const char* term;  // null: unset
        bool noColor;
        TerminalStyle style;
    };
    const Case cases[] = {
        {"xterm-256color", false, TerminalStyle::colour}, {"linux", false, TerminalStyle::colour},
        {"dumb", false, TerminalStyle::blocks},           {"", false, TerminalStyle::blocks},
        {nullptr, false, TerminalStyle::blocks},          {"xterm", true, TerminalStyle::blocks},
    };
    for (const auto& c : cases) {
        if (c.term != nullptr)
            ::setenv("TERM", c.term, 1);
        else
            ::unsetenv("TERM");
        // Set or unset in each round, so nothing carries over from the row before.
        if (c.noColor)
            ::setenv("NO_COLOR", "1", 1);
        else
            ::unsetenv("NO_COLOR");
        EXPECT_EQ(terminalStyleFor(terminal), c.style) << (c.term ? c.term : "(unset)");
    }
    ::close(terminal);
    ::close(tty);
}

}  // namespace
}  // namespace sending
