// The main window of Quorvel: its form, with every control at its place, the
// song menu, and the busy state.
#pragma once

#include "browser/listing/listing_window.h"
#include "exui/controls.h"
#include "exui/list_view.h"
#include "exui/skin_window.h"
#include "exui/ui_handover.h"

#include <QMenu>
#include <QPointer>
#include <QTimer>

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace shell {

using platform::Text;
using namespace platform::literals;

class PreviewWindow;
class RingtonesWindow;

class MainWindow : public exui::SkinWindow, public listing::ListingWindow {
    Q_OBJECT
public:
    MainWindow();
    ~MainWindow() override;

    // The controls, by their form names.
    // The keyword box, the song list and the page buttons.
    exui::Panel* songsPanel;           // 外形框_首页1
    exui::TextBox* keywordBox;         // 编辑框EX1
    exui::Button* searchButton;        // 按钮_搜索
    exui::ListView* songListView;      // 超级列表框EX1
    exui::Label* loadingNotice;        // 标签EX1
    exui::Button* previousPageButton;  // 按钮_上一页
    exui::Button* nextPageButton;      // 按钮_下一页
    // The category buttons and, below them, the links panel.
    exui::Panel* categoriesPanel;  // 外形框_首页2
    // The nine category buttons, in the order of the listing sources 1 to 9.
    std::array<exui::Button*, 9> categoryButtons;
    // The About button and the link buttons.
    exui::Panel* linksPanel;            // 外形框_首页3
    exui::Button* aboutButton;          // 按钮EX4
    exui::Button* moreSoftwareButton;   // 按钮EX2
    exui::Button* supportAuthorButton;  // 按钮EX3
    exui::Button* latestVersionButton;  // 按钮EX1

    // In the skin's caption bar: opens 我的铃声.
    exui::Button* ringtonesButton;  // 按钮_我的铃声
    // The 我的铃声 window, made when it is first opened.
    RingtonesWindow* ringtonesWindow = nullptr;

    // The pop-up menu 菜单, shown only as the song list's context menu.
    QMenu* songMenu;
    std::array<QAction*, 3> songMenuItems;
    QAction* makeRingtoneItem;  // 制作手机铃声…, after a separator

    // The preview window, loaded hidden when the main window is created.
    PreviewWindow* previewWindow = nullptr;

    // The listing's view of the window.
    std::unique_ptr<listing::SongList> songList(const listing::ListingSession& session,
                                                uint64_t generation) override;
    void showLoadingNotice(bool shown) override;
    void setBusy(bool busy) override;
    Text keyword() override;
    void showError(const Text& text, const Text& caption) override;
    void post(std::function<void()> call) override;
    void setPreviousPageEnabled(bool enabled) override;
    void setNextPageEnabled(bool enabled) override;
    void clearSongList() override;
    void pauseThen(int milliseconds, std::function<void()> then) override;
    // Whether a pause of the navigation is still waiting.
    [[nodiscard]] bool pausing() const { return pause_->isActive(); }
    void askForKeyword() override;

    // Runs once the main window has been closed.
    std::function<void()> onClosed;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void nameForScreenReaders();

    // What post() hands over to the UI thread.
    exui::UiHandover* handover_;
    // The navigation's pause, and what runs after it.
    QTimer* pause_;
    std::function<void()> afterPause_;
    QPointer<QWidget> focusBeforeBusy_;
    QPointer<QWidget> focusDuringBusy_;
};

}  // namespace shell
