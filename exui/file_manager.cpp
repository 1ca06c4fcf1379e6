#include "exui/file_manager.h"

#include <QApplication>
#include <QClipboard>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QStringList>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <memory>

namespace exui {
namespace {

const QString kFileManager = QStringLiteral("org.freedesktop.FileManager1");

// A file manager that starts on the call may take a while to answer; so may
// the desktop's opener.
constexpr int kAnswerMs = 5000;

bool fileManagerOffered(const QDBusConnection& bus) {
    if (!bus.isConnected() || bus.interface() == nullptr) return false;
    if (bus.interface()->isServiceRegistered(kFileManager).value()) return true;
    return bus.interface()->activatableServiceNames().value().contains(kFileManager);
}

QDBusMessage showItemsCall(const std::filesystem::path& file) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        kFileManager, QStringLiteral("/org/freedesktop/FileManager1"), kFileManager,
        QStringLiteral("ShowItems"));
    call << QStringList{QString::fromLatin1(fileAddress(file).toEncoded())} << QString();
    return call;
}

// No answer in time counts as shown: the call reached a file manager that is
// slow to come up, and a second window of the folder would only be in its way.
bool shownBy(const QDBusMessage& answer) {
    return answer.type() == QDBusMessage::ReplyMessage ||
           answer.errorName() == QStringLiteral("org.freedesktop.DBus.Error.NoReply");
}

// The opener as a process of this program, its output thrown away. Null when
// there is no opener. It lives on after a wait that ends before it does: the
// program it runs is the user's, and ends when they close it.
QProcess* startOpener(const QUrl& address) {
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) return nullptr;
    auto* process = new QProcess(QCoreApplication::instance());
    process->setProgram(opener);
    process->setArguments({QString::fromLatin1(address.toEncoded())});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    return process;
}

bool succeeded(const QProcess& process) {
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

}  // namespace

QUrl fileAddress(const std::filesystem::path& path) {
    const QByteArray bytes(path.native().data(), static_cast<qsizetype>(path.native().size()));
    return QUrl::fromEncoded(QByteArray("file://") + bytes.toPercentEncoding("/"),
                             QUrl::StrictMode);
}

void openOnDesktop(const QUrl& address, Opened answered) {
    // The answer is given once: by the opener's end, its failure to start or
    // the end of the wait, whichever comes first.
    auto answer = std::make_shared<Opened>(std::move(answered));
    const auto give = [answer](bool opened) {
        if (!*answer) return;
        const Opened once = std::move(*answer);
        *answer = nullptr;
        once(opened);
    };
    QProcess* process = startOpener(address);
    if (process == nullptr) {
        QTimer::singleShot(0, QCoreApplication::instance(), [give] { give(false); });
        return;
    }
    QObject::connect(process, &QProcess::finished, process, [process, give] {
        give(succeeded(*process));
        process->deleteLater();
    });
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, give](QProcess::ProcessError error) {
                         if (error != QProcess::FailedToStart) return;
                         give(false);
                         process->deleteLater();
                     });
    QTimer::singleShot(kAnswerMs, process, [give] { give(true); });
    process->start();
}

bool openOnDesktopAndWait(const QUrl& address) {
    QProcess* process = startOpener(address);
    if (process == nullptr) return false;
    process->start();
    if (!process->waitForStarted(kAnswerMs)) {
        process->deleteLater();
        return false;
    }
    if (!process->waitForFinished(kAnswerMs)) return true;
    const bool opened = succeeded(*process);
    process->deleteLater();
    return opened;
}

ShownBy showInFileManager(const std::filesystem::path& file, const QDBusConnection& bus) {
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
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished,
                     [file, answered = std::move(answered)](QDBusPendingCallWatcher* finished) {
                         if (shownBy(finished->reply())) {
                             if (answered) answered(true);
                         } else {
                             openOnDesktop(fileAddress(file.parent_path()), answered);
                         }
                         finished->deleteLater();
                     });
}

void showUnopened(const QString& text, const QString& target, QWidget* belongsTo, bool wait) {
    QWidget* owner = belongsTo != nullptr ? belongsTo->window() : QApplication::activeWindow();
    auto* box = new QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    box->setObjectName(QStringLiteral("unopenedBox"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(QStringLiteral("无法打开"));
    box->setWindowModality(owner != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
    auto* message = new QLabel(text, box);
    message->setObjectName(QStringLiteral("unopenedText"));
    message->setTextFormat(Qt::PlainText);
    auto* field = new QLineEdit(target, box);
    field->setObjectName(QStringLiteral("unopenedTarget"));
    field->setReadOnly(true);
    field->setCursorPosition(0);
    // As wide as the path or address, up to most of the screen.
    const QScreen* screen = owner != nullptr ? owner->screen() : QApplication::primaryScreen();
    const int widest = screen != nullptr ? screen->availableGeometry().width() * 9 / 10 : 1000;
    field->setMinimumWidth(
        std::min(widest - 40, field->fontMetrics().horizontalAdvance(target) + 24));
    auto* copy = new QPushButton(QStringLiteral("复制"), box);
    copy->setObjectName(QStringLiteral("unopenedCopy"));
    copy->setAutoDefault(false);
    auto* ok = new QPushButton(QStringLiteral("确定"), box);
    ok->setDefault(true);
    QObject::connect(copy, &QPushButton::clicked, box, [target, copy] {
        QApplication::clipboard()->setText(target);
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
    box->adjustSize();
    if (owner != nullptr && owner->isVisible()) {
        QPoint at = owner->frameGeometry().center() - QPoint(box->width() / 2, box->height() / 2);
        if (screen != nullptr) {
            const QRect area = screen->availableGeometry();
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
