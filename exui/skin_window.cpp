/*
 * Draws and runs a window's own title bar in place of the window manager's. The constructor builds
 * the bar and its buttons, and resizeEvent keeps it across the top. The close button and, where
 * enabled, Escape both call close(), so closeEvent is the one place where onCloseRequest can
 * refuse.
 */
#include "exui/skin_window.h"

#include "exui/accessibility.h"
#include "exui/qtext.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>
#include <QWindow>

namespace exui {

// With an owner, Qt::Window keeps this a top-level window instead of a child drawn inside the
// owner; without one, a widget is top-level anyway.
SkinWindow::SkinWindow(QWidget* owner)
    : QWidget(owner, owner ? Qt::Window | Qt::FramelessWindowHint : Qt::FramelessWindowHint),
      captionBar_(new QWidget(this)),
      caption_(new QLabel(captionBar_)),
      minimise_(new QToolButton(captionBar_)),
      close_(new QToolButton(captionBar_)) {
    installAccessibility();
    setAttribute(Qt::WA_StyledBackground);
    // A style sheet writes the namespace's :: as two hyphens. The type selector also matches
    // subclasses, and keeps this background off the child widgets.
    setStyleSheet(QStringLiteral("exui--SkinWindow { background: #c5d9f0; }"));
    captionBar_->setObjectName(QStringLiteral("exuiSkinCaptionBar"));
    captionBar_->setAttribute(Qt::WA_StyledBackground);
    caption_->setObjectName(QStringLiteral("exuiSkinCaption"));
    caption_->setTextFormat(Qt::PlainText);
    minimise_->setObjectName(QStringLiteral("exuiSkinMinimise"));
    minimise_->setText(QStringLiteral("－"));
    minimise_->setAccessibleName(QStringLiteral("最小化"));
    minimise_->setToolTip(minimise_->accessibleName());
    minimise_->setFocusPolicy(Qt::NoFocus);
    minimise_->hide();
    close_->setObjectName(QStringLiteral("exuiSkinClose"));
    close_->setText(QStringLiteral("×"));
    close_->setAccessibleName(QStringLiteral("关闭"));
    // As a title bar's buttons: out of the Tab order, so that a window never
    // opens with the focus on its close button; Escape, the window manager's
    // close and a screen reader's action on it close the window.
    close_->setFocusPolicy(Qt::NoFocus);
    auto* layout = new QHBoxLayout(captionBar_);
    layout->setContentsMargins(8, 0, 2, 0);
    layout->addWidget(caption_, 1);
    layout->addWidget(minimise_);
    layout->addWidget(close_);
    connect(minimise_, &QToolButton::clicked, this, &QWidget::showMinimized);
    connect(close_, &QToolButton::clicked, this, &QWidget::close);
}

void SkinWindow::setSkinCaption(const platform::Text& caption) {
    setSkinCaptionString(qstr(caption));
}

platform::Text SkinWindow::skinCaption() const { return gbk(caption_->text()); }

void SkinWindow::setSkinCaptionString(const QString& caption) {
    caption_->setText(caption);
    caption_->setAccessibleName(caption);
}

QString SkinWindow::skinCaptionString() const { return caption_->text(); }

void SkinWindow::showsMinimiseButton(bool shown) { minimise_->setVisible(shown); }

void SkinWindow::setTitle(const platform::Text& title) { setWindowTitle(qstr(title)); }

// The place is looked up at each call, so controls stand in the order they were added: after
// adding A and then B the bar reads caption, minimise, A, B, close. The cast relies on the
// constructor's choice of layout.
void SkinWindow::addCaptionControl(QWidget* control) {
    auto* layout = static_cast<QHBoxLayout*>(captionBar_->layout());
    layout->insertWidget(layout->indexOf(close_), control);
}

void SkinWindow::closeEvent(QCloseEvent* event) {
    if (onCloseRequest && !onCloseRequest()) {
        event->ignore();
        return;
    }
    event->accept();
}

// Escape arrives here only when the focused child has not used the key itself; with a modifier
// held it goes on to the base class.
void SkinWindow::keyPressEvent(QKeyEvent* event) {
    if (closesOnEscape && event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SkinWindow::mousePressEvent(QMouseEvent* event) {
    // The caption bar moves the window, as the window manager's own would.
    if (event->button() == Qt::LeftButton && event->position().y() < kCaptionHeight &&
        windowHandle())
        windowHandle()->startSystemMove();
    QWidget::mousePressEvent(event);
}

// The bar is in no layout of the window, so its width is set by hand here. Raising it keeps it
// above children created after the constructor ran.
void SkinWindow::resizeEvent(QResizeEvent* event) {
    captionBar_->setGeometry(0, 0, width(), kCaptionHeight);
    captionBar_->raise();
    QWidget::resizeEvent(event);
}

}  // namespace exui
