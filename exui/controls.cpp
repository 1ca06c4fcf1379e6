/*
 * Builds small controls on Qt widgets at positions given by the caller, and shows modal message
 * boxes. The label keeps its full caption and the font it was given apart from what it displays,
 * and works out the displayed text and size again when its caption, font, size or wrapping
 * changes. The box functions fill a QMessageBox and pass it to one shared exec(), which gives it a
 * caption bar, sizes it, places it and runs it. That function copies the title and measures the
 * box before showing it, so title, texts and buttons must be set first.
 */
#include "exui/controls.h"

#include "exui/accessibility.h"
#include "exui/qtext.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QScreen>
#include <QToolButton>
#include <QWindow>

#include <algorithm>

namespace exui {

void place(QWidget* control, const platform::Text& name, QRect geometry) {
    control->setObjectName(qstr(name));
    control->setGeometry(geometry);
}

Panel::Panel(QWidget* parent, const platform::Text& name, QRect geometry) : QFrame(parent) {
    installAccessibility();
    place(this, name, geometry);
    // The accessibility factory reads this property to expose the frame as a pane; without it the
    // frame is left to Qt's own handling.
    setProperty("exuiPanel", true);
}

Button::Button(QWidget* parent, const platform::Text& name, QRect geometry,
               const platform::Text& caption)
    : QPushButton(parent) {
    place(this, name, geometry);
    setText(qstr(caption));
    setFocusPolicy(Qt::StrongFocus);
}

void Button::setCaption(const platform::Text& caption) { setText(qstr(caption)); }

void Button::setDisabledState(bool disabled) { setDisabled(disabled); }

// QPushButton answers Return by itself only when it is a default or auto-default button, so an
// unmodified Return is turned into a click here. animateClick() shows the button pressed and
// releases it a moment later, so clicked() comes after this handler has returned.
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
    // Plain text keeps a caption that contains markup characters from being read as rich text.
    setTextFormat(Qt::PlainText);
    fit();
}

void Label::setCaption(const platform::Text& caption) { setCaptionString(qstr(caption)); }

// Gives the whole caption, even while the label shows a shortened one.
platform::Text Label::caption() const { return gbk(caption_); }

void Label::setCaptionString(const QString& caption) {
    caption_ = caption;
    setAccessibleName(caption_);
    fit();
}

QString Label::captionString() const { return caption_; }

// A font set from outside becomes the new starting size. fit() calls setFont() itself, which sends
// the same event at once; without the fitting_ check the shrunken font would be taken for the
// design font, and the text could never grow back.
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

// Starts from the design font each time, so a shorter caption or a larger box gets its size back.
// The size drops a pixel at a time until the caption fits or kSmallestPixels is reached: in a box
// 100 wide, a caption 110 wide at 14 pixels, 103 at 13 and 96 at 12 is shown at 12, if the limit
// allows it.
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
    // QFontInfo gives a pixel size even for a font set in points, where QFont::pixelSize() returns
    // -1.
    for (int pixels = QFontInfo(font).pixelSize(); !fits(font) && pixels > kSmallestPixels;) {
        --pixels;
        font.setPixelSize(pixels);
    }
    setFont(font);
    if (fits(font)) {
        setText(caption_);
        setToolTip(QString());
    } else {
        // elidedText() works on a single line, so a wrapped caption is set whole even when it is
        // too tall. Either way the tooltip carries the full caption.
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

void Label::setShown(bool shown) { setVisible(shown); }

TextBox::TextBox(QWidget* parent, const platform::Text& name, QRect geometry) : QLineEdit(parent) {
    place(this, name, geometry);
}

platform::Text TextBox::textValue() const { return gbk(text()); }

PictureBox::PictureBox(QWidget* parent, const platform::Text& name, QRect geometry)
    : QLabel(parent) {
    place(this, name, geometry);
    setCursor(Qt::PointingHandCursor);
}

// Acts on the press, not on the release; an unset callback is skipped.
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

constexpr int kBoxCaptionHeight = 26;
// What a box takes beside its text: its margins and the space of an icon.
constexpr int kBoxMargins = 120;

// Drags its window by the caption bar, as a window manager's title bar would.
class CaptionDrag final : public QObject {
public:
    using QObject::QObject;
    // The caption label lets presses on plain text through to the bar, so dragging works over the
    // title too, while the close button keeps its own. Returning false lets the event go on as
    // usual.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            if (QWindow* window = static_cast<QWidget*>(watched)->window()->windowHandle())
                window->startSystemMove();
        }
        return false;
    }
};

// The skin's caption bar over the box: its title and a close button, and
// nothing else; the window manager draws no frame of its own, so that no
// manager adds a minimise or maximise button to a message.
void addCaptionBar(QMessageBox& box) {
    auto* bar = new QWidget(&box);
    bar->setObjectName(QStringLiteral("exuiSkinCaptionBar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    auto* caption = new QLabel(box.windowTitle(), bar);
    caption->setObjectName(QStringLiteral("exuiSkinCaption"));
    auto* close = new QToolButton(bar);
    close->setObjectName(QStringLiteral("exuiSkinClose"));
    close->setText(QStringLiteral("×"));
    close->setAccessibleName(QStringLiteral("关闭"));
    close->setFocusPolicy(Qt::NoFocus);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 0, 2, 0);
    row->addWidget(caption, 1);
    row->addWidget(close);
    // QMessageBox ignores close() unless it has an escape button. A lone button counts as one; a
    // box with more must name it.
    QObject::connect(close, &QToolButton::clicked, &box, &QWidget::close);
    bar->installEventFilter(new CaptionDrag(bar));
    // The bar is not in the layout, so the top margin grows by its height to keep the box's
    // content from lying under it.
    const QMargins margins = box.layout()->contentsMargins();
    box.layout()->setContentsMargins(margins.left(), margins.top() + kBoxCaptionHeight,
                                     margins.right(), margins.bottom());
}

// Every box of the pack: a fixed-size dialog of the window it belongs to,
// with the skin's caption and a close button only, wide enough for its
// title, over the middle of that window; or, with `clearTop`, over the
// window below its top `clearTop` pixels, within the screen.
int exec(QMessageBox& box, const QWidget* belongsTo, int clearTop = -1) {
    box.setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::MSWindowsFixedSizeDialogHint);
    if (box.buttons().isEmpty()) box.setStandardButtons(QMessageBox::Ok);
    box.setStyleSheet(QStringLiteral("QMessageBox { border: 1px solid #2a66b5; }"));
    // A spacer in a row of its own across all columns holds the box open for its title: a title
    // 300 pixels wide makes that row at least 420 wide.
    const int titleWidth = box.fontMetrics().horizontalAdvance(box.windowTitle()) + 120;
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(titleWidth, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
    addCaptionBar(box);
    box.layout()->setSizeConstraint(QLayout::SetFixedSize);
    box.adjustSize();
    // The bar's width can be set only now, once adjustSize() has settled the width of the box.
    if (auto* bar = box.findChild<QWidget*>(QStringLiteral("exuiSkinCaptionBar")))
        bar->setGeometry(0, 0, box.width(), kBoxCaptionHeight);
    // Transient for the window it belongs to, or for the window in front,
    // so that the window manager keeps it over that window.
    const QWidget* owner = belongsTo ? belongsTo->window() : QApplication::activeWindow();
    if (owner != nullptr && owner->windowHandle() != nullptr && owner != &box) {
        // windowHandle() is null until the native window exists, and winId() creates it.
        box.winId();
        box.windowHandle()->setTransientParent(owner->windowHandle());
    }
    // With no window, or a hidden one, the box is not moved here and its position is left to Qt
    // and the window manager.
    if (belongsTo != nullptr && belongsTo->isVisible()) {
        const QRect window = belongsTo->frameGeometry();
        QPoint at = window.center() - QPoint(box.width() / 2, box.height() / 2);
        if (clearTop >= 0) {
            at.setY(window.top() + clearTop);
            if (const QScreen* screen = belongsTo->screen()) {
                const QRect area = screen->availableGeometry();
                // QRect::right() is left plus width minus one, hence the + 1: on an area from 0 to
                // 1919, a box 400 wide may start at 1520 at most. The std::max keeps the upper
                // bound from falling below the lower one when the box is larger than the screen,
                // which std::clamp does not allow; the box then starts at the area's edge.
                at.setX(std::clamp(at.x(), area.left(),
                                   std::max(area.left(), area.right() + 1 - box.width())));
                at.setY(std::clamp(at.y(), area.top(),
                                   std::max(area.top(), area.bottom() + 1 - box.height())));
            }
        }
        box.move(at);
    }
    return box.exec();
}

}  // namespace

void messageBox(QWidget* owner, const platform::Text& text, const platform::Text& title,
                MessageBoxType type, int /*reserved*/) {
    QMessageBox box(owner);
    box.setObjectName(QStringLiteral("exuiMessageBox"));
    box.setWindowTitle(qstr(title));
    box.setText(qstr(text));
    box.setIcon(type == MessageBoxType::plain ? QMessageBox::NoIcon : QMessageBox::Information);
    exec(box, owner ? owner->window() : nullptr);
}

namespace {

// Sets what both system boxes share; it must run before exec(), which reads the title.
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

// The box has no parent; belongsTo serves only to place it and keep it in front.
void systemMessageBox(const platform::Text& text, const platform::Text& caption, BoxIcon icon,
                      const QWidget* belongsTo) {
    QMessageBox box;
    prepareSystemBox(box, text, caption, icon);
    exec(box, belongsTo);
}

// Blocks until the box closes, and returns true only when the action button closed it. A negative
// clearTop centres the box over belongsTo.
bool systemMessageBoxWithAction(const platform::Text& text, const std::u16string& secondLine,
                                const platform::Text& caption, const platform::Text& action,
                                BoxIcon icon, const QWidget* belongsTo, int clearTop) {
    bool chosen = false;
    QMessageBox box;
    prepareSystemBox(box, text, caption, icon);
    const QString line = QString::fromStdU16String(secondLine);
    box.setInformativeText(line);
    // This is the object name Qt gives the label inside QMessageBox; if it is not found, the line
    // stays as QMessageBox lays it out.
    if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
        label->setTextFormat(Qt::PlainText);
        // One line as wide as its text, never broken inside a word: up to
        // the widest box of the screen (as QMessageBox bounds it: the
        // screen's width on a small screen, else 480 less, at most 1000),
        // beyond which its middle gives way to "…".
        const QScreen* screen =
            belongsTo != nullptr ? belongsTo->screen() : QApplication::primaryScreen();
        const int screenWidth = screen != nullptr ? screen->availableGeometry().width() : 1024;
        // On a screen 1920 wide this is min(1440, 1000) - 120 = 880 pixels for the text; on one
        // 1366 wide, 886 - 120 = 766.
        const int widest =
            (screenWidth <= 1024 ? screenWidth : std::min(screenWidth - 480, 1000)) - kBoxMargins;
        const QFontMetrics metrics(label->font());
        const QString shown = metrics.elidedText(line, Qt::ElideMiddle, widest);
        label->setText(shown);
        label->setWordWrap(false);
        label->setMinimumWidth(metrics.horizontalAdvance(shown) + 2);
        if (shown != line) label->setToolTip(line);
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.setDefaultButton(QMessageBox::Ok);
    // Escape and the title bar's close button close it as OK does.
    box.setEscapeButton(QMessageBox::Ok);
    QPushButton* second = box.addButton(qstr(action), QMessageBox::ActionRole);
    exec(box, belongsTo, clearTop);
    // For a custom button the value returned by exec() is opaque, so the clicked button itself is
    // compared.
    chosen = box.clickedButton() == second;
    return chosen;
}

}  // namespace exui
