// The pack's windows as a window manager sees them: run under Xvfb with
// openbox (window_manager_test.sh), asked through xprop and moved with
// xdotool, as a user's desktop would.
#include "exui/controls.h"
#include "exui/qtext.h"
#include "exui/skin.h"
#include "exui/skin_window.h"

#include <QApplication>
#include <QMessageBox>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

using namespace platform::literals;

namespace {

// What xprop says of a window's properties, whole.
QString properties(WId window, const QStringList& names) {
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"),
                QStringList{QStringLiteral("-id"), QString::number(window)} + names);
    if (!xprop.waitForFinished(5000)) return {};
    return QString::fromUtf8(xprop.readAllStandardOutput());
}

// Bounds that hold on a machine loaded by a whole suite under the sanitizers.
constexpr int kWaitMs = 15000;

bool waitForProperty(WId window, const QString& name, const QString& part, bool present) {
    return QTest::qWaitFor([&] { return properties(window, {name}).contains(part) == present; },
                           kWaitMs);
}

// The window states that Qt's platform plugin reports for a window, as
// against the one QWidget takes at once when asked. The plugin reads the
// window manager's properties when it handles their change and drops a
// report equal to its last: a restore that it handles only once the window
// is minimised again is never reported, nor that minimise.
class ReportedStates : public QObject {
public:
    explicit ReportedStates(QWindow* window) : window_(window) { window->installEventFilter(this); }
    void clear() { reports_.clear(); }
    [[nodiscard]] bool waitFor(bool minimised) {
        return QTest::qWaitFor(
            [&] {
                return !reports_.isEmpty() &&
                       reports_.last().testFlag(Qt::WindowMinimized) == minimised;
            },
            kWaitMs);
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (object == window_ && event->type() == QEvent::WindowStateChange && event->spontaneous())
            reports_ << window_->windowStates();
        return false;
    }

private:
    QWindow* window_;
    QList<Qt::WindowStates> reports_;
};

void run(const QStringList& arguments) {
    QProcess tool;
    tool.start(arguments.first(), arguments.mid(1));
    (void)tool.waitForFinished(5000);
}

}  // namespace

class WindowManagerTest : public QObject {
    Q_OBJECT

    // Shows a box from the given call and notes its window's properties and
    // the buttons of its caption, then closes it with its caption's close
    // button, clicked as a user would.
    struct SeenBox {
        QString properties;
        bool managed = false;  // the window manager took the box (its WM_STATE)
        QStringList captionButtons;
        bool closedByItsButton = false;
    };
    SeenBox showBox(const std::function<void()>& show) {
        SeenBox seen;
        // The box is looked for until it is up, however slow the machine, and
        // read once the window manager has taken it (its WM_STATE).
        QTimer poll;
        poll.setInterval(50);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr) return;
            poll.stop();
            seen.managed = waitForProperty(box->winId(), QStringLiteral("WM_STATE"),
                                           QStringLiteral("Normal"), true);
            seen.properties = properties(box->winId(), {QStringLiteral("_NET_WM_WINDOW_TYPE"),
                                                        QStringLiteral("WM_TRANSIENT_FOR"),
                                                        QStringLiteral("_MOTIF_WM_HINTS")});
            QToolButton* close = nullptr;
            for (auto* button : box->findChildren<QToolButton*>()) {
                seen.captionButtons << button->accessibleName();
                close = button;
            }
            if (close != nullptr) {
                const QPoint at =
                    box->geometry().topLeft() + close->mapTo(box, close->rect().center());
                run({QStringLiteral("xdotool"), QStringLiteral("mousemove"),
                     QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
                     QStringLiteral("1")});
                seen.closedByItsButton = QTest::qWaitFor([&] { return !box->isVisible(); }, 3000);
            }
            if (box->isVisible()) box->done(0);
        });
        poll.start();
        show();
        return seen;
    }

private slots:
    void initTestCase() {
        exui::applySkin(*qApp);
        QVERIFY2(qgetenv("QT_QPA_PLATFORM") == "xcb", "run by window_manager_test.sh");
    }

    void messageBoxesAreDialogsOfTheirWindowWithOnlyAClose_data() {
        QTest::addColumn<bool>("system");
        QTest::newRow("the pack's box") << false;
        QTest::newRow("the system's box") << true;
    }
    void messageBoxesAreDialogsOfTheirWindowWithOnlyAClose() {
        QFETCH(bool, system);
        exui::SkinWindow owner;
        owner.resize(400, 300);
        owner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&owner));
        const SeenBox seen = showBox([&] {
            if (system)
                exui::systemMessageBox("请输入要搜索的内容!"_gbk, "提示 :"_gbk,
                                       exui::BoxIcon::error, &owner);
            else
                exui::messageBox(&owner, "请输入要搜索的内容!"_gbk, "提示 :"_gbk);
        });
        QVERIFY(seen.managed);
        const QString& props = seen.properties;
        QVERIFY2(props.contains(QStringLiteral("_NET_WM_WINDOW_TYPE_DIALOG")), qPrintable(props));
        QVERIFY2(props.contains(QStringLiteral("WM_TRANSIENT_FOR(WINDOW): window id # 0x") +
                                QString::number(owner.winId(), 16)),
                 qPrintable(props));
        // No frame of the window manager's, whose buttons would come with it
        // (openbox gives every dialog a minimise button of its own), and
        // neither minimise nor maximise in the Motif functions.
        const QStringList motif = props.section(QLatin1Char('='), -1).split(QLatin1Char(','));
        QVERIFY2(motif.size() == 5, qPrintable(props));
        QCOMPARE(motif[2].trimmed(), QStringLiteral("0x0"));  // no decorations
        QVERIFY((motif[1].trimmed().toUInt(nullptr, 16) & (0x08 | 0x10)) == 0 ||
                (motif[0].trimmed().toUInt(nullptr, 16) & 0x1) == 0);
        QCOMPARE(seen.captionButtons, QStringList{QStringLiteral("关闭")});
        QVERIFY(seen.closedByItsButton);
    }

    void theSkinsMinimiseButtonAndTheWindowManagersMinimiseWork() {
        exui::SkinWindow window;
        window.showsMinimiseButton(true);
        window.resize(400, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const WId id = window.winId();
        ReportedStates reported(window.windowHandle());
        // The window manager names the actions it allows once it has taken the window.
        QVERIFY2(waitForProperty(id, QStringLiteral("_NET_WM_ALLOWED_ACTIONS"),
                                 QStringLiteral("_NET_WM_ACTION_MINIMIZE"), true),
                 qPrintable(properties(id, {QStringLiteral("_NET_WM_ALLOWED_ACTIONS")})));

        // The skin's button, in its title bar, clicked as a user would.
        auto* button = window.findChild<QToolButton*>(QStringLiteral("exuiSkinMinimise"));
        QVERIFY(button != nullptr && button->isVisible());
        QVERIFY(button->geometry().bottom() < exui::SkinWindow::kCaptionHeight);
        const QPoint at = button->mapToGlobal(button->rect().center());
        // Each step waits for both sides: the window manager's property, and
        // Qt's report of it.
        reported.clear();
        run({QStringLiteral("xdotool"), QStringLiteral("mousemove"), QString::number(at.x()),
             QString::number(at.y()), QStringLiteral("click"), QStringLiteral("1")});
        QVERIFY(waitForProperty(id, QStringLiteral("_NET_WM_STATE"),
                                QStringLiteral("_NET_WM_STATE_HIDDEN"), true));
        QVERIFY(reported.waitFor(true));
        QVERIFY(window.windowState() & Qt::WindowMinimized);

        // Back, then the window manager's own minimise.
        reported.clear();
        window.showNormal();
        window.activateWindow();
        QVERIFY(waitForProperty(id, QStringLiteral("_NET_WM_STATE"),
                                QStringLiteral("_NET_WM_STATE_HIDDEN"), false));
        QVERIFY(reported.waitFor(false));
        reported.clear();
        run({QStringLiteral("xdotool"), QStringLiteral("windowminimize"), QString::number(id)});
        QVERIFY(waitForProperty(id, QStringLiteral("_NET_WM_STATE"),
                                QStringLiteral("_NET_WM_STATE_HIDDEN"), true));
        QVERIFY(reported.waitFor(true));
        QVERIFY(window.windowState() & Qt::WindowMinimized);
    }

    void aWindowWithoutTheButtonHasNone() {
        exui::SkinWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* button = window.findChild<QToolButton*>(QStringLiteral("exuiSkinMinimise"));
        QVERIFY(button == nullptr || !button->isVisible());
    }
};

QTEST_MAIN(WindowManagerTest)
#include "window_manager_test.moc"
