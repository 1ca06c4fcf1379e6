// The web view's calls as the module's one entry point gives them.
#include "browser/web_view/web_view.h"

#include <QQuickWindow>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <malloc.h>

namespace {

QWidget* make(QWidget* parent) {
    auto* profile = new QWebEngineProfile;
    auto* view = new QWebEngineView(parent);
    auto* page = new QWebEnginePage(profile);
    view->setPage(page);
    view->settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
    // The view goes first, then its page, then the profile that the page
    // used, as the web engine wants them.
    QObject::connect(view, &QObject::destroyed, [page, profile] {
        delete page;
        delete profile;
        // What the web engine freed goes back to the system.
        ::malloc_trim(0);
    });
    return view;
}

void load(QWidget* view, const QString& address) {
    static_cast<QWebEngineView*>(view)->setUrl(QUrl(address));
}

constexpr webview::Calls kCalls{.version = webview::kVersion, .make = make, .load = load};

}  // namespace

extern "C" __attribute__((visibility("default"))) const webview::Calls* quorvel_web_view_calls() {
    // The page is drawn by Qt Quick's software renderer: nothing of OpenGL.
    // Set before the first view makes its Qt Quick window.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    return &kCalls;
}
