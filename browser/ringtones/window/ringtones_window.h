// The window 我的铃声: the download folder's ringtones, kept up to date as
// files come and go, played and stopped in the window, renamed, moved to the
// desktop's trash, shown in the file manager and dragged out as files.
#pragma once

#include "browser/ringtones/ringtone_folder.h"
#include "browser/ringtones/window/ringtone_player.h"
#include "browser/ringtones/window/ringtone_table.h"
#include "exui/controls.h"
#include "exui/skin_window.h"

#include <QTreeView>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QFileDialog;
class QFileSystemWatcher;
class QMediaPlayer;
class QSlider;
class QTimer;

namespace shell {

class MainWindow;

class RingtonesWindow : public exui::SkinWindow {
    Q_OBJECT
public:
    RingtonesWindow(QWidget* owner, std::filesystem::path folder);
    ~RingtonesWindow() override;

    // The controls, by their form names.
    exui::Button* playButton;        // 按钮_播放
    exui::Button* openFolderButton;  // 按钮_打开文件夹
    exui::Button* showFileButton;    // 按钮_显示文件
    exui::Button* renameButton;      // 按钮_重命名
    exui::Button* trashButton;       // 按钮_删除
    exui::Button* makeButton;        // 按钮_制作手机铃声
    QTreeView* list;                 // 列表_铃声
    QSlider* position;               // 滑块_播放位置
    exui::Label* positionLabel;      // 标签_播放位置
    exui::Label* noteLabel;          // 标签_说明
    exui::Button* sendButton;        // 按钮_发送到手机
    exui::Button* addSongsButton;    // 按钮_添加歌曲

    // 添加歌曲…: the file chooser, whose songs each open the maker.
    QFileDialog* addSongs();

    [[nodiscard]] const ringtones::RingtoneFolder& folder() const { return *folder_; }
    [[nodiscard]] RingtoneTable& table() const { return *table_; }
    [[nodiscard]] QMediaPlayer& player() const;
    // The text the list shows while it has no rows; empty while it has some.
    [[nodiscard]] QString placeholder() const;

    // The selected row's ringtone, if a row is selected.
    [[nodiscard]] std::optional<size_t> selectedRow() const;
    bool selectPath(const std::filesystem::path& path);

    // Plays the selected ringtone, or stops the one that plays.
    void playSelected();
    void stop();
    void togglePlayback();
    [[nodiscard]] const std::filesystem::path& playingPath() const {
        return table_->rows().playing;
    }

    // Renames a row's ringtone to a name as typed (the file system's own
    // characters); false (with the reason in the note line) when it keeps its
    // name. F2, the button 重命名 and the row's menu edit the name in the list,
    // which ends here.
    bool rename(size_t row, const QString& name);
    // Starts editing the selected row's name in the list.
    void editSelectedName();
    // Moves the selected ringtone to the desktop's trash; never deletes it.
    bool trashSelected();
    void openFolder();
    void showSelectedFile();

    // The row action "制作手机铃声…" (its button, and an item of a row's menu
    // once set): given the selected ringtone's path when it can be played.
    std::function<void(const std::filesystem::path&)> onMakePhoneRingtone;
    void makePhoneRingtoneOfSelected();
    // "发送到手机…": opens the 发送到手机 window for the selected playable ringtone.
    void sendSelectedToPhone();

    // Reads the folder again, on the scanner's thread (the watcher asks by
    // itself); the rows change once it is done.
    void rescan();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watchFolder();
    void takeScan();
    void takeDurations();
    void showNote(const QString& note, bool problem = false);
    void noteSelectedRow();
    void updateControls();
    void showRowMenu(QPoint at);

    // An action on the selected row: its button, and its item in the row's
    // menu (the button's caption unless menuCaption is given), offered in
    // the menu while offered says so (always without it).
    struct RowAction {
        exui::Button* button = nullptr;
        platform::Text menuCaption;
        std::function<void()> run;
        bool separatorBefore = false;
        std::function<bool()> offered;
    };
    std::vector<RowAction> rowActions_;

    std::unique_ptr<ringtones::RingtoneFolder> folder_;
    std::unique_ptr<RingtoneTable> table_;
    QFileSystemWatcher* watcher_;
    QTimer* rescanSoon_;
    RingtonePlayer* player_;
    std::atomic<bool> durationsPosted_{false};
    std::atomic<bool> scanPosted_{false};
    bool rescanAfterEdit_ = false;
    std::filesystem::path selectAfterScan_;  // a renamed ringtone, selected when it shows
};

// Opens the main window's 我的铃声 window, made on first use, and raises it.
void openRingtonesWindow(MainWindow& window);

// The main window's button 我的铃声 and Ctrl+L open it.
void connectRingtonesWindow(MainWindow& window);

}  // namespace shell
