#include "exui/controls.h"

#include "exui/qtext.h"
#include "exui/ui_thread.h"

#include <QMessageBox>
#include <QMouseEvent>

namespace exui {

void place(QWidget* control, const platform::Text& name, QRect geometry) {
    control->setObjectName(qstr(name));
    control->setGeometry(geometry);
}

Panel::Panel(QWidget* parent, const platform::Text& name, QRect geometry) : QFrame(parent) {
    place(this, name, geometry);
    setProperty("exuiPanel", true);
}

Button::Button(QWidget* parent, const platform::Text& name, QRect geometry,
               const platform::Text& caption)
    : QPushButton(parent) {
    place(this, name, geometry);
    setText(qstr(caption));
    setFocusPolicy(Qt::StrongFocus);
}

void Button::setCaption(const platform::Text& caption) {
    onUiThread([&] { setText(qstr(caption)); });
}

void Button::setDisabledState(bool disabled) {
    onUiThread([&] { setDisabled(disabled); });
}

Label::Label(QWidget* parent, const platform::Text& name, QRect geometry,
             const platform::Text& caption)
    : QLabel(parent) {
    place(this, name, geometry);
    setText(qstr(caption));
}

void Label::setCaption(const platform::Text& caption) {
    onUiThread([&] {
        setText(qstr(caption));
        setAccessibleName(text());
    });
}

platform::Text Label::caption() const {
    return onUiThread([&] { return gbk(text()); });
}

void Label::setShown(bool shown) {
    onUiThread([&] { setVisible(shown); });
}

TextBox::TextBox(QWidget* parent, const platform::Text& name, QRect geometry) : QLineEdit(parent) {
    place(this, name, geometry);
}

platform::Text TextBox::textValue() const {
    return onUiThread([&] { return gbk(text()); });
}

PictureBox::PictureBox(QWidget* parent, const platform::Text& name, QRect geometry)
    : QLabel(parent) {
    place(this, name, geometry);
    setCursor(Qt::PointingHandCursor);
}

void PictureBox::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && onLeftButtonDown) onLeftButtonDown();
    QLabel::mousePressEvent(event);
}

GroupBox::GroupBox(QWidget* parent, const platform::Text& name, QRect geometry,
                   const platform::Text& caption)
    : QGroupBox(parent) {
    place(this, name, geometry);
    setTitle(qstr(caption));
}

void messageBox(QWidget* owner, const platform::Text& text, const platform::Text& title, int type,
                int /*reserved*/) {
    onUiThread([&] {
        QMessageBox box(owner);
        box.setObjectName(QStringLiteral("exuiMessageBox"));
        box.setWindowTitle(qstr(title));
        box.setText(qstr(text));
        box.setIcon(type == 0 ? QMessageBox::NoIcon : QMessageBox::Information);
        box.setStandardButtons(QMessageBox::Ok);
        box.exec();
    });
}

}  // namespace exui

namespace exui {

void systemMessageBox(const platform::Text& text, const platform::Text& caption, BoxIcon icon) {
    onUiThread([&] {
        QMessageBox box;
        box.setObjectName(QStringLiteral("systemMessageBox"));
        box.setWindowTitle(qstr(caption));
        box.setText(qstr(text));
        box.setIcon(icon == BoxIcon::error         ? QMessageBox::Critical
                    : icon == BoxIcon::information ? QMessageBox::Information
                                                   : QMessageBox::NoIcon);
        box.setStandardButtons(QMessageBox::Ok);
        box.setWindowModality(Qt::ApplicationModal);
        box.exec();
    });
}

}  // namespace exui
