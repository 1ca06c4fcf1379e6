// CLI11's help in Chinese, its columns lined up by display width: CLI11
// pads by bytes, so that a name or type in Chinese (three bytes a character,
// two columns) pushed its description out of line. A positional shows its
// type as its name (用法: quorvel-send [选项] 文件), an option its type after
// its names, with its marks (（必需）, what it needs or excludes) in Chinese.
#pragma once

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

namespace cli_words {

class HelpFormatter : public CLI::Formatter {
public:
    HelpFormatter();

    std::string make_option(const CLI::Option* option, bool positional) const override;
    std::string make_option_name(const CLI::Option* option, bool positional) const override;
    std::string make_option_opts(const CLI::Option* option) const override;
    std::string make_description(const CLI::App* app) const override;
    std::string make_subcommand(const CLI::App* sub) const override;

    // A type name in Chinese: CLI11's own (TEXT, FLOAT, a validator's
    // FILE or "INT in [0 - 10]") translated, any other as it stands.
    [[nodiscard]] std::string typeName(const std::string& type) const;

    // NAME padded to the description's column, then the description, its
    // further lines indented to the same column.
    [[nodiscard]] std::string twoColumns(const std::string& name,
                                         const std::string& description) const;
};

}  // namespace cli_words
