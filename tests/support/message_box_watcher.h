// Closes the next message box that appears, noting its title, text and icon,
// so that a test can go on past a modal box.
#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

namespace testsupport {

struct MessageBoxWatcher {
    QString title, body;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    bool seen = false;

    void arm() {
        QTimer::singleShot(20, [this] { closeWhenShown(); });
    }

private:
    void closeWhenShown() {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
                title = box->windowTitle();
                body = box->text();
                icon = box->icon();
                seen = true;
                box->accept();
                return;
            }
        }
        QTimer::singleShot(20, [this] { closeWhenShown(); });
    }
};

}  // namespace testsupport
