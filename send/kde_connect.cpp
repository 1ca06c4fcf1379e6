/*
 * Runs kdeconnect-cli through the platform's runner and turns its text output into devices.
 * Listing goes from the PATH check to a bounded run to the line parser, and any failure on the way
 * gives an empty list. Sharing hands the run's result straight to the caller, so that it can tell
 * the fault or exit status apart.
 */
#include "send/kde_connect.h"

#include "platform/process.h"

#include <unistd.h>

#include <cstdlib>

namespace sending {
namespace {

constexpr const char* kProgram = "kdeconnect-cli";
constexpr size_t kOutputLimit = 64 * 1024;

}  // namespace

CommandResult runCommand(const std::vector<std::string>& arguments, std::chrono::milliseconds limit,
                         bool withErrors, std::stop_token stop) {
    platform::RunOptions options;
    options.limit = limit;
    options.errors = withErrors;
    options.outputLimit = kOutputLimit;
    options.stop = std::move(stop);
    platform::RunResult run = platform::runProgram(arguments, options);
    if (run.end == platform::RunResult::End::notStarted)
        return base::fail(
            CommandFault::notStarted,
            (arguments.empty() ? std::string() : arguments[0]) + base::utf8(u8" 无法启动"));
    // The message gives whole seconds, rounded down: a limit of 1500 ms reads as 1.
    if (run.end == platform::RunResult::End::timedOut)
        return base::fail(
            CommandFault::timedOut,
            std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count()) +
                base::utf8(u8" 秒内没有完成，已停止"));
    // A run ended by a signal or by the stop token is still an output, not a fault, so callers
    // must test exitCode as well as the result.
    const bool exited = run.end == platform::RunResult::End::exited;
    return CommandOutput{exited ? run.exitCode : -1, std::move(run.output)};
}

std::vector<KdeDevice> parseDevices(std::string_view output) {
    std::vector<KdeDevice> devices;
    while (!output.empty()) {
        const size_t end = output.find('\n');
        // Without a newline end is npos, and substr takes all that is left, so a last unterminated
        // line is read too.
        std::string_view line = output.substr(0, end);
        output = end == std::string_view::npos ? std::string_view() : output.substr(end + 1);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
        // Only the first space splits, so names keep theirs: "ab_1 My Phone" gives the id "ab_1"
        // and the name "My Phone".
        const size_t space = line.find(' ');
        // Skips blank lines, lines starting with a space, and an id without a name.
        if (space == 0 || space == std::string_view::npos || space + 1 >= line.size()) continue;
        const std::string_view id = line.substr(0, space);
        // An id is letters, digits and _ or - (KDE Connect's own are hex with _).
        bool plain = true;
        for (const char c : id)
            plain = plain && ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
                              (c >= 'A' && c <= 'Z') || c == '_' || c == '-');
        // Drops other lines of text whose first word has punctuation, such as "Note: none".
        if (!plain) continue;
        devices.push_back({std::string(id), std::string(line.substr(space + 1))});
    }
    return devices;
}

bool kdeConnectPresent() {
    const char* path = std::getenv("PATH");
    if (path == nullptr) return false;
    std::string_view folders = path;
    while (true) {
        const size_t colon = folders.find(':');
        const std::string_view folder = folders.substr(0, colon);
        // Empty entries of PATH, as in "/bin::/usr/bin", are passed over.
        if (!folder.empty()) {
            const std::string candidate = std::string(folder) + "/" + kProgram;
            if (::access(candidate.c_str(), X_OK) == 0) return true;
        }
        if (colon == std::string_view::npos) return false;
        folders.remove_prefix(colon + 1);
    }
}

std::vector<KdeDevice> availableDevices(std::stop_token stop) {
    if (!kdeConnectPresent()) return {};
    // Standard error is left out, so its messages are not parsed as devices.
    const CommandResult result = runCommand({kProgram, "--list-available", "--id-name-only"},
                                            std::chrono::seconds(10), false, std::move(stop));
    if (!result || result->exitCode != 0) return {};
    return parseDevices(result->output);
}

CommandResult shareToDevice(const KdeDevice& device, const std::filesystem::path& file,
                            std::stop_token stop) {
    // The path is one argument of its own and no shell splits it, so spaces in it need no quoting.
    // Standard error is kept, so the caller has the command's own words when sharing fails.
    return runCommand({kProgram, "--device", device.id, "--share", file.string()}, kShareLimit,
                      true, std::move(stop));
}

}  // namespace sending
