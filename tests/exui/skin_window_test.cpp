// The skin's caption: a GBK text, or a Qt string that holds a file's name
// as it is (characters GBK has not, and no markup).
#include "exui/skin_window.h"

#include "exui/qtext.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

using namespace platform::literals;

class SkinWindowTest : public QObject {
    Q_OBJECT

    static QLabel* captionLabel(exui::SkinWindow& window) {
        // The label is found by its object name, so renaming it in the skin makes this return
        // null.
        return window.findChild<QLabel*>(QStringLiteral("exuiSkinCaption"));
    }

private slots:
    void theCaptionShowsANameAsItIs_data() {
        QTest::addColumn<QString>("caption");
        QTest::newRow("outside GBK") << QStringLiteral("制作手机铃声 - 🎵 한국é");
        // Read as rich text, the tags would vanish and the entity would become a bare ampersand.
        QTest::newRow("markup") << QStringLiteral("制作手机铃声 - <b>a</b> &amp; b");
    }
    void theCaptionShowsANameAsItIs() {
        QFETCH(QString, caption);
        exui::SkinWindow window;
        window.resize(400, 100);
        window.setSkinCaptionString(caption);
        QCOMPARE(window.skinCaptionString(), caption);
        QLabel* shown = captionLabel(window);
        QVERIFY(shown != nullptr);
        QCOMPARE(shown->text(), caption);
        // text() returns the source string whatever the format, so only this check shows that
        // markup is not interpreted.
        QCOMPARE(shown->textFormat(), Qt::PlainText);
        QCOMPARE(shown->accessibleName(), caption);
    }

    // A caption set as GBK reads back unchanged as GBK and, converted, as the equal Qt string.
    void aGbkCaptionStillComesAndGoesAsText() {
        exui::SkinWindow window;
        window.setSkinCaption("发送到手机"_gbk);
        QCOMPARE(window.skinCaption(), "发送到手机"_gbk);
        QCOMPARE(window.skinCaptionString(), QStringLiteral("发送到手机"));
    }
};

// Widgets need the application object that this main creates.
QTEST_MAIN(SkinWindowTest)
#include "skin_window_test.moc"
