#include "exui/controls.h"

#include "exui/qtext.h"
#include "exui/ui_thread.h"

#include <QGridLayout>
#include <QKeyEvent>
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

void Button::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        event->modifiers() == Qt::NoModifier) {
        animateClick();
        return;
    }
    QPushButton::keyPressEvent(event);
}

Label::Label(QWidget* parent, const platform::Text& name, QRect geometry,
             const platform::Text& caption)
    : QLabel(parent), caption_(qstr(caption)), designFont_(font()) {
    place(this, name, geometry);
    setTextFormat(Qt::PlainText);
    fit();
}

void Label::setCaption(const platform::Text& caption) {
    onUiThread([&] {
        caption_ = qstr(caption);
        setAccessibleName(caption_);
        fit();
    });
}

platform::Text Label::caption() const {
    return onUiThread([&] { return gbk(caption_); });
}

void Label::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange && !fitting_) {
        designFont_ = font();
        fit();
    }
    QLabel::changeEvent(event);
}

void Label::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    fit();
}

void Label::fit() {
    fitting_ = true;
    const QRect box = contentsRect();
    auto fits = [&](const QFont& font) {
        const QFontMetrics metrics(font);
        if (wordWrap())
            return metrics.boundingRect(box, Qt::TextWordWrap, caption_).height() <= box.height();
        return metrics.horizontalAdvance(caption_) <= box.width();
    };
    QFont font = designFont_;
    for (int pixels = QFontInfo(font).pixelSize(); !fits(font) && pixels > kSmallestPixels;) {
        --pixels;
        font.setPixelSize(pixels);
    }
    setFont(font);
    if (fits(font)) {
        setText(caption_);
        setToolTip(QString());
    } else {
        setText(wordWrap() ? caption_
                           : QFontMetrics(font).elidedText(caption_, Qt::ElideRight, box.width()));
        setToolTip(caption_);
    }
    fitting_ = false;
}

void Label::setWrapping(bool on) {
    setWordWrap(on);
    fit();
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

namespace {

// Every box of the pack: a fixed-size dialog without minimise or maximise,
// wide enough for its title, over the middle of the window it belongs to.
int exec(QMessageBox& box, const QWidget* belongsTo) {
    box.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                       Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    if (box.buttons().isEmpty()) box.setStandardButtons(QMessageBox::Ok);
    const int titleWidth = box.fontMetrics().horizontalAdvance(box.windowTitle()) + 120;
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(titleWidth, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
    box.layout()->setSizeConstraint(QLayout::SetFixedSize);
    box.adjustSize();
    if (belongsTo != nullptr && belongsTo->isVisible()) {
        const QPoint middle = belongsTo->frameGeometry().center();
        box.move(middle - QPoint(box.width() / 2, box.height() / 2));
    }
    return box.exec();
}

}  // namespace

void messageBox(QWidget* owner, const platform::Text& text, const platform::Text& title,
                MessageBoxType type, int /*reserved*/) {
    onUiThread([&] {
        QMessageBox box(owner);
        box.setObjectName(QStringLiteral("exuiMessageBox"));
        box.setWindowTitle(qstr(title));
        box.setText(qstr(text));
        box.setIcon(type == MessageBoxType::plain ? QMessageBox::NoIcon : QMessageBox::Information);
        exec(box, owner ? owner->window() : nullptr);
    });
}

namespace {

void prepareSystemBox(QMessageBox& box, const platform::Text& text, const platform::Text& caption,
                      BoxIcon icon) {
    box.setObjectName(QStringLiteral("systemMessageBox"));
    box.setWindowTitle(qstr(caption));
    box.setText(qstr(text));
    box.setIcon(icon == BoxIcon::error         ? QMessageBox::Critical
                : icon == BoxIcon::information ? QMessageBox::Information
                                               : QMessageBox::NoIcon);
    box.setWindowModality(Qt::ApplicationModal);
}

}  // namespace

void systemMessageBox(const platform::Text& text, const platform::Text& caption, BoxIcon icon,
                      const QWidget* belongsTo) {
    onUiThread([&] {
        QMessageBox box;
        prepareSystemBox(box, text, caption, icon);
        exec(box, belongsTo);
    });
}

bool systemMessageBoxWithAction(const platform::Text& text, const std::u16string& secondLine,
                                const platform::Text& caption, const platform::Text& action,
                                BoxIcon icon, const QWidget* belongsTo) {
    bool chosen = false;
    onUiThread([&] {
        QMessageBox box;
        prepareSystemBox(box, text, caption, icon);
        box.setInformativeText(QString::fromStdU16String(secondLine));
        if (auto* line = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
            line->setTextFormat(Qt::PlainText);
        box.setStandardButtons(QMessageBox::Ok);
        box.setDefaultButton(QMessageBox::Ok);
        // Escape and the title bar's close button close it as OK does.
        box.setEscapeButton(QMessageBox::Ok);
        QPushButton* second = box.addButton(qstr(action), QMessageBox::ActionRole);
        exec(box, belongsTo);
        chosen = box.clickedButton() == second;
    });
    return chosen;
}

}  // namespace exui
