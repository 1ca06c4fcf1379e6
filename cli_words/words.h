// The words of a command built on CLI11, in Chinese: its help (HelpFormatter),
// its labels and the help flag, and every failure of the parse said by its
// kind, in one line naming the one argument that is wrong or missing
// (缺少输出文件（-o），用法见 --help). quorvel-ringtone and quorvel-send
// both speak through it, so that a new option of either is in Chinese as
// soon as its own description is.
#pragma once

#include <CLI/CLI.hpp>

#include <map>
#include <optional>
#include <string>

namespace cli_words {

// The exit status of arguments that a command cannot take.
inline constexpr int kWrongArguments = 2;

class Words {
public:
    // Gives APP the Chinese help, its help flag (-h, --help), its options'
    // group (选项) and the failure message that CLI::App::exit prints.
    // APP must outlive the Words, and the Words every parse.
    explicit Words(CLI::App& app);
    Words(const Words&) = delete;
    Words& operator=(const Words&) = delete;

    // Marks OPTION required; when it is missing the failure says
    // "缺少" + WHAT, and for an option its shortest name after it:
    // required(o, "输出文件") says 缺少输出文件（-o）.
    CLI::Option* required(CLI::Option* option, const std::string& what);

    // --version, which prints TEXT and succeeds, also beside a missing argument.
    void version(const std::string& text);

    // The failure in Chinese, without the command's name.
    [[nodiscard]] std::string failureMessage(const CLI::Error& error) const;

    // Parses the arguments. Empty when the command goes on; otherwise the
    // exit status, the help or the version said on standard output (0) or
    // the failure as "NAME: MESSAGE" on standard error (kWrongArguments).
    [[nodiscard]] std::optional<int> parse(int argc, const char* const* argv);

private:
    CLI::App& app_;
    std::map<const CLI::Option*, std::string> missing_;
};

}  // namespace cli_words
