// KDE Connect's command, kdeconnect-cli, where it is on PATH: the paired
// devices it can reach, and sharing a file to one. Run without a shell and
// bounded in time; call off the UI thread.
#pragma once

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

struct CommandResult {
    bool ran = false;       // started and ended by itself within the time
    int exitCode = -1;      // when it ran
    std::string output;     // standard output (and error, when asked), at most 64 KiB
    bool started = false;   // false: it could not be started at all
    bool timedOut = false;  // killed (and reaped) at the limit
};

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
