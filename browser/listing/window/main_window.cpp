/*
 * Builds the main window's panels, buttons, song list and song menu at fixed places, and carries
 * out what a listing asks of the window: busy state, page buttons, messages, pauses and changes to
 * the list. A listing writes its songs through the SongListOfListing that songList() makes for it,
 * which drops each change once the session's generation is no longer the listing's own. The
 * buttons and menu items get no click handlers here. Timed continuations go through one timer and
 * one stored callback, so a single pause can be pending at a time.
 */
#include "browser/listing/window/main_window.h"

#include "browser/listing/settings.h"
#include "exui/qtext.h"

#include <QCloseEvent>

#include <array>

namespace shell {
namespace {

struct SourceButton {
    const Text& name;
    const Text& caption;
};

// The buttons of the ten listing sources, by source: the nine categories one
// under another, then the search.
const std::array<SourceButton, 10>& sourceButtons() {
    static const std::array<SourceButton, 10> buttons = {{
        {"按钮_最新铃声"_gbk, "最新铃声"_gbk},
        {"按钮_最热铃声"_gbk, "最热铃声"_gbk},
        {"按钮_苹果最热榜铃声"_gbk, "苹果最热榜铃声"_gbk},
        {"按钮_最多下载铃声"_gbk, "最多下载铃声"_gbk},
        {"按钮_流行金曲铃声"_gbk, "流行金曲铃声"_gbk},
        {"按钮_影视广告铃声"_gbk, "影视广告铃声"_gbk},
        {"按钮_短信通知铃声"_gbk, "短信通知铃声"_gbk},
        {"按钮_DJ嗨曲"_gbk, "ＤＪ嗨曲"_gbk},
        {"按钮_搞笑另类铃声"_gbk, "搞笑另类铃声"_gbk},
        {"按钮_搜索"_gbk, "铃声搜索"_gbk},
    }};
    return buttons;
}

// The song list as one listing sees it, on the UI thread. Each call checks
// that no later click has superseded the listing: the error box runs the
// window's events, and a click then may empty the list.
class SongListOfListing final : public listing::SongList {
public:
    // Keeps references to the list view and the session, so both must outlive this object; the
    // generation is a copy and stays that of the listing it was made for.
    SongListOfListing(exui::ListView& list, const listing::ListingSession& session,
                      uint64_t generation)
        : list_(list), session_(session), generation_(generation) {}

    void refresh() override {
        whileCurrent([&] { list_.refresh(); });
    }
    void appendRow() override {
        whileCurrent([&] { (void)list_.appendRow(); });
    }
    void setCell(int row, int column, const Text& text) override {
        whileCurrent([&] { list_.setCell(row, column, text); });
    }
    void appendRows(const std::vector<listing::SongRow>& rows) override {
        whileCurrent([&] {
            list_.appendRows(
                static_cast<int>(rows.size()), listing::kSongColumns,
                [&](int row, int column) -> const Text& {
                    // Rows and columns are asked for from 1 and stored from 0: row 1, column 5 is
                    // rows[0][4], the first song's id.
                    return rows[static_cast<size_t>(row - 1)][static_cast<size_t>(column - 1)];
                });
        });
    }
    void showOutcome(listing::ListingOutcome outcome) override {
        whileCurrent([&] {
            // The second argument is true for the loading state alone, not for the outcomes that
            // end a listing.
            list_.setPlaceholder(placeholderText(outcome),
                                 outcome == listing::ListingOutcome::loading);
        });
    }

private:
    static Text placeholderText(listing::ListingOutcome outcome) {
        switch (outcome) {
            case listing::ListingOutcome::loading:
                return "正在载入铃声…"_gbk;
            case listing::ListingOutcome::unreachable:
                return "无法连接铃声站点，请稍后再试"_gbk;
            case listing::ListingOutcome::noSongs:
                return "没有找到铃声"_gbk;
            case listing::ListingOutcome::pageTooLarge:
                return "铃声页面过大，无法显示"_gbk;
            case listing::ListingOutcome::filled:
                break;
        }
        // A filled list has no placeholder, so its text is empty.
        return {};
    }
    template <class Change>
    void whileCurrent(Change change) {
        // One check covers the whole change, so a batch of rows is added entirely or not at all. A
        // superseded listing gets no error: its calls simply do nothing.
        if (session_.generation.load() == generation_) change();
    }

    exui::ListView& list_;
    const listing::ListingSession& session_;
    const uint64_t generation_;
};

}  // namespace

MainWindow::MainWindow() : handover_(exui::UiHandover::of(this)), pause_(new QTimer(this)) {
    setObjectName(QStringLiteral("mainWindow"));
    pause_->setSingleShot(true);
    pause_->setTimerType(Qt::PreciseTimer);
    connect(pause_, &QTimer::timeout, this, [this] {
        // The callback is moved out and the member cleared before the call, so the callback may
        // itself call pauseThen. Clearing afterwards would erase the continuation it had just
        // stored, and the next timeout would run nothing.
        const std::function<void()> then = std::move(afterPause_);
        afterPause_ = nullptr;
        if (then) then();
    });
    setFixedSize(655, 572);
    const Text maker = listing::setting(listing::Setting::makerSiteAddress);
    setTitle("Quorvel1.0 - Zentora(" + maker + ")");
    setSkinCaption("Quorvel库1.1 - Zentora("_gbk + maker + ")");
    showsMinimiseButton(true);

    songsPanel = new exui::Panel(this, "外形框_首页1"_gbk, {8, 32, 478, 533});
    keywordBox = new exui::TextBox(songsPanel, "编辑框EX1"_gbk, {3, 8, 349, 24});
    // Index 9 is the search, after the nine categories at 0 to 8.
    const SourceButton& search = sourceButtons()[9];
    searchButton = new exui::Button(songsPanel, search.name, {360, 8, 112, 24}, search.caption);
    songListView = new exui::ListView(songsPanel, "超级列表框EX1"_gbk, {3, 40, 469, 456});
    // Made after the list view, its sibling in the panel, and therefore stacked above it when
    // shown.
    loadingNotice = new exui::Label(songsPanel, "标签EX1"_gbk, {31, 218, 416, 96},
                                    "数据载入中请勿操作...."_gbk);
    loadingNotice->setAlignment(Qt::AlignCenter);
    loadingNotice->setStyleSheet(QStringLiteral(
        "background: rgba(255,255,255,225); border: 1px solid #7ea2cf; border-radius: 6px;"
        "color: #1d4f91; font-size: 20px; font-weight: bold;"));
    loadingNotice->hide();
    previousPageButton =
        new exui::Button(songsPanel, "按钮_上一页"_gbk, {3, 502, 211, 24}, "上一页"_gbk);
    previousPageButton->setDisabled(true);
    nextPageButton =
        new exui::Button(songsPanel, "按钮_下一页"_gbk, {261, 502, 211, 24}, "下一页"_gbk);
    nextPageButton->setDisabled(true);

    categoriesPanel = new exui::Panel(this, "外形框_首页2"_gbk, {492, 32, 152, 533});
    // Buttons stand 42 apart: the first starts at 11, and the last at 11 + 42 * 8 = 347 and ends
    // at 381, just above the links panel at 392.
    for (int i = 0; i < 9; ++i) {
        const SourceButton& source = sourceButtons()[static_cast<size_t>(i)];
        categoryButtons[static_cast<size_t>(i)] = new exui::Button(
            categoriesPanel, source.name, {8, 11 + 42 * i, 136, 34}, source.caption);
    }

    linksPanel = new exui::Panel(categoriesPanel, "外形框_首页3"_gbk, {8, 392, 136, 136});
    aboutButton = new exui::Button(linksPanel, "按钮EX4"_gbk, {8, 7, 120, 28}, "关于本软件"_gbk);
    moreSoftwareButton =
        new exui::Button(linksPanel, "按钮EX2"_gbk, {8, 38, 120, 28}, "更多软件下载"_gbk);
    supportAuthorButton =
        new exui::Button(linksPanel, "按钮EX3"_gbk, {8, 69, 120, 28}, "[点击]支持作者"_gbk);
    latestVersionButton =
        new exui::Button(linksPanel, "按钮EX1"_gbk, {8, 101, 120, 28}, "最新版本下载"_gbk);

    ringtonesButton =
        new exui::Button(this, "按钮_我的铃声"_gbk, {0, 0, 84, 20}, "我的铃声 (Ctrl+L)"_gbk);
    // Replaces the width of 84 given at construction.
    ringtonesButton->setFixedSize(118, 20);
    addCaptionControl(ringtonesButton);

    // Needs every control above to exist already, since it names them and links them in the tab
    // order.
    nameForScreenReaders();

    songMenu = new QMenu(exui::qstr("菜单"_gbk), this);
    songMenu->setObjectName(exui::qstr("菜单"_gbk));
    // The order matters: the tips below are matched to these items by index.
    songMenuItems = {songMenu->addAction(exui::qstr("下载此铃声【１】"_gbk)),
                     songMenu->addAction(exui::qstr("下载此铃声【２】"_gbk)),
                     songMenu->addAction(exui::qstr("铃声试听"_gbk))};
    // What each item does, beside its caption.
    const std::array<platform::Text, 3> tips = {
        "用下载器保存到铃声下载目录"_gbk, "在网页浏览器中打开铃声地址"_gbk, "在试听窗口中播放"_gbk};
    songMenu->addSeparator();
    makeRingtoneItem = songMenu->addAction(exui::qstr("制作手机铃声…"_gbk));
    makeRingtoneItem->setToolTip(exui::qstr("截取一段做成手机铃声（先下载到铃声下载目录）"_gbk));
    makeRingtoneItem->setStatusTip(makeRingtoneItem->toolTip());
    // A QMenu does not show its actions' tooltips unless this is set.
    songMenu->setToolTipsVisible(true);
    for (size_t i = 0; i < tips.size(); ++i) {
        songMenuItems[i]->setToolTip(exui::qstr(tips[i]));
        songMenuItems[i]->setStatusTip(exui::qstr(tips[i]));
    }
}

MainWindow::~MainWindow() = default;

void MainWindow::nameForScreenReaders() {
    // Beside the captions: the controls that show none, and the panels.
    songsPanel->setAccessibleName(exui::qstr("铃声搜索和列表"_gbk));
    keywordBox->setAccessibleName(exui::qstr("搜索关键词"_gbk));
    songListView->setAccessibleName(exui::qstr("铃声列表"_gbk));
    categoriesPanel->setAccessibleName(exui::qstr("铃声分类"_gbk));
    linksPanel->setAccessibleName(exui::qstr("软件和链接"_gbk));
    // Tab goes as the eye does: the search row, the list, the page buttons,
    // the categories, the links, then 我的铃声 in the caption bar.
    QWidget* previous = keywordBox;
    // setTabOrder links one pair at a time, so previous carries the chain on through all three
    // loops. A new control has to be put in at its place in the chain, or the keyboard order
    // breaks there.
    for (QWidget* next :
         {static_cast<QWidget*>(searchButton), static_cast<QWidget*>(songListView),
          static_cast<QWidget*>(previousPageButton), static_cast<QWidget*>(nextPageButton)}) {
        setTabOrder(previous, next);
        previous = next;
    }
    for (exui::Button* button : categoryButtons) {
        setTabOrder(previous, button);
        previous = button;
    }
    for (exui::Button* button : {aboutButton, moreSoftwareButton, supportAuthorButton,
                                 latestVersionButton, ringtonesButton}) {
        setTabOrder(previous, button);
        previous = button;
    }
}

// The result refers to this window's list view and to the session, and must not be used after
// either is gone.
std::unique_ptr<listing::SongList> MainWindow::songList(const listing::ListingSession& session,
                                                        uint64_t generation) {
    return std::make_unique<SongListOfListing>(*songListView, session, generation);
}

void MainWindow::showLoadingNotice(bool shown) { loadingNotice->setShown(shown); }

void MainWindow::setBusy(bool busy) {
    // Read before the controls change, because Qt takes the focus away from a widget that becomes
    // disabled. The QPointer turns null if the widget is deleted.
    const QPointer<QWidget> focused = focusWidget();
    // Twelve controls, in this order; the previous-page button keeps
    // whatever state navigation gave it.
    const auto& c = categoryButtons;
    for (exui::Button* button : {c[2], c[7], c[0], c[1], c[8], c[6], c[4], c[3], c[5]})
        button->setDisabledState(busy);
    // Leaving the busy state enables this button whatever it was before, so a listing without a
    // next page has to call setNextPageEnabled(false) after setBusy(false).
    nextPageButton->setDisabledState(busy);
    songListView->setDisabledState(busy);
    searchButton->setDisabledState(busy);
    // A control that lost the focus to the busy state gets it back after,
    // unless the user has put the focus elsewhere meanwhile.
    if (busy) {
        // Two widgets are remembered: the one that had the focus, and the one that has it now that
        // the controls are disabled. If the search button had it and the focus is still where
        // disabling left it when the busy state ends, the search button gets it back.
        focusBeforeBusy_ = focused;
        focusDuringBusy_ = focusWidget();
    } else if (focusBeforeBusy_ && focused == focusDuringBusy_) {
        // Comes after the controls are enabled again, as Qt gives no focus to a disabled widget.
        focusBeforeBusy_->setFocus(Qt::OtherFocusReason);
    }
}

Text MainWindow::keyword() { return keywordBox->textValue(); }

void MainWindow::showError(const Text& text, const Text& caption) {
    // Events are handled while the box is open, so a caller must check again afterwards whether
    // its listing is still current.
    exui::systemMessageBox(text, caption, exui::BoxIcon::error, this);
}

void MainWindow::setPreviousPageEnabled(bool enabled) {
    previousPageButton->setDisabledState(!enabled);
}

void MainWindow::setNextPageEnabled(bool enabled) { nextPageButton->setDisabledState(!enabled); }

void MainWindow::clearSongList() { songListView->deleteAllRows(); }

void MainWindow::post(std::function<void()> call) { handover_->post(std::move(call)); }

// A second call before the timeout replaces the callback and restarts the timer. After
// pauseThen(100, a) and, 50 ms later, pauseThen(100, b), b runs at about 150 ms and a never does.
void MainWindow::pauseThen(int milliseconds, std::function<void()> then) {
    afterPause_ = std::move(then);
    pause_->start(milliseconds);
}

void MainWindow::askForKeyword() {
    exui::messageBox(this, "请输入要搜索的内容!"_gbk, "提示 :"_gbk, exui::MessageBoxType::plain,
                     10000);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // The base class goes first, as it may refuse the close; onClosed runs only for a close that
    // was accepted, and may be unset.
    exui::SkinWindow::closeEvent(event);
    if (event->isAccepted() && onClosed) onClosed();
}

}  // namespace shell
