// The named settings: web addresses and hosts that the program uses, and the
// About window's maker lines and site captions. Each has
// a compiled default and may be overridden by the environment variable
// QUORVEL_<NAME>, whose UTF-8 value is converted to GBK text.
#pragma once

#include "platform/text.h"

namespace platform {

enum class Setting {
    catalogueHost,
    downloadServiceHost,
    makerSiteAddress,
    playerPageAddress,
    blankPageAddress,
    homePageAddress,
    moreSoftwareAddress,
    supportAuthorAddress,
    latestVersionAddress,
    otherSiteAddress1,
    otherSiteAddress2,
    otherSiteAddress3,
    otherSiteAddress4,
    contactLine,
    emailLine,
    otherSiteCaption1,
    otherSiteCaption2,
    otherSiteCaption3,
    otherSiteCaption4,
};

// The setting's value as GBK text: the environment's when it is set, else the default.
[[nodiscard]] Text setting(Setting setting);

}  // namespace platform
