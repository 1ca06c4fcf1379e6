// quorvel-ringtone and quorvel-send as a user runs them: each failure of
// their arguments in Chinese, one line naming the one argument, status 2;
// their help in Chinese, its descriptions in one column.
#include "cli_words/display_width.h"

#include "temporary_folder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

// The child is given this process's environment unchanged.
extern char** environ;

namespace {

// In C++20 a u8 literal is made of char8_t and does not convert to std::string. The cast keeps the
// UTF-8 bytes as they are, whatever the encoding of narrow literals.
std::string text(const char8_t* utf8) { return reinterpret_cast<const char*>(utf8); }

struct Ran {
    // Stays -1 when the program could not be started or was ended by a signal, so it can't be
    // taken for the exit codes 0 and 2 that the tests expect.
    int status = -1;
    std::string out, err;
};

std::string contentsOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class Commands : public testing::Test {
protected:
    // Runs PROGRAM in the test's folder, so that nothing it might write lands elsewhere.
    Ran run(const std::string& program, const std::vector<std::string>& arguments) {
        // Both files are used again by each run in the same test, so a result has to be read
        // before the next run starts.
        const std::string out = (folder_ / "out").string(), err = (folder_ / "err").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // A program that reads its standard input gets the end of file at once instead of waiting
        // on the terminal.
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        // The actions are carried out in the order they were added, so the output files are opened
        // before the folder changes.
        posix_spawn_file_actions_addchdir_np(&actions, folder_.c_str());
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        // The array must end with a null pointer. The casts above only satisfy the signature, and
        // the strings they point into outlive the spawn.
        argv.push_back(nullptr);
        pid_t pid = 0;
        Ran ran;
        // No search through PATH takes place, and the folder has already changed when the program
        // is looked up. A relative path would be sought inside the test's folder.
        const int spawned =
            ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) return ran;
        int status = 0;
        if (::waitpid(pid, &status, 0) == pid && WIFEXITED(status))
            ran.status = WEXITSTATUS(status);
        // Read only after waitpid, when the child has ended and its output is complete.
        ran.out = contentsOf(out);
        ran.err = contentsOf(err);
        return ran;
    }

    // Must be declared before folder_, whose initializer calls it.
    testsupport::TemporaryFolder temporary_;
    std::filesystem::path folder_ = temporary_.path();
};

const std::string kRingtone = QUORVEL_RINGTONE;
const std::string kSend = QUORVEL_SEND;

TEST_F(Commands, SayWhatIsWrongWithTheArgumentsInChinese) {
    // The usual ending of an error line. The last case, a number outside the range of --minutes,
    // is expected without it.
    const std::string help = text(u8"，用法见 --help\n");
    const struct {
        // A reference, which is sound because kRingtone and kSend live as long as the process.
        const std::string& program;
        std::vector<std::string> arguments;
        std::string err;
    } cases[] = {
        {kRingtone, {}, text(u8"quorvel-ringtone: 缺少歌曲文件") + help},
        {kRingtone, {"-o", "x.wav"}, text(u8"quorvel-ringtone: 缺少歌曲文件") + help},
        {kRingtone, {"song.wav"}, text(u8"quorvel-ringtone: 缺少输出文件（-o）") + help},
        {kRingtone,
         {"song.wav", "extra.wav", "-o", "x.wav"},
         text(u8"quorvel-ringtone: 不认识的参数：extra.wav") + help},
        {kRingtone,
         {"song.wav", "-o", "x.wav", "--fade-in"},
         text(u8"quorvel-ringtone: --fade-in 后面要跟一个值（秒）") + help},
        {kRingtone,
         {"song.wav", "-o", "x.wav", "--start", "1", "--start", "2"},
         text(u8"quorvel-ringtone: --start 只能给一次") + help},
        {kSend, {}, text(u8"quorvel-send: 缺少要发送的铃声文件") + help},
        {kSend, {"a.m4r", "b.m4r"}, text(u8"quorvel-send: 不认识的参数：b.m4r") + help},
        {kSend,
         {"--minutes", "soon", "a.m4r"},
         text(u8"quorvel-send: --minutes 的值不对：soon") + help},
        {kSend,
         {"a.m4r", "--minutes"},
         text(u8"quorvel-send: --minutes 后面要跟一个值（分钟）") + help},
        {kSend,
         {"--minutes", "0", "a.m4r"},
         text(u8"quorvel-send: --minutes 要在 0.01 到 1440 之间\n")},
    };
    for (const auto& c : cases) {
        std::string given = std::filesystem::path(c.program).filename().string();
        for (const std::string& argument : c.arguments) given += " " + argument;
        const Ran ran = run(c.program, c.arguments);
        EXPECT_EQ(ran.status, 2) << given;
        EXPECT_EQ(ran.err, c.err) << given;
        EXPECT_EQ(ran.out, "") << given;
    }
    // Several cases name x.wav as their output and run inside folder_, so a file here would mean
    // that work began before the arguments were refused.
    EXPECT_FALSE(std::filesystem::exists(folder_ / "x.wav"));
}

TEST_F(Commands, HelpIsChineseInOneColumn) {
    for (const std::string& program : {kRingtone, kSend}) {
        const Ran ran = run(program, {"--help"});
        ASSERT_EQ(ran.status, 0) << program << ran.err;
        EXPECT_EQ(ran.err, "");
        const std::string name = std::filesystem::path(program).filename().string();
        EXPECT_NE(ran.out.find(text(u8"用法: ") + name + text(u8" [选项] 文件\n")),
                  std::string::npos)
            << ran.out;
        // Words that CLI11 puts into its help by default. One of them in the output means that a
        // piece of the help escaped translation.
        for (const char* english : {"Usage", "OPTIONS", "Options", "Positionals", "REQUIRED",
                                    "TEXT", "FLOAT", "INPUT", "FILE"})
            EXPECT_EQ(ran.out.find(english), std::string::npos) << english << " in\n" << ran.out;
        // Every option's line: its description starts at the same column,
        // counted in the terminal's columns (a CJK character takes two).
        std::istringstream lines(ran.out);
        size_t described = 0;
        for (std::string line; std::getline(lines, line);) {
            // Takes only lines indented by exactly two spaces, which begin with an option's or
            // argument's name. Headings have no indent, and continuation lines are indented
            // further.
            if (line.rfind("  ", 0) != 0 || line.size() < 3 || line[2] == ' ') continue;
            // One space may stand within the name part, between an option and its type, so only a
            // run of two marks its end.
            const size_t gap = line.find("  ", 2);
            ASSERT_NE(gap, std::string::npos) << line;
            const size_t description = line.find_first_not_of(' ', gap);
            ASSERT_NE(description, std::string::npos) << line;
            // The width of everything before the description, padding included. A byte offset
            // would differ from line to line, because a Chinese character takes three bytes but
            // two columns.
            EXPECT_EQ(cli_words::displayWidth(line.substr(0, description)), 30u) << line;
            ++described;
        }
        // Without this, help in which no line passed the filter would satisfy the loop without a
        // single check.
        EXPECT_GE(described, 5u) << ran.out;
    }
}

TEST_F(Commands, SayTheirVersionEvenBesideAMissingArgument) {
    for (const std::string& program : {kRingtone, kSend}) {
        const std::string name = std::filesystem::path(program).filename().string();
        // The second set lacks the song, which would otherwise be an error with status 2: the
        // question about the version comes first.
        for (const std::vector<std::string>& arguments :
             std::vector<std::vector<std::string>>{{"--version"}, {"-o", "x.wav", "--version"}}) {
            if (program == kSend && arguments.size() > 1) continue;  // it has no -o
            const Ran ran = run(program, arguments);
            EXPECT_EQ(ran.status, 0) << name << ran.err;
            // Searching backwards from position 0 can match only at the start, so this tests for a
            // prefix. The version number after the name is left open.
            EXPECT_EQ(ran.out.rfind(name + " ", 0), 0u) << ran.out;
            EXPECT_EQ(ran.err, "");
        }
    }
}

}  // namespace
