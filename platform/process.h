// Starting another program, never through a shell.
#pragma once

#include "platform/text.h"

#include <filesystem>
#include <string>
#include <vector>

namespace platform {

// Starts the program with the arguments (GBK texts, handed on in the system's
// UTF-8) as a process of its own that outlives this one; it is never waited
// for and leaves no zombie. Returns once it has been started: false when it
// could not be. environment holds NAME=value entries that the program gets on
// top of this one's environment, in place of those of the same names.
[[nodiscard]] bool startDetached(const std::filesystem::path& program,
                                 const std::vector<Text>& arguments,
                                 const std::vector<std::string>& environment = {});

}  // namespace platform
