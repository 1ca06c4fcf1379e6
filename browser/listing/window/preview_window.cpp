#include "browser/listing/window/preview_window.h"

#include "browser/listing/settings.h"
#include "browser/shared/modules.h"
#include "exui/controls.h"
#include "exui/qtext.h"
#include "platform/memory.h"

#include <QTimer>

namespace shell {

using namespace platform::literals;

namespace {

// From the close to letting go of the web engine's code, in ms: by then its
// renderer has ended.
constexpr int kCodeReleaseDelay = 3000;

}  // namespace

PreviewWindow::PreviewWindow(QWidget* owner) : exui::SkinWindow(owner) {
    setObjectName(exui::qstr("试听窗口"_gbk));
    setTitle("铃声试听"_gbk);
    setSkinCaption("铃声试听"_gbk);
    setFixedSize(481, 106);
    move(50, 50);
    closesOnEscape = true;
    onCloseRequest = [this] { return onPreviewCloseRequest(); };
}

// The view goes with the window, and its page and profile with the view.
PreviewWindow::~PreviewWindow() = default;

void PreviewWindow::setAddress(const platform::Text& address) {
    address_ = address;
    // The web engine comes with its module, loaded on the first preview.
    const auto& web = webViewModule();
    if (!web) {
        exui::messageBox(parentWidget(), platform::utf8ToGbk(web.message()), "铃声试听"_gbk);
        return;
    }
    if (browser == nullptr) {
        browser = (*web)->make(this);
        exui::place(browser, "超文本浏览框1"_gbk, {6, 26, 468, 71});
        browser->setAccessibleName(exui::qstr("试听播放器"_gbk));
        browser->show();
    }
    (*web)->load(browser, exui::qstr(address));
}

platform::Text PreviewWindow::address() const { return address_; }

void PreviewWindow::releaseBrowser() {
    if (browser == nullptr) return;
    // Later, as the close may come from an event of the view itself; its
    // page and profile go with it.
    QWidget* view = browser;
    browser = nullptr;
    view->hide();
    view->deleteLater();
    // The web engine's code stays mapped, as its browser side lives on with
    // the program: once the renderer is gone, the pages of it that a preview
    // brought in are let go too. Unwritten, they stay in the page cache and
    // come back with the next preview.
    QTimer::singleShot(kCodeReleaseDelay, this, [this] {
        if (browser == nullptr) (void)platform::releaseUnwrittenPagesOf("libQt6WebEngineCore.so");
    });
}

bool PreviewWindow::onPreviewCloseRequest() {
    // Before the first preview there is no player page to leave. The player
    // page stops with the browser that held it; the address property holds
    // the blank page, as the next preview finds it.
    if (browser != nullptr) {
        address_ = listing::setting(listing::Setting::blankPageAddress);
        releaseBrowser();
    }
    hide();
    return false;
}

}  // namespace shell
