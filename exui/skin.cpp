/*
 * Gives every window of the application one look. applySkin puts accessibility and Qt's Chinese
 * texts in place, then sets the window icon, the font and the style sheet. The sheet finds its
 * widgets by object name and by the exuiPanel property, so those strings must match what the
 * widgets set on themselves, as SkinWindow does for its caption bar.
 */
#include "exui/skin.h"

#include "exui/accessibility.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace exui {

QString uiFontFamily() {
    const QStringList families = QFontDatabase::families();
    // The order is the preference: with both WenQuanYi Micro Hei and Noto Sans CJK SC installed,
    // the first of the two is returned.
    for (const QString& family :
         {QStringLiteral("微软雅黑"), QStringLiteral("Microsoft YaHei"),
          QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC"),
          QStringLiteral("Source Han Sans SC")}) {
        if (families.contains(family)) return family;
    }
    return QFont().family();
}

namespace {

// Qt's own texts (the message boxes' buttons, the line edit's menu) in
// Chinese, as every text of the programs is, whatever the system's language.
void installTranslations(QApplication& app) {
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // Installing a translator does not hand over its ownership, so the application is made its
    // parent and keeps it alive.
    auto* translator = new QTranslator(&app);
    if (translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                         QStringLiteral("_"), folder))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}

}  // namespace

void applySkin(QApplication& app) {
    installAccessibility();
    installTranslations(app);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/exui/quorvel.svg")));
    QFont font(uiFontFamily());
    // A size in pixels does not follow the screen's DPI, so the text stays in proportion to fixed
    // pixel sizes such as the 26-pixel caption bar.
    font.setPixelSize(12);
    app.setFont(font);
    app.setStyleSheet(QStringLiteral(R"(
        QWidget#exuiSkinCaptionBar { background: qlineargradient(x1:0, y1:0, x2:0, y2:1,
            stop:0 #4f8fd8, stop:1 #2a66b5); }
        QLabel#exuiSkinCaption { color: white; font-weight: bold; }
        QToolButton#exuiSkinClose { color: white; border: none; font-weight: bold; }
        QToolButton#exuiSkinClose:hover { background: #d9443a; }
        QToolButton#exuiSkinMinimise { color: white; border: none; font-weight: bold; }
        QToolButton#exuiSkinMinimise:hover { background: #5f9fe6; }
        QFrame[exuiPanel="true"] { background: qlineargradient(x1:0, y1:0, x2:0, y2:1,
            stop:0 #eef4fb, stop:1 #d7e5f5); border: 1px solid #9db9dc; border-radius: 4px; }
        QPushButton { background: qlineargradient(x1:0, y1:0, x2:0, y2:1,
            stop:0 #fdfdfd, stop:1 #dfe9f5); border: 1px solid #8eaad0; border-radius: 3px; }
        QPushButton:hover { background: #e8f1fc; }
        QPushButton:pressed { background: #c9dbf1; }
        QPushButton:disabled { color: #9a9a9a; background: #eeeeee; border-color: #c4c4c4; }
        QPushButton:focus { border: 2px solid #1d6fd8; }
        QTreeView:focus, QLineEdit:focus { border: 2px solid #1d6fd8; }
    )"));
}

}  // namespace exui
