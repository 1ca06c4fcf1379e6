/*
 * Turns song files the user names into open maker windows. A drop, the file chooser and the
 * program's start places each become a list of NamedPlace, and the lists meet in openSongPlaces,
 * which checks each place, opens a maker on those that pass and hands the refusals to the caller's
 * callback in one go. Drops come through an event filter that is a child of its window, and that
 * filter also owns the worker that loads the maker's module early. The callbacks hold their window
 * by reference, which works because the filter or dialog that keeps them is the window's child.
 */
#include "browser/ringtone_maker/window/song_files.h"

#include "base/worker.h"
#include "browser/ringtone_maker/window/maker_window.h"
#include "browser/shared/modules.h"
#include "exui/qtext.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QMessageBox>
#include <QMimeData>
#include <QStandardPaths>
#include <QTimer>

#include <memory>

namespace shell {

using namespace platform::literals;
namespace fs = std::filesystem;

namespace {

// With no module loaded the probe comes back default-made, and checkPlace is left to judge that
// like any other result.
maker::AudioProbe probeSong(const fs::path& file) {
    const auto& module = makerModule();
    return module ? (*module)->probeAudioFile(file) : maker::AudioProbe{};
}

// A place without a path is named by its address, one with a path by its last part alone:
// /music/a.mp3 shows as a.mp3.
QString nameOf(const ringtones::NamedPlace& place) {
    if (!place.path) return QString::fromUtf8(place.address);
    // A name that is not UTF-8 shows its bytes as the file system would.
    return QFile::decodeName(QByteArray::fromStdString(place.path->filename().native()));
}

// The places of a drop: its uri-list read as bytes (a name that is not
// UTF-8 keeps them), else its addresses as Qt reads them, else nothing.
std::vector<ringtones::NamedPlace> placesOf(const QMimeData& data) {
    static const QString kUriList = QStringLiteral("text/uri-list");
    if (data.hasFormat(kUriList)) return ringtones::readUriList(data.data(kUriList).toStdString());
    // These carry an address and no path, so it is for checkPlace to say whether one of them is a
    // local file.
    std::vector<ringtones::NamedPlace> places;
    for (const QUrl& url : data.urls())
        places.push_back({std::nullopt, url.toString().toStdString()});
    return places;
}

// Nobody keeps a pointer to this object: the window is its parent and deletes it, so window_ stays
// good while events arrive. True from the filter ends an event here; false lets the window handle
// it as usual.
class SongDrops final : public QObject {
public:
    SongDrops(QWidget& window, SaySongRefusal say) : QObject(&window), window_(window), say_(say) {
        window.setAcceptDrops(true);
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != &window_) return false;
        switch (event->type()) {
            // QDragEnterEvent derives from QDragMoveEvent, so the one cast below serves both
            // types.
            case QEvent::DragEnter:
            case QEvent::DragMove: {
                auto* drag = static_cast<QDragMoveEvent*>(event);
                // Anything with addresses or files; what it is, the drop says.
                if (drag->mimeData() &&
                    (drag->mimeData()->hasUrls() || drag->mimeData()->hasText())) {
                    // This runs again on each move of the drag; the check in loadMakerSoon keeps
                    // that from starting a second load. Plain text alone does not start it.
                    if (drag->mimeData()->hasUrls()) loadMakerSoon();
                    // The action is set to copy before accept(), so a source that proposed a move
                    // is not told that its file was moved and may be removed.
                    drag->setDropAction(Qt::CopyAction);
                    drag->accept();
                    return true;
                }
                return false;
            }
            case QEvent::Drop: {
                auto* drop = static_cast<QDropEvent*>(event);
                drop->setDropAction(Qt::CopyAction);
                drop->accept();
                // Copied into the delayed call, because the event and its data are gone by the
                // time the timer fires. The window is the timer's context, so the call is dropped
                // if the window is deleted first.
                std::vector<ringtones::NamedPlace> places;
                if (drop->mimeData()) places = placesOf(*drop->mimeData());
                // Text is the last resort, tried when no address was found. The whole text becomes
                // one place, so two lines of it are still a single address.
                if (places.empty() && drop->mimeData() && drop->mimeData()->hasText())
                    places.push_back({std::nullopt, drop->mimeData()->text().toStdString()});
                // Opened once the drop is over: the source waits for its answer.
                QTimer::singleShot(
                    0, &window_, [this, places] { (void)openSongPlaces(places, &window_, say_); });
                return true;
            }
            default:
                return false;
        }
    }

public:
    // The maker's module, loaded on a worker of this window's: the check of
    // a dropped song, on the UI thread, then finds it loaded rather than
    // loading it (a fifth of a second's reading of a song) before the
    // maker can start.
    void loadMakerSoon() {
        // The call is made for its effect, the loading, and its result is dropped. The thread's
        // function captures nothing and ignores its stop token, so a load that has begun runs to
        // its end.
        if (!loader_.started())
            (void)loader_.start("quorvel-preload", [](std::stop_token) { (void)makerModule(); });
    }

private:
    QWidget& window_;
    SaySongRefusal say_;
    base::Worker loader_;
};

}  // namespace

// Places are taken in order, and a refusal does not stop the rest: with three places and the
// second refused, two makers open, `say` gets one line and the result is true. An empty list says
// nothing and returns false.
bool openSongPlaces(const std::vector<ringtones::NamedPlace>& places, QWidget* over,
                    const SaySongRefusal& say) {
    QStringList refused;
    bool opened = false;
    for (const ringtones::NamedPlace& place : places) {
        // A check that passes has to mean that place.path is set, since the path is used below
        // without another test.
        const ringtones::SongCheck checked = ringtones::checkPlace(place, probeSong);
        if (!checked) {
            refused << nameOf(place) + exui::qstr("："_gbk) +
                           QString::fromStdString(checked.message());
            continue;
        }
        // The file's own name, as the file system holds it (UTF-8, checked).
        openMakerWindow(*place.path, place.path->stem().native(), over);
        opened = true;
    }
    // Joined into one call, so five refused files bring up one box and not five.
    if (!refused.isEmpty() && say) say(refused.join(QLatin1Char('\n')));
    return opened;
}

// Built at the first call and kept for the life of the program. The chooser filters by its own
// list of suffixes, so a new format has to go into both.
const QStringList& songMimeTypes() {
    static const QStringList types = {
        QStringLiteral("audio/mpeg"),       QStringLiteral("audio/mp4"),
        QStringLiteral("audio/x-m4a"),      QStringLiteral("audio/aac"),
        QStringLiteral("audio/flac"),       QStringLiteral("audio/ogg"),
        QStringLiteral("audio/opus"),       QStringLiteral("audio/x-wav"),
        QStringLiteral("audio/x-ms-wma"),   QStringLiteral("audio/x-aiff"),
        QStringLiteral("audio/x-ape"),      QStringLiteral("audio/x-wavpack"),
        QStringLiteral("audio/amr"),        QStringLiteral("audio/x-matroska"),
        QStringLiteral("audio/webm"),       QStringLiteral("video/mp4"),
        QStringLiteral("video/x-matroska"), QStringLiteral("video/webm"),
        QStringLiteral("video/quicktime"),  QStringLiteral("video/x-ms-wmv"),
        QStringLiteral("video/3gpp"),
    };
    return types;
}

QFileDialog* chooseSongs(QWidget* over, const SaySongRefusal& say) {
    auto* dialog = new QFileDialog(over, exui::qstr("添加歌曲"_gbk));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    // The music folder may be unknown or not exist; the dialog then keeps its default folder.
    if (!music.isEmpty() && QFileInfo(music).isDir()) dialog->setDirectory(music);
    // One filter of every song and video type the maker takes, and all files.
    QStringList patterns;
    for (const char* pattern :
         {"*.mp3", "*.m4a", "*.m4r", "*.aac",  "*.flac", "*.ogg", "*.oga", "*.opus",
          "*.wav", "*.wma", "*.aif", "*.aiff", "*.ape",  "*.wv",  "*.amr", "*.mka",
          "*.mp4", "*.m4v", "*.mkv", "*.webm", "*.mov",  "*.wmv", "*.3gp"})
        patterns << QString::fromLatin1(pattern);
    dialog->setNameFilters({exui::qstr("歌曲和视频"_gbk) + QStringLiteral(" (") +
                                patterns.join(QLatin1Char(' ')) + QLatin1Char(')'),
                            exui::qstr("所有文件"_gbk) + QStringLiteral(" (*)")});
    // The QPointer turns null if `over` is deleted while the dialog is up. encodeName gives back
    // the file system's bytes, the reverse of decodeName in nameOf.
    QObject::connect(
        dialog, &QFileDialog::filesSelected, dialog,
        [over = QPointer<QWidget>(over), say](const QStringList& files) {
            std::vector<ringtones::NamedPlace> places;
            for (const QString& file : files)
                places.push_back({fs::path(QFile::encodeName(file).toStdString()), {}});
            (void)openSongPlaces(places, over, say);
        });
    // open() returns at once, so the songs arrive later through filesSelected.
    dialog->open();
    return dialog;
}

// A second call for the same window would install a second filter, which Qt asks before the first,
// so drops would then go to the newer `say`.
void acceptSongDrops(QWidget& window, SaySongRefusal say) { new SongDrops(window, std::move(say)); }

// A window that was never given to acceptSongDrops has no filter among its children, and nothing
// happens.
void loadMakerSoon(QWidget& window) {
    // Not findChild: without a meta-object of its own, qobject_cast would
    // take any child for the filter.
    for (QObject* child : window.children())
        if (auto* drops = dynamic_cast<SongDrops*>(child)) return drops->loadMakerSoon();
}

void showSongRefusal(QWidget& window, const QString& title, const QString& lead,
                     const QString& lines) {
    auto* box = new QMessageBox(QMessageBox::Information, title, lead + QLatin1Char('\n') + lines,
                                QMessageBox::Ok, &window);
    box->setObjectName(QStringLiteral("songRefusal"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

// The window is brought up first, so that the dialog does not open over a hidden or buried one.
void chooseSongsOver(QWidget& window) {
    window.show();
    window.raise();
    window.activateWindow();
    QFileDialog* dialog = chooseSongs(&window, [&window](const QString& lines) {
        showSongRefusal(window, QStringLiteral("Quorvel"), exui::qstr("这些不能用来制作铃声："_gbk),
                        lines);
    });
    dialog->raise();
    dialog->activateWindow();
}

void connectSongFiles(QWidget& window) {
    acceptSongDrops(window, [&window](const QString& lines) {
        showSongRefusal(window, QStringLiteral("Quorvel"), exui::qstr("这些不能用来制作铃声："_gbk),
                        lines);
    });
}

void openStartPlaces(QWidget& window, const std::vector<ringtones::NamedPlace>& places) {
    // Taken before any maker opens, so that the loop at the end can tell the new windows from
    // those already there.
    const QWidgetList before = QApplication::topLevelWidgets();
    // The main window comes up both when no places were given and when all of them were refused.
    if (places.empty() || !openSongPlaces(places, &window, [&window](const QString& lines) {
            showSongRefusal(window, QStringLiteral("Quorvel"),
                            exui::qstr("这些不能用来制作铃声："_gbk), lines);
        })) {
        window.show();
        window.raise();
        window.activateWindow();
        return;
    }
    // A refusal box opened by the same call is new and top-level too; the cast keeps it from being
    // raised over the makers.
    for (QWidget* opened : QApplication::topLevelWidgets())
        if (!before.contains(opened) && qobject_cast<MakerWindow*>(opened)) {
            opened->raise();
            opened->activateWindow();
        }
}

}  // namespace shell
