#include "browser/shell/preview_window.h"

#include "browser/listing/settings.h"
#include "exui/controls.h"
#include "exui/qtext.h"

#include <QWebEngineSettings>
#include <QWebEngineView>

namespace shell {

using namespace platform::literals;

PreviewWindow::PreviewWindow(QWidget* owner)
    : exui::SkinWindow(owner), browser(new QWebEngineView(this)) {
    setObjectName(exui::qstr("试听窗口"_gbk));
    setTitle("铃声试听"_gbk);
    setSkinCaption("铃声试听"_gbk);
    setFixedSize(481, 106);
    move(50, 50);
    exui::place(browser, "超文本浏览框1"_gbk, {6, 26, 468, 71});
    // A preview plays as soon as its player page has loaded.
    browser->settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
    onCloseRequest = [this] { return onPreviewCloseRequest(); };
}

void PreviewWindow::setAddress(const platform::Text& address) {
    browser->setUrl(QUrl(exui::qstr(address)));
}

platform::Text PreviewWindow::address() const { return exui::gbk(browser->url().toString()); }

bool PreviewWindow::onPreviewCloseRequest() {
    setAddress(listing::setting(listing::Setting::blankPageAddress));
    hide();
    return false;
}

}  // namespace shell
