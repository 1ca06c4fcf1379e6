#include "browser/shell/desktop.h"

#include "exui/qtext.h"
#include "platform/process.h"

#include <QDesktopServices>
#include <QUrl>

namespace shell {

Desktop& desktop() {
    static Desktop instance{
        [](const platform::Text& address) {
            (void)QDesktopServices::openUrl(QUrl::fromUserInput(exui::qstr(address)));
        },
        [](const std::filesystem::path& program, const std::vector<platform::Text>& arguments) {
            (void)platform::startDetached(program, arguments);
        }};
    return instance;
}

void openLink(const platform::Text& address) { desktop().open(address); }

void openOutsideAddress(const platform::Text& address) {
    const QString scheme = QUrl(exui::qstr(address)).scheme().toLower();
    if (scheme == "http" || scheme == "https" || scheme == "ftp") desktop().open(address);
}

void startProgram(const std::filesystem::path& program,
                  const std::vector<platform::Text>& arguments) {
    desktop().start(program, arguments);
}

}  // namespace shell
