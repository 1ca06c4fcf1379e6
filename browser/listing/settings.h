// Quorvel's named settings: the web addresses and hosts it uses, and the
// About window's maker lines and site captions. Each has a compiled default
// and may be overridden by the environment variable of its name, whose UTF-8
// value is converted to GBK text. The list is cmake/Settings.cmake's.
#pragma once

#include "platform/text.h"
#include "setting_table.h"

namespace listing {

enum class Setting {
#define QUORVEL_SETTING_NAME(name, variable, fallback) name,
    QUORVEL_SETTINGS(QUORVEL_SETTING_NAME)
#undef QUORVEL_SETTING_NAME
};

// The setting's value as GBK text: the environment's when it is set, else the default.
[[nodiscard]] platform::Text setting(Setting setting);

// The name of the environment variable that overrides it.
[[nodiscard]] const char* settingVariable(Setting setting);

}  // namespace listing
