/*
 * Tries the D-Bus file manager first and falls back on an opener process, in a blocking and a
 * callback form that share the same helpers. Paths become percent-encoded addresses before they go
 * into the bus call or the command line. The blocking form runs the opener on the calling thread;
 * the callback form gives it to OpenerWaits, one worker per opener, whose result is posted back to
 * the UI thread. A timeout counts as success on both routes, so a slow program does not trigger a
 * second attempt. The dialog at the end is independent of these calls: callers raise it
 * themselves.
 */
#include "exui/file_manager.h"

#include "base/worker.h"
#include "exui/ui_handover.h"
#include "platform/process.h"

#include <QApplication>
#include <QClipboard>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDialog>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QStringList>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <list>
#include <memory>

namespace exui {
namespace {

const QString kFileManager = QStringLiteral("org.freedesktop.FileManager1");

// A file manager that starts on the call may take a while to answer; so may
// the desktop's opener.
constexpr int kAnswerMs = 5000;

// Checks running services first, then those the bus can start on demand. A failed query yields
// false or an empty list, so it counts as not offered and the callers go to the opener.
bool fileManagerOffered(const QDBusConnection& bus) {
    if (!bus.isConnected() || bus.interface() == nullptr) return false;
    if (bus.interface()->isServiceRegistered(kFileManager).value()) return true;
    return bus.interface()->activatableServiceNames().value().contains(kFileManager);
}

QDBusMessage showItemsCall(const std::filesystem::path& file) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        kFileManager, QStringLiteral("/org/freedesktop/FileManager1"), kFileManager,
        QStringLiteral("ShowItems"));
    // The encoded address is pure ASCII, so the Latin-1 conversion loses nothing, even for a name
    // that is not UTF-8. The second argument is the startup id, left empty.
    call << QStringList{QString::fromLatin1(fileAddress(file).toEncoded())} << QString();
    return call;
}

// No answer in time counts as shown: the call reached a file manager that is
// slow to come up, and a second window of the folder would only be in its way.
bool shownBy(const QDBusMessage& answer) {
    return answer.type() == QDBusMessage::ReplyMessage ||
           answer.errorName() == QStringLiteral("org.freedesktop.DBus.Error.NoReply");
}

// The opener's command line (the platform's runner, its output thrown
// away), empty when there is no opener. At the end of the wait it is left
// running and reaped when it ends: the program it runs is the user's, and
// ends when they close it.
std::vector<std::string> openerCommand(const QUrl& address) {
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) return {};
    return {QFile::encodeName(opener).toStdString(), address.toEncoded().toStdString()};
}

// Opened: it said so, or was still busy at the end of the wait.
bool runOpener(const std::vector<std::string>& command, std::stop_token stop = {}) {
    platform::RunOptions options;
    options.limit = std::chrono::milliseconds(kAnswerMs);
    options.output = false;
    options.killAtEnd = false;
    options.stop = std::move(stop);
    const platform::RunResult result = platform::runProgram(command, options);
    // A run ended by a stop request is neither of these and gives false, but the worker drops that
    // result.
    return result.succeeded() || result.end == platform::RunResult::End::timedOut;
}

// The waits for the openers, off the UI thread; each answers on it. They go
// with the application: each stops waiting (its opener left running) and is
// joined, and gives no answer.
class OpenerWaits : public QObject {
public:
    static OpenerWaits* instance() {
        // The application owns the object and deletes it; the QPointer then turns null instead of
        // dangling, and a later call would create a new one under the current application.
        static QPointer<OpenerWaits> waits;
        if (!waits) waits = new OpenerWaits(QCoreApplication::instance());
        return waits;
    }
    void start(std::vector<std::string> command, Opened answered) {
        // Finished waits are cleared only here, at the next start. The flag is the last thing a
        // run sets, so destroying such an entry has almost nothing left to join.
        waits_.remove_if([](const Wait& wait) { return wait.ended->load(); });
        auto ended = std::make_shared<std::atomic<bool>>(false);
        // The poster is fetched here, before the worker exists, so the worker never touches this
        // object. The flag is shared, so it outlives whichever of the entry and the run goes
        // first.
        auto run = [poster = UiHandover::of(this)->poster(), command = std::move(command), answered,
                    ended](std::stop_token stop) {
            const bool opened = runOpener(command, stop);
            if (!stop.stop_requested()) poster([answered, opened] { answered(opened); });
            *ended = true;
        };
        Wait& wait = waits_.emplace_back(Wait{ended, {}});
        // With no thread there is no run to answer, so the entry is dropped and false is delivered
        // from the event loop. The callback therefore never runs inside start().
        if (!wait.thread.start("quorvel-opener", std::move(run))) {
            waits_.pop_back();
            QTimer::singleShot(0, this, [answered] { answered(false); });
        }
    }
    ~OpenerWaits() override {
        // All are asked to stop before the first join, so the waits wind down together rather than
        // one after another.
        for (auto& wait : waits_) wait.thread.requestStop();
        waits_.clear();  // each joined
    }

private:
    using QObject::QObject;
    struct Wait {
        std::shared_ptr<std::atomic<bool>> ended;
        base::Worker thread;
    };
    std::list<Wait> waits_;
};

}  // namespace

QUrl fileAddress(const std::filesystem::path& path) {
    const QByteArray bytes(path.native().data(), static_cast<qsizetype>(path.native().size()));
    return QUrl::fromEncoded(QByteArray("file://") + bytes.toPercentEncoding("/"),
                             QUrl::StrictMode);
}

void openOnDesktop(const QUrl& address, Opened answered) {
    // An empty callback is replaced by one that does nothing, so the code below can call it
    // without testing.
    const Opened give = answered ? std::move(answered) : Opened([](bool) {});
    std::vector<std::string> command = openerCommand(address);
    if (command.empty()) {
        // Deferred so that the caller gets its answer after this function has returned, as it does
        // when an opener runs.
        QTimer::singleShot(0, QCoreApplication::instance(), [give] { give(false); });
        return;
    }
    OpenerWaits::instance()->start(std::move(command), give);
}

bool openOnDesktopAndWait(const QUrl& address) {
    const std::vector<std::string> command = openerCommand(address);
    return !command.empty() && runOpener(command);
}

ShownBy showInFileManager(const std::filesystem::path& file, const QDBusConnection& bus) {
    // The two waits add up: a file manager that fails late can use its 5 seconds before the opener
    // starts its own 5.
    if (fileManagerOffered(bus) &&
        shownBy(QDBusConnection(bus).call(showItemsCall(file), QDBus::Block, kAnswerMs)))
        return ShownBy::fileManager;
    return openOnDesktopAndWait(fileAddress(file.parent_path())) ? ShownBy::folder
                                                                 : ShownBy::nothing;
}

void showInFileManagerLater(const std::filesystem::path& file, const QDBusConnection& bus,
                            Opened answered) {
    if (!fileManagerOffered(bus)) {
        openOnDesktop(fileAddress(file.parent_path()), std::move(answered));
        return;
    }
    auto* watcher =
        new QDBusPendingCallWatcher(QDBusConnection(bus).asyncCall(showItemsCall(file), kAnswerMs));
    // The path and callback are held by value because the caller's are gone when the reply comes.
    // Only one branch answers: on failure the duty passes to openOnDesktop.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished,
                     [file, answered = std::move(answered)](QDBusPendingCallWatcher* finished) {
                         if (shownBy(finished->reply())) {
                             if (answered) answered(true);
                         } else {
                             openOnDesktop(fileAddress(file.parent_path()), answered);
                         }
                         // The watcher has no parent and is still emitting its signal, so it is
                         // freed later from the event loop.
                         finished->deleteLater();
                     });
}

void showUnopened(const QString& text, const QString& target, QWidget* belongsTo, bool wait) {
    QWidget* owner = belongsTo != nullptr ? belongsTo->window() : QApplication::activeWindow();
    auto* box = new QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    box->setObjectName(QStringLiteral("unopenedBox"));
    // The box frees itself once closed, so nothing may use it after exec() returns.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(QStringLiteral("无法打开"));
    box->setWindowModality(owner != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
    auto* message = new QLabel(text, box);
    message->setObjectName(QStringLiteral("unopenedText"));
    // Characters that look like markup in a name are shown literally.
    message->setTextFormat(Qt::PlainText);
    auto* field = new QLineEdit(target, box);
    field->setObjectName(QStringLiteral("unopenedTarget"));
    field->setReadOnly(true);
    field->setCursorPosition(0);
    // As wide as the path or address, up to most of the screen.
    const QScreen* screen = owner != nullptr ? owner->screen() : QApplication::primaryScreen();
    const int widest = screen != nullptr ? screen->availableGeometry().width() * 9 / 10 : 1000;
    // On a screen 1920 wide the limit is 1728, less 40 for the margins around the field: text 500
    // wide gives 524, text 3000 wide gives 1688 and scrolls inside the field.
    field->setMinimumWidth(
        std::min(widest - 40, field->fontMetrics().horizontalAdvance(target) + 24));
    auto* copy = new QPushButton(QStringLiteral("复制"), box);
    copy->setObjectName(QStringLiteral("unopenedCopy"));
    // Keeps Enter on OK, even while this button has the focus.
    copy->setAutoDefault(false);
    auto* ok = new QPushButton(QStringLiteral("确定"), box);
    ok->setDefault(true);
    // The target is copied because the box can outlive this call when it does not wait.
    QObject::connect(copy, &QPushButton::clicked, box, [target, copy] {
        QApplication::clipboard()->setText(target);
        // Where the platform has a primary selection, a middle click pastes the target too.
        if (QApplication::clipboard()->supportsSelection())
            QApplication::clipboard()->setText(target, QClipboard::Selection);
        copy->setText(QStringLiteral("已复制"));
    });
    QObject::connect(ok, &QPushButton::clicked, box, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(copy);
    buttons->addWidget(ok);
    auto* column = new QVBoxLayout(box);
    column->addWidget(message);
    column->addWidget(field);
    column->addLayout(buttons);
    column->setSizeConstraint(QLayout::SetFixedSize);
    // The size must be settled before the centring below reads it.
    box->adjustSize();
    if (owner != nullptr && owner->isVisible()) {
        QPoint at = owner->frameGeometry().center() - QPoint(box->width() / 2, box->height() / 2);
        if (screen != nullptr) {
            const QRect area = screen->availableGeometry();
            // With a screen from 0 to 1919 and a box 400 wide, x stays within 0 to 1519. The inner
            // max keeps the upper bound from falling below the lower one, which std::clamp does
            // not allow; a box wider than the screen starts at its left edge.
            at.setX(std::clamp(at.x(), area.left(),
                               std::max(area.left(), area.right() - box->width())));
            at.setY(std::clamp(at.y(), area.top(),
                               std::max(area.top(), area.bottom() - box->height())));
        }
        box->move(at);
    }
    if (wait)
        box->exec();
    else
        box->open();
}

}  // namespace exui
