/*
 * Resolves a setting in two steps: a switch maps the enumerator to an environment variable's name
 * and a compiled default, then the lookup picks one of the two and converts it from UTF-8. Nothing
 * is cached, so each call reads the environment again and builds a new text.
 */
#include "platform/settings.h"

#include "platform/codepage.h"
#include "setting_defaults.h"

#include <cstdlib>

namespace platform {
namespace {

struct Entry {
    const char* variable;
    const char* fallback;
};

Entry entry(Setting setting) {
    namespace d = defaults;
    // With no default label, a compiler that checks switches over enums can report an enumerator
    // added without its case.
    switch (setting) {
        case Setting::catalogueHost: return {"QUORVEL_CATALOGUE_HOST", d::catalogueHost};
        case Setting::downloadServiceHost:
            return {"QUORVEL_DOWNLOAD_SERVICE_HOST", d::downloadServiceHost};
        case Setting::makerSiteAddress: return {"QUORVEL_MAKER_SITE_ADDRESS", d::makerSiteAddress};
        case Setting::playerPageAddress:
            return {"QUORVEL_PLAYER_PAGE_ADDRESS", d::playerPageAddress};
        case Setting::blankPageAddress: return {"QUORVEL_BLANK_PAGE_ADDRESS", d::blankPageAddress};
        case Setting::homePageAddress: return {"QUORVEL_HOME_PAGE_ADDRESS", d::homePageAddress};
        case Setting::moreSoftwareAddress:
            return {"QUORVEL_MORE_SOFTWARE_ADDRESS", d::moreSoftwareAddress};
        case Setting::supportAuthorAddress:
            return {"QUORVEL_SUPPORT_AUTHOR_ADDRESS", d::supportAuthorAddress};
        case Setting::latestVersionAddress:
            return {"QUORVEL_LATEST_VERSION_ADDRESS", d::latestVersionAddress};
        case Setting::otherSiteAddress1: return {"QUORVEL_OTHER_SITE_ADDRESS1", d::otherSiteAddress1};
        case Setting::otherSiteAddress2: return {"QUORVEL_OTHER_SITE_ADDRESS2", d::otherSiteAddress2};
        case Setting::otherSiteAddress3: return {"QUORVEL_OTHER_SITE_ADDRESS3", d::otherSiteAddress3};
        case Setting::otherSiteAddress4: return {"QUORVEL_OTHER_SITE_ADDRESS4", d::otherSiteAddress4};
        case Setting::contactLine: return {"QUORVEL_CONTACT_LINE", d::contactLine};
        case Setting::emailLine: return {"QUORVEL_EMAIL_LINE", d::emailLine};
        case Setting::otherSiteCaption1: return {"QUORVEL_OTHER_SITE_CAPTION1", d::otherSiteCaption1};
        case Setting::otherSiteCaption2: return {"QUORVEL_OTHER_SITE_CAPTION2", d::otherSiteCaption2};
        case Setting::otherSiteCaption3: return {"QUORVEL_OTHER_SITE_CAPTION3", d::otherSiteCaption3};
        case Setting::otherSiteCaption4: return {"QUORVEL_OTHER_SITE_CAPTION4", d::otherSiteCaption4};
    }
    // Reached only by a value that matches no case; without this return the function would run off
    // its end, which is undefined behaviour.
    return {"", ""};
}

}  // namespace

Text setting(Setting setting) {
    const Entry e = entry(setting);
    // A variable set to nothing still gives a non-null pointer, so it replaces the default; only
    // an absent one falls through.
    if (const char* value = std::getenv(e.variable)) return utf8ToGbk(value);
    // The default takes the same conversion, so it has to be UTF-8 too.
    return utf8ToGbk(e.fallback);
}

}  // namespace platform
