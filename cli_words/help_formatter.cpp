/*
 * Supplies the pieces from which CLI11 puts its help text together. The constructor fills the
 * label table, which typeName and the option marks read later through get_label. Options and
 * subcommands both end in twoColumns, which pads by terminal columns instead of bytes. CLI11 calls
 * the make_ overrides itself, and what is not overridden here keeps its own form.
 */
#include "cli_words/help_formatter.h"

#include "base/utf8_literal.h"
#include "cli_words/display_width.h"

#include <string_view>

namespace cli_words {

namespace {

using base::utf8;

// Gives "--a、--b" for two options. The set is ordered by pointer, so the names need not come in
// the order in which the options were declared.
std::string joinedNames(const std::set<CLI::Option*>& options) {
    std::string names;
    for (const CLI::Option* option : options) {
        if (!names.empty()) names += utf8(u8"、");
        names += option->get_name();
    }
    return names;
}

}  // namespace

// Keys must match CLI11's words exactly, brackets included: get_label gives back a key it does not
// find, which would leave the English word in the help.
HelpFormatter::HelpFormatter() {
    label("Usage", utf8(u8"用法"));
    label("OPTIONS", utf8(u8"选项"));
    label("Positionals", utf8(u8"参数"));
    label("REQUIRED", utf8(u8"（必需）"));
    label("SUBCOMMAND", utf8(u8"子命令"));
    label("SUBCOMMANDS", utf8(u8"子命令"));
    label("Env", utf8(u8"环境变量"));
    label("Needs", utf8(u8"要和它一起用"));
    label("Excludes", utf8(u8"不能和它一起用"));
    // CLI11's type names and its validators' names.
    label("TEXT", utf8(u8"文字"));
    label("INT", utf8(u8"整数"));
    label("UINT", utf8(u8"非负整数"));
    label("FLOAT", utf8(u8"数"));
    label("NUMBER", utf8(u8"数"));
    label("CHAR", utf8(u8"字符"));
    label("BOOLEAN", utf8(u8"是否"));
    label("ENUM", utf8(u8"选项值"));
    label("COMPLEX", utf8(u8"复数"));
    label("FILE", utf8(u8"已有的文件"));
    label("DIR", utf8(u8"已有的文件夹"));
    label("PATH(existing)", utf8(u8"已有的路径"));
    label("PATH(non-existing)", utf8(u8"还没有的路径"));
    label("IPV4", utf8(u8"IPv4 地址"));
    label("POSITIVE", utf8(u8"正数"));
    label("NONNEGATIVE", utf8(u8"非负数"));
}

std::string HelpFormatter::typeName(const std::string& type) const {
    // A type and its validators' names, joined by ':' ("FLOAT:POSITIVE").
    std::string named;
    // The piece before this one, untranslated, to compare with a range's type and to recognise a
    // set of words.
    std::string previous;
    std::string_view rest = type;
    while (true) {
        const size_t colon = rest.find(':');
        const std::string raw(rest.substr(0, colon));
        std::string part;
        // A range: "INT in [0 - 10]", its type said once ("INT:INT in [0 - 10]").
        if (const size_t in = raw.find(" in ["); in != std::string::npos && raw.back() == ']') {
            // Cuts out what stands between " in [" (five characters) and the closing bracket: "INT
            // in [0 - 10]" has 15 characters with in at 3, so 6 are taken, "0 - 10".
            std::string bounds = raw.substr(in + 5, raw.size() - in - 6);
            // Searching for the dash with its spaces leaves minus signs alone: "-5 - 5" becomes
            // "-5 到 5".
            if (const size_t dash = bounds.find(" - "); dash != std::string::npos)
                bounds = bounds.substr(0, dash) + utf8(u8" 到 ") + bounds.substr(dash + 3);
            const std::string rangeType = raw.substr(0, in);
            // "INT:INT in [0 - 10]" gives "整数，0 到 10"; a range without its type before it, "FLOAT
            // in [0 - 1]", gives "数，0 到 1".
            part = rangeType == previous ? bounds : get_label(rangeType) + utf8(u8"，") + bounds;
        } else if (raw.size() >= 2 && raw.front() == '{' && raw.back() == '}' &&
                   previous == "TEXT") {
            // A set of words (IsMember): the words say the type.
            part = raw;
            // Drops the "文字" already collected, so "TEXT:{a,b}" shows as "{a,b}". After another
            // type the set is added instead: "INT:{1,2}" gives "整数，{1,2}".
            named.clear();
        } else {
            part = get_label(raw);
        }
        previous = raw;
        if (!part.empty()) named += named.empty() ? part : utf8(u8"，") + part;
        // Must come before the prefix is removed: npos + 1 wraps to 0, so nothing would be removed
        // and the loop would not end.
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return named;
}

std::string HelpFormatter::twoColumns(const std::string& name,
                                      const std::string& description) const {
    std::string out = "  " + name;
    // The two leading spaces count too: "  文件" is 8 bytes but 6 columns, so a column width of 30
    // leaves 24 spaces to add.
    const size_t width = displayWidth(out);
    if (!description.empty()) {
        const std::string indent(column_width_, ' ');
        // A name that exactly fills the column also moves its description to the next line, as no
        // space would be left between them. The test also keeps the unsigned subtraction below
        // from wrapping.
        if (width >= column_width_)
            out += "\n" + indent;
        else
            out += std::string(column_width_ - width, ' ');
        // Going byte by byte is enough, since in UTF-8 a newline byte is never part of a longer
        // character.
        for (const char c : description) {
            out += c;
            if (c == '\n') out += indent;
        }
    }
    return out + "\n";
}

std::string HelpFormatter::make_option(const CLI::Option* option, bool positional) const {
    return twoColumns(make_option_name(option, positional) + make_option_opts(option),
                      make_option_desc(option));
}

std::string HelpFormatter::make_option_name(const CLI::Option* option, bool positional) const {
    // A type size of 0 means that no value is taken; then, or without a type name, CLI11's own
    // naming is used.
    if (option->get_positional() && option->get_type_size() != 0 &&
        !option->get_type_name().empty())
        return typeName(option->get_type_name());
    return CLI::Formatter::make_option_name(option, positional);
}

std::string HelpFormatter::make_option_opts(const CLI::Option* option) const {
    // An option text set by the program replaces all the marks built below, the default and the
    // required mark included.
    if (!option->get_option_text().empty()) return " " + option->get_option_text();
    std::string out;
    if (option->get_type_size() != 0) {
        if (!option->nonpositional()) {
            // Its type is its name already.
        } else if (!option->get_type_name().empty()) {
            out += " " + typeName(option->get_type_name());
        }
        if (!option->get_default_str().empty())
            out += utf8(u8"（默认 ") + option->get_default_str() + utf8(u8"）");
        // The largest expected count stands for "no limit", so it is tested before the minimum and
        // shown as dots, not as a number.
        if (option->get_expected_max() == CLI::detail::expected_max_vector_size)
            out += " ...";
        else if (option->get_expected_min() > 1)
            out += " x " + std::to_string(option->get_expected());
        if (option->get_required()) out += get_label("REQUIRED");
    }
    // From here on the marks stand outside the type size test, so flags get them as well.
    if (!option->get_envname().empty())
        out += utf8(u8"（") + get_label("Env") + " " + option->get_envname() + utf8(u8"）");
    if (!option->get_needs().empty())
        out += utf8(u8"（") + get_label("Needs") + utf8(u8"：") + joinedNames(option->get_needs()) +
               utf8(u8"）");
    if (!option->get_excludes().empty())
        out += utf8(u8"（") + get_label("Excludes") + utf8(u8"：") +
               joinedNames(option->get_excludes()) + utf8(u8"）");
    return out;
}

std::string HelpFormatter::make_description(const CLI::App* app) const {
    std::string description = app->get_description();
    const size_t least = app->get_require_option_min();
    const size_t most = app->get_require_option_max();
    // A maximum of 0 means no upper limit. The equal case comes first because it would also pass
    // the next test: 2 and 2 ask for "2 个", 1 and 3 for "1 到 3 个", and a minimum of 1 alone for at
    // least one.
    if (most == least && least > 0)
        description += utf8(u8"\n（下面的选项要给出 ") + std::to_string(least) + utf8(u8" 个）");
    else if (most > 0 && least > 0)
        description += utf8(u8"\n（下面的选项要给出 ") + std::to_string(least) + utf8(u8" 到 ") +
                       std::to_string(most) + utf8(u8" 个）");
    else if (most > 0)
        description += utf8(u8"\n（下面的选项最多给出 ") + std::to_string(most) + utf8(u8" 个）");
    else if (least > 0)
        description +=
            utf8(u8"\n（下面的选项至少要给出 ") + std::to_string(least) + utf8(u8" 个）");
    // An empty description stays empty, so that it adds no blank line to the help.
    return description.empty() ? std::string() : description + "\n";
}

std::string HelpFormatter::make_subcommand(const CLI::App* sub) const {
    // Passing true makes CLI11 include the subcommand's aliases in the name.
    return twoColumns(sub->get_display_name(true), sub->get_description());
}

}  // namespace cli_words
