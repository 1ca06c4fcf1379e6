/*
 * Checks the help text that a CLI11 command prints once cli_words::Words is attached to it: the
 * wording is Chinese and the descriptions line up in terminal columns. A fixture builds one
 * command with short, long, required, typed and two-line entries, and two tests print its help and
 * read it back line by line. The last test skips the command and asks the formatter directly for
 * its translation of type names. No arguments are parsed here, so the variables bound to the
 * options keep their initial values.
 */
#include "cli_words/help_formatter.h"

#include "cli_words/display_width.h"
#include "cli_words/words.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

std::string text(const char8_t* utf8) { return reinterpret_cast<const char*>(utf8); }

std::vector<std::string> linesOf(const std::string& all) {
    std::vector<std::string> lines;
    std::istringstream in(all);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The column, in display width, where a help line's description starts:
// after its name and a run of two spaces or more. None for a line without one.
std::optional<size_t> descriptionColumn(const std::string& line) {
    // Section headings and the usage line have no indent and are left out here.
    if (line.rfind("  ", 0) != 0) return std::nullopt;
    size_t at = line.find_first_not_of(' ');
    if (at == std::string::npos) return std::nullopt;
    // The search starts at the first visible character, so the indent itself is not taken for the
    // gap. A line holding only a continued description has no such gap and gives none.
    const size_t gap = line.find("  ", at);
    if (gap == std::string::npos) return std::nullopt;
    const size_t description = line.find_first_not_of(' ', gap);
    if (description == std::string::npos) return std::nullopt;
    return cli_words::displayWidth(line.substr(0, description));
}

struct Fixture {
    CLI::App app{text(u8"测试用的命令。"), "test-command"};
    // Comes after app, since it is constructed from it and members are built in order of
    // declaration.
    cli_words::Words words{app};
    std::string file, output, name;
    double seconds = 0;
    int count = 0;
    bool quiet = false;
    Fixture() {
        words.required(app.add_option("INPUT", file, text(u8"歌曲文件"))->type_name(text(u8"文件")),
                       text(u8"歌曲文件"));
        words.required(
            app.add_option("-o,--output", output, text(u8"输出文件"))->type_name(text(u8"文件")),
            text(u8"输出文件"));
        app.add_option("--seconds", seconds, text(u8"秒数"))->type_name(text(u8"秒"));
        // No type_name is given on purpose of the check below: CLI11 supplies its own TEXT, which
        // has to come out as 文字.
        app.add_option("--name", name, text(u8"名字，类型是 CLI11 的"));
        app.add_option("--count", count, text(u8"个数"))->check(CLI::Range(0, 10));
        app.add_option("--an-option-with-a-very-long-name", name, text(u8"名字太长，说明另起一行"))
            ->type_name(text(u8"很长的类型"));
        app.add_flag("-q,--quiet", quiet, text(u8"不说话\n第二行也对齐"));
    }
};

TEST(HelpFormatter, LinesUpEveryDescriptionByDisplayWidth) {
    Fixture fixture;
    const std::string help = fixture.app.help();
    const std::vector<std::string> lines = linesOf(help);
    size_t described = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (const auto column = descriptionColumn(line)) {
            // For "  -o,--output 文件（必需）" the name part takes 2 + 11 + 1 + 4 + 8 = 26 columns, so 4
            // spaces follow. In bytes it is 32 long, and padding by bytes would miss the column.
            EXPECT_EQ(*column, 30u) << line;
            ++described;
        }
        // A name too long for its column: the description on the next line.
        if (line.find("--an-option-with-a-very-long-name") != std::string::npos) {
            // The next line is read below, so it has to exist.
            ASSERT_LT(i + 1, lines.size());
            EXPECT_EQ(lines[i + 1], std::string(30, ' ') + text(u8"名字太长，说明另起一行"));
        }
        // descriptionColumn gives none for this line, as nothing stands before its text. It is
        // counted here, while the line under the overlong name is checked above but not counted.
        if (line == std::string(30, ' ') + text(u8"第二行也对齐")) ++described;
    }
    // INPUT, -h, -o, --seconds, --name, --count, -q and its second line.
    EXPECT_EQ(described, 8u) << help;
}

TEST(HelpFormatter, SaysCli11sOwnWordsInChinese) {
    Fixture fixture;
    const std::string help = fixture.app.help();
    EXPECT_NE(help.find(text(u8"用法: test-command [选项] 文件\n")), std::string::npos) << help;
    EXPECT_NE(help.find(text(u8"\n参数:\n  文件（必需）")), std::string::npos) << help;
    EXPECT_NE(help.find(text(u8"\n选项:\n  -h,--help")), std::string::npos) << help;
    EXPECT_NE(help.find(text(u8"  -o,--output 文件（必需）")), std::string::npos) << help;
    EXPECT_NE(help.find(text(u8"  --name 文字 ")), std::string::npos) << help;
    EXPECT_NE(help.find(text(u8"  --count 整数，0 到 10 ")), std::string::npos) << help;
    // " in [" is how CLI11 writes a range, so it must be gone as well as the English words.
    for (const char* english : {"Usage", "OPTIONS", "Options", "Positionals", "REQUIRED", "TEXT",
                                "INT", "INPUT", " in ["})
        EXPECT_EQ(help.find(english), std::string::npos) << english << " in\n" << help;
}

// A type and its validators arrive as one string joined by colons. A type repeated by its
// validator is said once, so "INT:INT in [0 - 10]" reads like "INT in [0 - 10]", while FLOAT with
// an INT range keeps both. A list of choices replaces the TEXT before it, and names that are not
// known pass through unchanged.
TEST(HelpFormatter, TranslatesTypeNamesAndTheirValidators) {
    const cli_words::HelpFormatter formatter;
    const struct {
        std::string type, said;
    } cases[] = {
        {"TEXT", text(u8"文字")},
        {"FLOAT:POSITIVE", text(u8"数，正数")},
        {"INT in [0 - 10]", text(u8"整数，0 到 10")},
        {"INT:INT in [0 - 10]", text(u8"整数，0 到 10")},
        {"FLOAT:INT in [1 - 2]", text(u8"数，整数，1 到 2")},
        {"TEXT:FILE", text(u8"文字，已有的文件")},
        {text(u8"分钟"), text(u8"分钟")},
        {"LUFS|off", "LUFS|off"},
        {"TEXT:{ansi,utf8}", "{ansi,utf8}"},
    };
    for (const auto& c : cases) EXPECT_EQ(formatter.typeName(c.type), c.said) << c.type;
}

}  // namespace
