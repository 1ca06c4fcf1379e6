// What 我的铃声 watches: the folder (or, while it is missing, the nearest
// folder above it), its folder of made ringtones, and the few files that may
// still be written in place.
#include "browser/ringtones/window/ringtones_window.h"

#include <QFileSystemWatcher>

#include <algorithm>
#include <chrono>

namespace shell {

namespace fs = std::filesystem;

void RingtonesWindow::watchFolder() {
    // The folder itself; while it is missing, the nearest folder above it,
    // so that its coming back is seen too. The folder of made ringtones
    // while it is there: its making shows in the folder above it.
    fs::path watched = folder_->folder();
    std::error_code error;
    while (!watched.empty() && !fs::is_directory(watched, error) &&
           watched != watched.parent_path())
        watched = watched.parent_path();
    QStringList wanted;
    if (!watched.empty()) wanted << pathString(watched);
    if (watched == folder_->folder() && fs::is_directory(folder_->madeFolder(), error))
        wanted << pathString(folder_->madeFolder());
    const QStringList now = watcher_->directories();
    if (now != wanted) {
        if (!now.isEmpty()) (void)watcher_->removePaths(now);
        if (!wanted.isEmpty()) (void)watcher_->addPaths(wanted);
    }

    // A file written in place (copied in slowly, saved over) is no change
    // of its folder: the newest ringtones and those read as cut off are
    // watched themselves, a few at most.
    constexpr size_t kWatchedFiles = 64;
    constexpr int64_t kRecent = int64_t{600} * 1'000'000'000;  // ten minutes
    const int64_t recent = std::chrono::duration_cast<std::chrono::nanoseconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count() -
                           kRecent;
    std::vector<const Row*> candidates;
    for (const Row& row : folder_->rows())
        if (row.kind == RowKind::ringtone && row.nameIsUtf8 &&
            (row.modified > recent ||
             (row.probe && row.probe->kind == maker::AudioKind::truncated)))
            candidates.push_back(&row);
    if (candidates.size() > kWatchedFiles) {
        std::nth_element(candidates.begin(), candidates.begin() + kWatchedFiles, candidates.end(),
                         [](const Row* a, const Row* b) { return a->modified > b->modified; });
        candidates.resize(kWatchedFiles);
    }
    QStringList files;
    for (const Row* row : candidates) files << pathString(row->path);
    files.sort();
    QStringList watchedFiles = watcher_->files();
    watchedFiles.sort();
    if (files == watchedFiles) return;
    if (!watchedFiles.isEmpty()) (void)watcher_->removePaths(watchedFiles);
    if (!files.isEmpty()) (void)watcher_->addPaths(files);
}

}  // namespace shell
