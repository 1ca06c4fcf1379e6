// The widget pack's simple controls and its message boxes.
#include "exui/controls.h"
#include "exui/qtext.h"
#include "exui/skin.h"
#include "message_box_watcher.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <utility>

using namespace platform::literals;

class ControlsTest : public QObject {
    Q_OBJECT

    static int textWidth(const QLabel& label) {
        // Measures the text the label really holds, after any cutting, in the font it has now.
        return QFontMetrics(label.font()).horizontalAdvance(label.text());
    }

private slots:
    void initTestCase() { exui::applySkin(*qApp); }

    // The rows go through the label's three outcomes: shown as it is, shown in a smaller font, and
    // cut once the font can shrink no further. Only a cut caption also needs a tooltip.
    void aLabelShowsItsWholeCaption_data() {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("shrinks");
        QTest::addColumn<bool>("cut");
        QTest::addColumn<bool>("asString");  // set as a Qt string, not a GBK text
        QTest::newRow("fits") << QStringLiteral("正在下载...") << false << false << false;
        QTest::newRow("a smaller font fits")
            << QStringLiteral("初始化下载引擎成功...") << true << false << false;
        QTest::newRow("too long for nine pixels")
            << QStringLiteral(
                   "不支持的协议，目前只支持HTTP和FTP！不支持的协议，目前只支持HTTP和FTP！")
            << true << true << false;
        // A file's name with characters GBK has not.
        QTest::newRow("a name outside GBK") << QStringLiteral("🎵 한국é") << false << false << true;
        QTest::newRow("a path outside GBK, cut")
            << QStringLiteral("已保存：/home/user/手机铃声/🎵 한국é 🎵 한국é 🎵 한국é 🎵 한국é.m4r")
            << true << true << true;
    }
    void aLabelShowsItsWholeCaption() {
        QFETCH(QString, caption);
        QFETCH(bool, shrinks);
        QFETCH(bool, cut);
        QFETCH(bool, asString);
        QWidget window;
        // The label is 176 pixels wide, and each row's outcome depends on that width and on the 19
        // pixel bold font set below. Changing either can move a caption from one outcome to
        // another.
        exui::Label label(&window, "status", {0, 0, 176, 32}, "");
        QFont bold = label.font();
        bold.setBold(true);
        bold.setPixelSize(19);
        // Set before the caption, because this is the font the label starts shrinking from and has
        // to come back to.
        label.setFont(bold);
        if (asString) {
            label.setCaptionString(caption);
        } else {
            label.setCaption(exui::gbk(caption));
            // The caption read back is the whole one even where the text on show is cut; the GBK
            // form and the string form must agree on that.
            QCOMPARE(exui::qstr(label.caption()), caption);
        }
        QCOMPARE(label.captionString(), caption);
        QCOMPARE(label.accessibleName(), caption);
        // QFontInfo tells the size of the font in use, while the label's QFont holds only the one
        // asked for.
        const int pixels = QFontInfo(label.font()).pixelSize();
        QCOMPARE(pixels < 19, shrinks);
        QVERIFY(pixels >= exui::Label::kSmallestPixels);
        QVERIFY(textWidth(label) <= label.contentsRect().width());
        QCOMPARE(label.text() != caption, cut);
        // Without a cut the tooltip stays empty, as it would only repeat what can be read already.
        QCOMPARE(label.toolTip(), cut ? caption : QString());
        // A caption that fits again gets the form's font back.
        label.setCaption("ok");
        // After a row that shrank, this fails if the label takes its present small font as the one
        // to start from.
        QCOMPARE(QFontInfo(label.font()).pixelSize(), 19);
        QVERIFY(label.toolTip().isEmpty());
    }

    void enterAndReturnPressAFocusedButton() {
        QWidget window;
        exui::Button button(&window, "b", {0, 0, 80, 24}, "x");
        QSignalSpy clicks(&button, &QPushButton::clicked);
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
            QTest::keyClick(&button, key);
            // The spy is not cleared between keys, so the count expected adds up: 1 after Return,
            // 2 after Enter, 3 after Space. Polling allows for a click that comes after the key
            // event has been handled.
            QTRY_COMPARE(clicks.size(), key == Qt::Key_Return ? 1 : key == Qt::Key_Enter ? 2 : 3);
        }
    }

    void aMessageBoxIsAFixedChineseDialogOverItsWindow() {
        QWidget window;
        window.setGeometry(200, 150, 554, 103);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QRect box;
        QString button, title;
        Qt::WindowFlags flags;
        QSize minimum, maximum;
        // Set before the box opens, because the call below returns only when the box is closed.
        // The timer fires in the box's own event loop, and everything is copied out there, while
        // the box still exists.
        QTimer::singleShot(50, [&] {
            auto* shown = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // With no box found nothing is copied, and the null rectangle then fails the validity
            // check below.
            if (shown == nullptr) return;
            box = shown->frameGeometry();
            // For a box without buttons value(0) is null, which leaves the text empty instead of
            // crashing the test.
            button = shown->buttons().value(0) ? shown->buttons().value(0)->text() : QString();
            title = shown->windowTitle();
            flags = shown->windowFlags();
            minimum = shown->minimumSize();
            maximum = shown->maximumSize();
            shown->accept();
        });
        exui::systemMessageBox("下载完毕..."_gbk, "一个很长的标题，不该被截断的标题"_gbk,
                               exui::BoxIcon::none, &window);
        QVERIFY(box.isValid());
        QCOMPARE(button, QStringLiteral("确定"));
        // The distance adds up both directions, so one pixel off across and one down, a sum of 2,
        // is still let through as rounding.
        QVERIFY((box.center() - window.frameGeometry().center()).manhattanLength() <= 2);
        QVERIFY(box.width() >= QFontMetrics(QApplication::font()).horizontalAdvance(title));
        QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        // Equal smallest and largest sizes mean that the user cannot resize the box.
        QCOMPARE(minimum, maximum);
    }

    void aBoxWithASecondButtonTellsWhichClosedIt_data() {
        QTest::addColumn<QString>("closedBy");
        QTest::addColumn<bool>("chosen");
        QTest::newRow("the second button") << QStringLiteral("打开所在文件夹") << true;
        QTest::newRow("OK") << QStringLiteral("确定") << false;
        // No button is named here, which makes the test press Escape instead of clicking.
        QTest::newRow("Escape") << QString() << false;
    }
    void aBoxWithASecondButtonTellsWhichClosedIt() {
        QFETCH(QString, closedBy);
        QFETCH(bool, chosen);
        QString text, secondLine;
        QStringList buttons;
        Qt::TextFormat lineFormat = Qt::AutoText;
        QTimer::singleShot(50, [&] {
            auto* shown = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (shown == nullptr) return;
            text = shown->text();
            secondLine = shown->informativeText();
            // Qt's own object name for the label of the second line. If it is not found, the
            // format stays AutoText and the comparison with PlainText fails.
            if (auto* line = shown->findChild<QLabel*>("qt_msgbox_informativelabel"))
                lineFormat = line->textFormat();
            for (QAbstractButton* button : shown->buttons()) {
                buttons << button->text();
                if (button->text() == closedBy) QTest::mouseClick(button, Qt::LeftButton);
            }
            if (closedBy.isEmpty()) QTest::keyClick(shown, Qt::Key_Escape);
        });
        // Markup in a file name is shown as it stands.
        const std::u16string line = u"「<b>铃声</b> 한.mp3」已保存到 /home/u";
        // Blocks until the timer above closes the box, so the answer and the copied texts are all
        // there when it returns.
        const bool answer = exui::systemMessageBoxWithAction(
            "下载完毕..."_gbk, line, "信息："_gbk, "打开所在文件夹"_gbk, exui::BoxIcon::none);
        QCOMPARE(answer, chosen);
        QCOMPARE(text, QStringLiteral("下载完毕..."));
        QCOMPARE(secondLine, QString::fromStdU16String(line));
        QCOMPARE(lineFormat, Qt::PlainText);
        // The order of a box's buttons depends on the platform's style. Sorted by code unit, 打
        // (U+6253) comes before 确 (U+786E), which is the order expected below.
        buttons.sort();
        QCOMPARE(buttons, QStringList({QStringLiteral("打开所在文件夹"), QStringLiteral("确定")}));
    }

    void thePacksMessageBoxShowsTheIconOfItsType() {
        QWidget window;
        for (const auto& [type, icon] :
             {std::pair{exui::MessageBoxType::plain, QMessageBox::NoIcon},
              std::pair{exui::MessageBoxType::information, QMessageBox::Information}}) {
            testsupport::MessageBoxWatcher watcher;
            // Armed before the call, with a new watcher for each type, so that nothing seen in the
            // first round can pass for the second.
            watcher.arm();
            exui::messageBox(&window, "请输入要搜索的内容!"_gbk, "提示 :"_gbk, type, 10000);
            // Read straight after the call, so the box must have been shown and noted by the time
            // messageBox returns.
            QVERIFY(watcher.seen);
            QCOMPARE(watcher.icon, icon);
            QCOMPARE(watcher.body, QStringLiteral("请输入要搜索的内容!"));
            QCOMPARE(watcher.title, QStringLiteral("提示 :"));
        }
    }
};

QTEST_MAIN(ControlsTest)
#include "controls_test.moc"
