/*
 * Gives a CLI11 application its Chinese wording and turns the way its parse ended into an exit
 * status. parse() runs CLI11 and sorts what it throws: requests for help or the version go to
 * standard output, real failures to failureMessage(). That method chooses a sentence by the
 * dynamic type of the error, then fills it from what the application still holds after the failed
 * parse: option counts, results and leftover arguments. The labels that required() stores in
 * missing_ feed the same method, so they have to be registered before parsing.
 */
#include "cli_words/words.h"

#include "base/utf8_literal.h"
#include "cli_words/help_formatter.h"

#include <cstdio>
#include <memory>
#include <vector>

namespace cli_words {

namespace {

using base::utf8;

// The option whose name the message of CLI11 gives: the longest of the names
// it holds, so that --fade is not taken for --fade-in.
const CLI::Option* optionIn(const CLI::App& app, const std::string& message) {
    const CLI::Option* found = nullptr;
    size_t longest = 0;
    for (const CLI::Option* option : app.get_options()) {
        const std::string name = option->get_name();
        // The comparison is strict, so of two matching names of equal length the earlier option
        // stays. When no name occurs in the message the result is null, and failureMessage() tests
        // for that before it uses the option.
        if (!name.empty() && name.size() > longest && message.find(name) != std::string::npos) {
            found = option;
            longest = name.size();
        }
    }
    return found;
}

std::string joined(const std::vector<std::string>& values, const std::string& between) {
    std::string all;
    // The separator goes in only once something has been collected: "a" and "b" joined by a space
    // give "a b", and an empty list gives an empty string.
    for (const std::string& value : values) all += (all.empty() ? "" : between) + value;
    return all;
}

}  // namespace

Words::Words(CLI::App& app) : app_(app) {
    app_.formatter(std::make_shared<HelpFormatter>());
    // CLI11 copies these defaults into an option at the moment it is added. The group is therefore
    // set before the help flag, and a Words has to exist before the command adds its own options
    // if they are to appear under this heading.
    app_.option_defaults()->group(utf8(u8"选项"));
    app_.set_help_flag("-h,--help", utf8(u8"显示这份说明"));
    // The application keeps this object's address in the hook, so a copy of Words would not be the
    // one called. parse() does not pass through here; it builds its line itself.
    app_.failure_message([this](const CLI::App* failed, const CLI::Error& error) {
        return failed->get_name() + ": " + failureMessage(error) + "\n";
    });
}

CLI::Option* Words::required(CLI::Option* option, const std::string& what) {
    std::string said = utf8(u8"缺少") + what;
    if (option->nonpositional()) {
        // CLI11 stores names without their dashes, so they are put back here. An option that is
        // not positional has at least one short or long name, so front() on the long names is
        // reached only when there is one.
        const auto& shortNames = option->get_snames();
        said +=
            utf8(u8"（") +
            (shortNames.empty() ? "--" + option->get_lnames().front() : "-" + shortNames.front()) +
            utf8(u8"）");
    }
    // The option's address is the key, so a second call for the same option replaces its sentence.
    missing_[option] = said;
    return option->required();
}

void Words::version(const std::string& versionText) {
    app_.set_version_flag("--version", versionText, utf8(u8"显示版本"));
}

std::string Words::failureMessage(const CLI::Error& error) const {
    const std::string what = error.what();
    const std::string help = utf8(u8"，用法见 --help");
    const CLI::Option* option = optionIn(app_, what);
    // How the message names an option: by its long name, or a positional by
    // what it holds.
    auto nameOf = [&](const CLI::Option* named) {
        if (named->nonpositional()) return named->get_name(false, true);
        if (!named->get_description().empty()) return named->get_description();
        return named->get_name(true, false);
    };

    if (dynamic_cast<const CLI::RequiredError*>(&error)) {
        // The first one missing, as CLI11 looks for them: one at a time.
        for (const CLI::Option* candidate : app_.get_options()) {
            if (!candidate->get_required() || candidate->count() != 0) continue;
            // A sentence registered through required() comes first; an option marked required
            // directly on CLI11 is described by nameOf() instead.
            if (const auto said = missing_.find(candidate); said != missing_.end())
                return said->second + help;
            return utf8(u8"缺少") + nameOf(candidate) + help;
        }
        // Reached when no option of this application is itself missing, for instance when CLI11
        // wanted a subcommand.
        return utf8(u8"缺少必需的参数") + help;
    }
    if (dynamic_cast<const CLI::ExtrasError*>(&error)) {
        // In the order given (CLI11's message turns them round).
        const std::vector<std::string> extras = app_.remaining();
        return utf8(u8"不认识的参数：") + (extras.empty() ? what : joined(extras, " ")) + help;
    }
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) && option) {
        // Three mistakes share this error type. Two results where at most one is expected (2 > 1)
        // mean a repeated option; a type size of 0 means a flag that was handed a value; what
        // remains is an option without its value. The sign is tested first because a negative
        // maximum would turn into a huge number in the cast.
        if (option->get_expected_max() >= 0 &&
            option->results().size() > static_cast<size_t>(option->get_expected_max()) &&
            option->get_type_size() != 0)
            return nameOf(option) + utf8(u8" 只能给一次") + help;
        if (option->get_type_size() == 0) return nameOf(option) + utf8(u8" 后面不带值") + help;
        // The cast gives null if the application's formatter has been replaced by another kind;
        // the message then simply leaves out the type.
        const auto* formatter = dynamic_cast<const HelpFormatter*>(app_.get_formatter().get());
        const std::string type = formatter ? formatter->typeName(option->get_type_name()) : "";
        return nameOf(option) + utf8(u8" 后面要跟一个值") +
               (type.empty() ? "" : utf8(u8"（") + type + utf8(u8"）")) + help;
    }
    if ((dynamic_cast<const CLI::ConversionError*>(&error) ||
         dynamic_cast<const CLI::ValidationError*>(&error)) &&
        option) {
        // With what it takes, where a validator says more than the type
        // in the help (a range, a set of words).
        const std::vector<std::string>& given = option->results();
        const auto* formatter = dynamic_cast<const HelpFormatter*>(app_.get_formatter().get());
        const std::string type = formatter ? formatter->typeName(option->get_type_name()) : "";
        // CLI11 appends a validator's description to the type after a colon, as in "INT:INT in [0
        // - 100]". A plain "INT" has no colon, and the hint is left out.
        const bool validated = option->get_type_name().find(':') != std::string::npos;
        return nameOf(option) + utf8(u8" 的值不对") +
               (given.empty() ? "" : utf8(u8"：") + joined(given, " ")) +
               (validated && !type.empty() ? utf8(u8"（") + type + utf8(u8"）") : "") + help;
    }
    if (dynamic_cast<const CLI::RequiresError*>(&error)) {
        // The separator is 10 characters long with its two spaces, hence at + 10 below. In "--a
        // requires --b" it is found at 3, so the names are the first 3 characters and everything
        // from 13 on. Text of another shape falls through to the general sentence at the end.
        const size_t at = what.find(" requires ");
        if (at != std::string::npos)
            return what.substr(0, at) + utf8(u8" 要和 ") + what.substr(at + 10) +
                   utf8(u8" 一起用") + help;
    }
    if (dynamic_cast<const CLI::ExcludesError*>(&error)) {
        const size_t at = what.find(" excludes ");
        if (at != std::string::npos)
            return what.substr(0, at) + utf8(u8" 不能和 ") + what.substr(at + 10) +
                   utf8(u8" 一起用") + help;
    }
    return utf8(u8"参数有误") + (option ? utf8(u8"：") + nameOf(option) : "") + help;
}

std::optional<int> Words::parse(int argc, const char* const* argv) {
    try {
        // The help and version exceptions derive from CLI::ParseError, so their handlers must stay
        // ahead of the general one; otherwise --help would be reported as a failure with
        // kWrongArguments.
        app_.parse(argc, argv);
        return std::nullopt;
    } catch (const CLI::CallForHelp&) {
        std::fputs(app_.help().c_str(), stdout);
        return 0;
    } catch (const CLI::CallForAllHelp&) {
        std::fputs(app_.help("", CLI::AppFormatMode::All).c_str(), stdout);
        return 0;
    } catch (const CLI::CallForVersion& asked) {
        std::printf("%s\n", asked.what());
        return 0;
    } catch (const CLI::ParseError& error) {
        std::fprintf(stderr, "%s: %s\n", app_.get_name().c_str(), failureMessage(error).c_str());
        return kWrongArguments;
    }
}

}  // namespace cli_words
