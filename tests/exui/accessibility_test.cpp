// The roles and names a screen reader is given for the pack's windows and
// panels, which Qt by itself gives as a client area and a border.
#include "exui/accessibility.h"

#include "exui/controls.h"
#include "exui/skin_window.h"

#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QTest>

#include <memory>

using namespace platform::literals;

namespace {

// A frameless window of a program's own, as Download's strip is.
class Strip : public QWidget {
    Q_OBJECT
public:
    Strip() : QWidget(nullptr, Qt::FramelessWindowHint) {}
};

}  // namespace

class AccessibilityTest : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the first test, so that every query below is made with the pack's
    // accessibility installed.
    void initTestCase() { exui::installAccessibility(); }

    // The role travels as an int, so the test casts the role it gets from Qt the same way before
    // comparing.
    void eachWindowIsAFrameOrADialog_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("name");
        QTest::newRow("a skinned window, named by its caption")
            << "skin" << int(QAccessible::Window) << "我的铃声";
        QTest::newRow("a modal skinned window")
            << "modal" << int(QAccessible::Dialog) << "关于本软件";
        // Compared with the modal row, this shows that having an owner does not make a window a
        // dialog, while being modal does.
        QTest::newRow("a skinned window owned by another")
            << "owned" << int(QAccessible::Window) << "【歌】铃声试听";
        QTest::newRow("a plain frameless window, by its accessible name")
            << "strip" << int(QAccessible::Window) << "下载";
        QTest::newRow("a plain window as a dialog")
            << "dialog strip" << int(QAccessible::Dialog) << "下载";
    }
    void eachWindowIsAFrameOrADialog() {
        QFETCH(QString, kind);
        QFETCH(int, role);
        QFETCH(QString, name);
        // Declared before the window, so destroyed after it. An owner that went first would delete
        // its child window, and the unique_ptr would then delete it again.
        auto owner = std::make_unique<exui::SkinWindow>();
        std::unique_ptr<QWidget> window;
        if (kind == "skin" || kind == "modal" || kind == "owned") {
            auto skin = std::make_unique<exui::SkinWindow>(kind == "owned" ? owner.get() : nullptr);
            // The title differs from the caption on purpose: a name taken from the title would
            // fail the comparison below.
            skin->setTitle("taskbar");
            skin->setSkinCaptionString(name);
            if (kind == "modal") skin->setWindowModality(Qt::ApplicationModal);
            window = std::move(skin);
        } else {
            window = std::make_unique<Strip>();
            window->setAccessibleName(name);
            // Adds the dialog type to the flags already set, so the strip stays frameless and only
            // its role changes.
            if (kind == "dialog strip") window->setWindowFlag(Qt::Dialog);
        }
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(window.get());
        QVERIFY(accessible != nullptr);
        QCOMPARE(int(accessible->role()), role);
        QCOMPARE(accessible->text(QAccessible::Name), name);
        // Its controls are still its children.
        QVERIFY(accessible->childCount() > 0 || kind.contains("strip"));
    }

    void aPanelIsAPanelNamedBesideItsLook() {
        exui::SkinWindow window;
        // The window owns the panel and deletes it. The look's name and the accessible name
        // differ, so the query shows which of them is given.
        auto* panel = new exui::Panel(&window, "外形框_首页2"_gbk, {8, 32, 152, 533});
        panel->setAccessibleName(QStringLiteral("铃声分类"));
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(panel);
        QCOMPARE(accessible->role(), QAccessible::Pane);
        QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("铃声分类"));
    }

    void qtsOwnWindowsKeepTheirRoles() {
        QDialog dialog;
        // The installation is for the whole application, so a dialog that is not the pack's has to
        // be checked too.
        QCOMPARE(QAccessible::queryAccessibleInterface(&dialog)->role(), QAccessible::Dialog);
        // A child widget of a plain class stays Qt's.
        exui::SkinWindow window;
        // Lying inside a skinned window is not enough to change a widget's role.
        auto* inside = new QWidget(&window);
        QCOMPARE(QAccessible::queryAccessibleInterface(inside)->role(), QAccessible::Client);
    }
};

QTEST_MAIN(AccessibilityTest)
#include "accessibility_test.moc"
