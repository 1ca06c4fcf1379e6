#include "browser/shell/preview_window.h"

#include "browser/listing/url_encode.h"
#include "browser/shell/main_window.h"
#include "browser/shell/song_actions.h"
#include "exui/controls.h"
#include "exui/qtext.h"
#include "platform/settings.h"

#include <QWebEngineSettings>
#include <QWebEngineView>

namespace shell {

PreviewWindow::PreviewWindow(QWidget* owner) : exui::SkinWindow(owner), browser(new QWebEngineView(this)) {
    setObjectName(exui::qstr("试听窗口"));
    setTitle("铃声试听");
    setSkinCaption("铃声试听");
    setFixedSize(481, 106);
    move(50, 50);
    exui::place(browser, "超文本浏览框1", {6, 26, 468, 71});
    // A preview plays as soon as its player page has loaded.
    browser->settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
    onCloseRequest = [this] { return onPreviewCloseRequest(); };
}

void PreviewWindow::setAddress(const platform::Text& address) {
    browser->setUrl(QUrl(exui::qstr(address)));
}

platform::Text PreviewWindow::address() const { return exui::gbk(browser->url().toString()); }

bool PreviewWindow::onPreviewCloseRequest() {
    setAddress(platform::setting(platform::Setting::blankPageAddress));
    hide();
    return false;
}

platform::Text playerAddress(const platform::Text& audioAddress) {
    return platform::setting(platform::Setting::playerPageAddress) + "?src=" +
           listing::queryValueEncode(audioAddress) + "&skin=skins.csf";
}

void previewSelectedSong(MainWindow& window) {
    exui::ListView& list = *window.songListView;
    const platform::Text songId = list.cell(list.selectedRow(), 5);
    const platform::Text audio = resolveDownloadAddress(songId);
    PreviewWindow& preview = *window.previewWindow;
    preview.setAddress(playerAddress(audio));
    const platform::Text songName = list.cell(list.selectedRow(), 1);
    preview.setSkinCaption("【" + songName + "】铃声试听");
    preview.show();
}

}  // namespace shell
