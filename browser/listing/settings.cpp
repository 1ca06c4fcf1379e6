/*
 * Looks a setting up in a table by its enumerator and converts the environment's value, or else
 * the compiled default, from UTF-8 to GBK.
 */
#include "browser/listing/settings.h"

#include <cstdlib>

namespace listing {
namespace {

struct Entry {
    const char* variable;
    const char* fallback;  // UTF-8
};

// Expanded from the same list as the Setting enum, so an enumerator's value is its index here.
constexpr Entry kEntries[] = {
#define QUORVEL_SETTING_ENTRY(name, variable, fallback) {variable, fallback},
    QUORVEL_SETTINGS(QUORVEL_SETTING_ENTRY)
#undef QUORVEL_SETTING_ENTRY
};

const Entry& entry(Setting setting) { return kEntries[static_cast<size_t>(setting)]; }

}  // namespace

platform::Text setting(Setting setting) {
    const Entry& e = entry(setting);
    const char* value = std::getenv(e.variable);
    return platform::utf8ToGbk(value != nullptr ? value : e.fallback);
}

const char* settingVariable(Setting setting) { return entry(setting).variable; }

}  // namespace listing
