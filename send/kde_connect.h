// KDE Connect's command, kdeconnect-cli, where it is on PATH: the paired
// devices it can reach, and sharing a file to one. Run without a shell and
// bounded in time; call off the UI thread.
#pragma once

#include "base/error.h"

#include <chrono>
#include <filesystem>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace sending {

struct KdeDevice {
    std::string id;
    std::string name;
    friend bool operator==(const KdeDevice&, const KdeDevice&) = default;
};

// What a command that ran said: its exit status, and its output.
struct CommandOutput {
    int exitCode = -1;   // -1 when it did not end by itself (a signal, the stop asked for)
    std::string output;  // standard output (and error, when asked), at most 64 KiB
};

enum class CommandFault {
    notStarted,  // it could not be started at all
    timedOut,    // killed (and reaped) at the limit
};

// The command's output, or why it has none; the message is a clause for
// the user ("kdeconnect-cli 无法启动").
using CommandResult = base::Result<CommandOutput, CommandFault>;

// Runs the program (looked up on PATH) with the arguments through the
// platform's runner: killed and reaped at the limit or when stop is asked
// for. Standard error goes with the output when withErrors, else nowhere.
[[nodiscard]] CommandResult runCommand(const std::vector<std::string>& arguments,
                                       std::chrono::milliseconds limit, bool withErrors = true,
                                       std::stop_token stop = {});

// The lines "ID NAME" of `kdeconnect-cli --list-available --id-name-only`.
[[nodiscard]] std::vector<KdeDevice> parseDevices(std::string_view output);

// Whether kdeconnect-cli is an executable file in a folder of PATH.
[[nodiscard]] bool kdeConnectPresent();

// The reachable paired devices; none when the command is missing or fails.
[[nodiscard]] std::vector<KdeDevice> availableDevices(std::stop_token stop = {});

// How long a share may take before it is given up.
inline constexpr std::chrono::seconds kShareLimit{60};

// kdeconnect-cli --device ID --share FILE, within kShareLimit.
[[nodiscard]] CommandResult shareToDevice(const KdeDevice& device,
                                          const std::filesystem::path& file,
                                          std::stop_token stop = {});

}  // namespace sending
