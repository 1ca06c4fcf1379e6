#include "browser/shell/preview_window.h"

#include "browser/listing/settings.h"
#include "exui/controls.h"
#include "exui/qtext.h"
#include "platform/memory.h"

#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <malloc.h>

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

PreviewWindow::~PreviewWindow() {
    // The view, its page, then their profile, as the web engine wants them.
    if (browser == nullptr) return;
    QWebEnginePage* page = browser->page();
    delete browser;
    delete page;
    delete profile_;
}

void PreviewWindow::setAddress(const platform::Text& address) {
    address_ = address;
    if (browser == nullptr) {
        // A profile of its own, kept in memory only, so that letting the
        // browser go lets its whole renderer go.
        profile_ = new QWebEngineProfile(this);
        browser = new QWebEngineView(this);
        browser->setPage(new QWebEnginePage(profile_, profile_));
        exui::place(browser, "超文本浏览框1"_gbk, {6, 26, 468, 71});
        // A preview plays as soon as its player page has loaded.
        browser->settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
        browser->show();
    }
    browser->setUrl(QUrl(exui::qstr(address)));
}

platform::Text PreviewWindow::address() const { return address_; }

void PreviewWindow::releaseBrowser() {
    if (browser == nullptr) return;
    // The view goes first, then its page, then the profile that the page
    // used; later, as the close may come from an event of the view itself.
    QWebEngineView* view = browser;
    QWebEngineProfile* profile = profile_;
    QWebEnginePage* page = view->page();
    browser = nullptr;
    profile_ = nullptr;
    view->hide();
    view->deleteLater();
    connect(view, &QObject::destroyed, profile, [profile, page] {
        delete page;
        delete profile;
        // What the web engine freed goes back to the system.
        ::malloc_trim(0);
    });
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
