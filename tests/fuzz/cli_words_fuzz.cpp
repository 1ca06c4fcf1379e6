// A command's arguments, any bytes: CLI11's parse over a command shaped as
// the maker's either takes them or fails with one Chinese line that ends in
// the pointer to --help; the help renders whatever was given.
#include "cli_words/words.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string text(const char8_t* utf8) { return reinterpret_cast<const char*>(utf8); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Up to 32 arguments, split at NUL bytes.
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> arguments{"test-command"};
    for (size_t at = 0; at <= bytes.size() && arguments.size() < 33;) {
        const size_t end = std::min(bytes.find('\0', at), bytes.size());
        arguments.push_back(bytes.substr(at, end - at));
        at = end + 1;
    }
    std::vector<const char*> argv;
    for (const std::string& argument : arguments) argv.push_back(argument.c_str());

    CLI::App app(text(u8"测试用的命令。"), "test-command");
    cli_words::Words words(app);
    std::string input, output, start;
    double minutes = 0;
    int count = 0;
    bool keep = false, quiet = false;
    words.required(app.add_option("INPUT", input, text(u8"歌曲文件"))->type_name(text(u8"文件")),
                   text(u8"歌曲文件"));
    words.required(app.add_option("-o,--output", output, text(u8"铃声文件")), text(u8"输出文件"));
    app.add_option("--start", start, text(u8"开始时间"));
    app.add_option("--minutes", minutes, text(u8"分钟数"));
    app.add_option("--count", count, text(u8"个数"))->check(CLI::Range(0, 10));
    CLI::Option* keepFlag = app.add_flag("--keep", keep, text(u8"留着"));
    app.add_flag("-q,--quiet", quiet, text(u8"不说话"))->excludes(keepFlag);
    words.version("test-command 1.0");
    try {
        app.parse(static_cast<int>(argv.size()), argv.data());
    } catch (const CLI::Success&) {
        if (app.help().empty()) std::abort();
    } catch (const CLI::ParseError& error) {
        const std::string message = words.failureMessage(error);
        const std::string tail = text(u8"，用法见 --help");
        if (message.size() <= tail.size() ||
            message.compare(message.size() - tail.size(), tail.size(), tail) != 0)
            std::abort();
    }
    return 0;
}
