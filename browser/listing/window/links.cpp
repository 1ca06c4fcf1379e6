/*
 * Connects the main window's link buttons: one opens the About window, and the others each open
 * the address that their setting holds at the time of the click.
 */
#include "browser/listing/window/links.h"

#include "browser/listing/settings.h"
#include "browser/listing/window/about_window.h"
#include "browser/listing/window/main_window.h"
#include "browser/shared/desktop.h"

namespace shell {

void connectLinks(MainWindow& window) {
    QObject::connect(window.aboutButton, &QPushButton::clicked, &window, [] { openAboutWindow(); });
    using listing::Setting;
    const std::pair<exui::Button*, Setting> links[] = {
        {window.moreSoftwareButton, Setting::moreSoftwareAddress},
        {window.supportAuthorButton, Setting::supportAuthorAddress},
        {window.latestVersionButton, Setting::latestVersionAddress},
    };
    // Each handler copies its enumerator, because the links array ends with this function.
    for (const auto& [button, address] : links)
        QObject::connect(button, &QPushButton::clicked, &window,
                         [address = address] { openLink(listing::setting(address)); });
}

}  // namespace shell
