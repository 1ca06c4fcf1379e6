// Starting another program, never through a shell.
#pragma once

#include "platform/text.h"

#include <filesystem>
#include <vector>

namespace platform {

// Starts the program with the arguments (GBK texts, handed on in the system's
// UTF-8) as a process of its own that outlives this one; it is never waited
// for and leaves no zombie. Returns once it has been started: false when it
// could not be.
[[nodiscard]] bool startDetached(const std::filesystem::path& program,
                                 const std::vector<Text>& arguments);

}  // namespace platform
