#include "browser/shell/preview_window.h"

#include "browser/listing/settings.h"
#include "exui/controls.h"
#include "exui/qtext.h"

#include <QWebEngineSettings>
#include <QWebEngineView>

namespace shell {

using namespace platform::literals;

PreviewWindow::PreviewWindow(QWidget* owner) : exui::SkinWindow(owner) {
    setObjectName(exui::qstr("试听窗口"_gbk));
    setTitle("铃声试听"_gbk);
    setSkinCaption("铃声试听"_gbk);
    setFixedSize(481, 106);
    move(50, 50);
    closesOnEscape = true;
    onCloseRequest = [this] { return onPreviewCloseRequest(); };
}

void PreviewWindow::setAddress(const platform::Text& address) {
    if (browser == nullptr) {
        browser = new QWebEngineView(this);
        exui::place(browser, "超文本浏览框1"_gbk, {6, 26, 468, 71});
        // A preview plays as soon as its player page has loaded.
        browser->settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
        browser->show();
    }
    browser->setUrl(QUrl(exui::qstr(address)));
}

platform::Text PreviewWindow::address() const {
    return browser ? exui::gbk(browser->url().toString()) : platform::Text();
}

bool PreviewWindow::onPreviewCloseRequest() {
    // Before the first preview there is no player page to leave.
    if (browser != nullptr) setAddress(listing::setting(listing::Setting::blankPageAddress));
    hide();
    return false;
}

}  // namespace shell
