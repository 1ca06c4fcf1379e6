// The web view's module as Quorvel loads it on its first preview, in a
// program that, like Quorvel, does not link the web engine: nothing of it
// in memory before, a page shown through the module's calls after, and the
// sentence Quorvel shows when the module is missing.
#include "browser/shared/modules.h"
#include "browser/shell/startup.h"
#include "event_wait.h"
#include "platform/codepage.h"

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QWidget>

#include <fstream>
#include <string>

using namespace platform::literals;

namespace {

bool mapped(const std::string& library) {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find(library) != std::string::npos) return true;
    return false;
}

}  // namespace

class WebViewTest : public QObject {
    Q_OBJECT
public:
    bool loaded = false;
public slots:
    void finished(bool ok) { loaded = ok; }

private slots:
    void theWebEngineComesWithTheFirstView() {
        QVERIFY(!mapped("libQt6WebEngineCore"));
        QVERIFY(!mapped("libQt6Quick"));
        const auto& web = shell::webViewModule();
        QVERIFY2(web.ok(), web.message().c_str());
        QVERIFY(mapped("libQt6WebEngineCore"));

        QWidget window;
        window.resize(300, 100);
        QPointer<QWidget> view = (*web)->make(&window);
        QVERIFY(view != nullptr);
        QCOMPARE(view->metaObject()->className(), "QWebEngineView");
        view->resize(300, 100);
        window.show();
        QVERIFY(connect(view, SIGNAL(loadFinished(bool)), this, SLOT(finished(bool))));
        (*web)->load(view, QStringLiteral("data:text/html,<title>ok</title><p>ok</p>"));
        QVERIFY(testsupport::waitUntil([&] { return loaded; }, 20000));
        QCOMPARE(view->property("title").toString(), QStringLiteral("ok"));

        // The view goes with its page and profile (LeakSanitizer holds the rest).
        delete view;
        QVERIFY(view.isNull());
        QTest::qWait(100);
    }

    void aMissingModuleIsASentenceAndNoCalls() {
        const auto missing = shell::loadWebViewModule("/nonexistent");
        QVERIFY(!missing.ok());
        QCOMPARE(QString::fromStdString(missing.message()),
                 QStringLiteral("无法加载网页模块 libquorvel-web-view.so。"));
    }
};

int main(int argc, char** argv) {
    shell::prepareWebEngine();
    QApplication app(argc, argv);
    WebViewTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "web_view_test.moc"
