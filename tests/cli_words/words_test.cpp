/*
 * Checks how cli_words::Words parses a command line and what it tells the user. Each call of
 * parsed() builds a new Command, runs Words::parse on it with both output streams captured, and
 * returns the status with the two texts. An error has to give one Chinese line on standard error,
 * and a question such as --help has to be answered on standard output with status 0. When the line
 * is complete, parse returns no status and the values are in the command's variables. The last
 * test goes around Words::parse and uses CLI11's own parse and exit.
 */
#include "cli_words/words.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string text(const char8_t* utf8) { return reinterpret_cast<const char*>(utf8); }

// A command shaped as the maker's: a song, a required -o, a time given once,
// a flag, two options that exclude each other and one that needs another.
struct Command {
    CLI::App app{text(u8"测试用的命令。"), "test-command"};
    // Holds on to app, so it is declared after it. The options in turn write into the variables
    // below, which therefore have to live as long as the command.
    cli_words::Words words{app};
    std::string input, output, start, address, drawing;
    int count = 0;
    double minutes = 15;
    bool keep = false, quiet = false;
    Command() {
        // The text given here is what an error calls the missing argument. It may differ from the
        // option's description: -o is described as 铃声文件 but reported missing as 输出文件.
        words.required(
            app.add_option("INPUT", input, text(u8"歌曲文件"))->type_name(text(u8"文件")),
            text(u8"歌曲文件"));
        words.required(
            app.add_option("-o,--output", output, text(u8"铃声文件"))->type_name(text(u8"文件")),
            text(u8"输出文件"));
        app.add_option("--start", start, text(u8"开始时间"))->type_name(text(u8"时间"));
        app.add_option("--minutes", minutes, text(u8"分钟数"))->type_name(text(u8"分钟"));
        CLI::Option* keepFlag = app.add_flag("--keep", keep, text(u8"留着"));
        // Declared on --quiet alone, yet the exclusion works both ways in CLI11, and the expected
        // message names --keep first.
        app.add_flag("--quiet", quiet, text(u8"不说话"))->excludes(keepFlag);
        app.add_option("--address", address, text(u8"地址"))->needs(keepFlag);
        app.add_option("--count", count, text(u8"个数"))->check(CLI::Range(0, 10));
        app.add_option("--qr", drawing, text(u8"二维码"))->check(CLI::IsMember({"ansi", "utf8"}));
        words.version("test-command 1.0");
    }
};

struct Said {
    // None means that the program should go on, 0 that a question was answered, and
    // kWrongArguments that an error was reported.
    std::optional<int> status;
    std::string out, err;
};

Said parsed(const std::vector<std::string>& arguments) {
    Command command;
    // Holds pointers into the caller's strings, which stay alive through the parse. The first
    // entry takes the place of the program's name, which parsing skips.
    std::vector<const char*> argv{"test-command"};
    for (const std::string& argument : arguments) argv.push_back(argument.c_str());
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Said said;
    said.status = command.words.parse(static_cast<int>(argv.size()), argv.data());
    // Both captures must be ended before returning, or later output would be swallowed and the
    // next capture would fail.
    said.out = testing::internal::GetCapturedStdout();
    said.err = testing::internal::GetCapturedStderr();
    return said;
}

TEST(Words, NamesTheOneArgumentThatIsWrongOrMissing) {
    const std::string help = text(u8"，用法见 --help\n");
    const struct {
        std::vector<std::string> arguments;
        std::string err;
    } cases[] = {
        // Missing: the first one alone, never both.
        {{}, text(u8"缺少歌曲文件")},
        {{"-o", "x.m4r"}, text(u8"缺少歌曲文件")},
        {{"song.mp3"}, text(u8"缺少输出文件（-o）")},
        {{"song.mp3", "--start", "5"}, text(u8"缺少输出文件（-o）")},
        // Not known: in the order given.
        {{"song.mp3", "-o", "x.m4r", "two", "three"}, text(u8"不认识的参数：two three")},
        {{"song.mp3", "-o", "x.m4r", "--strat", "5"}, text(u8"不认识的参数：--strat 5")},
        // Values.
        {{"song.mp3", "-o"}, text(u8"-o,--output 后面要跟一个值（文件）")},
        {{"song.mp3", "-o", "x.m4r", "--start"}, text(u8"--start 后面要跟一个值（时间）")},
        {{"song.mp3", "-o", "x.m4r", "--start", "1", "--start", "2"}, text(u8"--start 只能给一次")},
        {{"song.mp3", "-o", "x.m4r", "--minutes", "many"}, text(u8"--minutes 的值不对：many")},
        {{"song.mp3", "-o", "x.m4r", "--keep=maybe"}, text(u8"--keep 的值不对：maybe")},
        {{"song.mp3", "-o", "x.m4r", "--count", "11"},
         text(u8"--count 的值不对：11（整数，0 到 10）")},
        {{"song.mp3", "-o", "x.m4r", "--qr=png"}, text(u8"--qr 的值不对：png（{ansi,utf8}）")},
        // Between options.
        {{"song.mp3", "-o", "x.m4r", "--keep", "--quiet"}, text(u8"--keep 不能和 --quiet 一起用")},
        {{"song.mp3", "-o", "x.m4r", "--address", "a"}, text(u8"--address 要和 --keep 一起用")},
    };
    // The three parts are checked together: the status, the one line with the program's name
    // before it and the hint after it, and nothing on standard output. For "--count 11" the line
    // also gives the allowed range in the words the help uses.
    for (const auto& c : cases) {
        std::string given;
        for (const std::string& argument : c.arguments) given += " " + argument;
        const Said said = parsed(c.arguments);
        EXPECT_EQ(said.status, cli_words::kWrongArguments) << given;
        EXPECT_EQ(said.err, "test-command: " + c.err + help) << given;
        EXPECT_EQ(said.out, "") << given;
    }
}

TEST(Words, AnswersQuestionsOnStandardOutputEvenBesideAMissingArgument) {
    // Each of these lines lacks the song, the output file or both, so the status 0 shows that
    // --help wins over a missing argument wherever it stands.
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
             {"--help"}, {"-h"}, {"song.mp3", "--help"}, {"--help", "-o", "x.m4r"}}) {
        const Said said = parsed(arguments);
        EXPECT_EQ(said.status, 0);
        EXPECT_EQ(said.out.rfind(text(u8"测试用的命令。\n用法: test-command [选项] 文件\n"), 0), 0u)
            << said.out;
        EXPECT_EQ(said.err, "");
    }
    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{{"--version"}, {"-o", "x.m4r", "--version"}}) {
        const Said said = parsed(arguments);
        EXPECT_EQ(said.status, 0);
        EXPECT_EQ(said.out, "test-command 1.0\n");
        EXPECT_EQ(said.err, "");
    }
}

TEST(Words, GoesOnWhenEverythingIsThere) {
    // Built here and not through parsed(), which destroys its command and with it the values to be
    // checked.
    Command command;
    const char* argv[] = {"test-command", "song.mp3", "-o", "x.m4r", "--minutes", "2.5"};
    EXPECT_EQ(command.words.parse(6, argv), std::nullopt);
    EXPECT_EQ(command.input, "song.mp3");
    EXPECT_EQ(command.output, "x.m4r");
    // 2.5 has an exact binary form, so comparing for equality is sound. It also differs from the
    // default of 15, which proves that the option was stored.
    EXPECT_EQ(command.minutes, 2.5);
}

TEST(Words, GivesCli11sExitItsChineseMessage) {
    Command command;
    const char* argv[] = {"test-command", "song.mp3"};
    try {
        command.app.parse(2, argv);
        // Reached only if nothing was thrown. FAIL returns from the test and throws nothing that
        // the catch below would take.
        FAIL() << "parsed without -o";
    } catch (const CLI::ParseError& error) {
        // app.exit writes to these streams instead of the standard ones, so no capture is needed.
        // The Chinese message has to come from what Words set up on app itself, as Words::parse is
        // not called.
        std::ostringstream out, err;
        (void)command.app.exit(error, out, err);
        EXPECT_EQ(err.str(), "test-command: " + text(u8"缺少输出文件（-o），用法见 --help\n"));
    }
}

}  // namespace
