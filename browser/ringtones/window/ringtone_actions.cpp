// The row actions of 我的铃声 (each a button and an item of the row's
// menu): renaming, the trash step, the file manager, making a phone
// ringtone and sending to a phone.
#include "browser/ringtones/window/ringtones_window.h"

#include "browser/ringtone_maker/window/song_files.h"
#include "browser/ringtones/ringtone_rename.h"
#include "browser/ringtones/ringtone_trash.h"
#include "browser/sending/send_window.h"
#include "browser/shared/desktop.h"
#include "exui/qtext.h"

#include <QMediaPlayer>
#include <QMenu>
#include <QSlider>

#include <algorithm>

namespace shell {

namespace fs = std::filesystem;
using namespace platform::literals;

void RingtonesWindow::updateControls() {
    const bool playing = player_->playing();
    playButton->setCaption(playing ? "停止"_gbk : "播放"_gbk);
    position->setEnabled(playing || player_->paused());
    const std::optional<size_t> row = selectedRow();
    const bool ringtone = row && folder_->rows()[*row].kind == RowKind::ringtone;
    playButton->setEnabled(playing || (row && folder_->rows()[*row].playable()));
    showFileButton->setEnabled(row.has_value() && folder_->rows()[*row].nameIsUtf8);
    const bool writable = row && folder_->rows()[*row].writable;
    renameButton->setEnabled(ringtone && writable);
    trashButton->setEnabled(writable);
    makeButton->setEnabled(onMakePhoneRingtone && ringtone && folder_->rows()[*row].playable());
    sendButton->setEnabled(ringtone && folder_->rows()[*row].playable());
    openFolderButton->setEnabled(folder_->exists());
}

bool RingtonesWindow::rename(size_t index, const QString& name) {
    // A download keeps the name its download gives it.
    if (index >= folder_->rows().size() || folder_->rows()[index].kind != RowKind::ringtone)
        return false;
    const fs::path before = folder_->rows()[index].path;
    // The name typed is the file system's name as it stands (UTF-8).
    const ringtones::Renamed renamed = ringtones::renameRingtone(before, name.toStdString());
    if (!renamed) {
        showNote(QString::fromStdString(renamed.message()), true);
        return false;
    }
    if (*renamed == before) return false;
    if (table_->rows().playing == before) table_->rows().playing = *renamed;
    // The new name is selected once the folder's scan shows it.
    selectAfterScan_ = *renamed;
    rescan();
    return true;
}

bool RingtonesWindow::trashSelected() {
    const std::optional<size_t> selected = selectedRow();
    if (!selected) return false;
    const Row row = folder_->rows()[*selected];
    const int shownAt = list->currentIndex().row();  // its place in the list
    if (row.kind == RowKind::downloading) {
        showNote(exui::qstr("这首铃声正在下载，下载完成或停止后才能删除。"_gbk), true);
        return false;
    }
    if (!row.nameIsUtf8) {
        // Its name could not be handed to the trash whole: another file
        // could answer to the name it would be given.
        showNote(exui::qstr("文件名不是有效的 UTF-8 编码，请先按 F2 重命名，再移到回收站。"_gbk),
                 true);
        return false;
    }
    if (row.path == table_->rows().playing) stop();
    const ringtones::RowTrashed trashed = ringtones::trashRow(row);
    const QString message = trashed ? QString() : QString::fromStdString(trashed.message());
    if (!ringtones::fileTrashed(trashed)) {
        showNote(message, true);
        rescan();
        return false;
    }
    // Its row goes now, and the folder is read again for anything else.
    folder_->forget(row.path, table_->observer());
    rescan();
    // The row that took its place is selected, so Delete can go on.
    if (!folder_->rows().empty()) {
        const int next = std::min(shownAt, table_->rowCount() - 1);
        (void)selectPath(folder_->rows()[table_->folderRow(table_->index(next, 0))].path);
    }
    // What could not follow the file is said once the next row is selected.
    if (!message.isEmpty()) showNote(message, true);
    return true;
}

void RingtonesWindow::editSelectedName() {
    const std::optional<size_t> row = selectedRow();
    if (row) list->edit(table_->indexOfFolderRow(*row, static_cast<int>(Column::name)));
}

void RingtonesWindow::openFolder() { shell::openFolder(folder_->folder()); }

void RingtonesWindow::showSelectedFile() {
    const std::optional<size_t> row = selectedRow();
    if (!row) {
        openFolder();
        return;
    }
    const Row& selected = folder_->rows()[*row];
    if (selected.nameIsUtf8) showInFileManager(selected.path);
}

void RingtonesWindow::showRowMenu(QPoint at) {
    const std::optional<size_t> selected = selectedRow();
    QMenu menu(this);
    for (const RowAction& action : rowActions_) {
        if (!selected) break;
        if (action.offered && !action.offered()) continue;
        if (action.separatorBefore) menu.addSeparator();
        const QString caption =
            action.menuCaption.empty() ? action.button->text() : exui::qstr(action.menuCaption);
        menu.addAction(caption, this, action.run)->setEnabled(action.button->isEnabled());
    }
    if (selected) menu.addSeparator();
    menu.addAction(addSongsButton->text(), this, [this] { (void)addSongs(); });
    menu.exec(at);
}

QFileDialog* RingtonesWindow::addSongs() {
    return chooseSongs(this, [this](const QString& lines) {
        showSongRefusal(*this, exui::qstr("我的铃声"_gbk), exui::qstr("没有添加这些："_gbk), lines);
    });
}

void RingtonesWindow::makePhoneRingtoneOfSelected() {
    const std::optional<size_t> row = selectedRow();
    if (!onMakePhoneRingtone || !row) return;
    const Row& ringtone = folder_->rows()[*row];
    if (ringtone.kind == RowKind::ringtone && ringtone.playable())
        onMakePhoneRingtone(ringtone.path);
}

void RingtonesWindow::sendSelectedToPhone() {
    const std::optional<size_t> row = selectedRow();
    if (row && folder_->rows()[*row].kind == RowKind::ringtone && folder_->rows()[*row].playable())
        openSendWindow(folder_->rows()[*row].path);
}

}  // namespace shell
