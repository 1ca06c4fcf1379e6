// The pack's simple controls. Each carries its form name (a GBK text, like
// every name and caption handed to the pack) as its object name, sits at its
// form place, and is called on the UI thread only.
#pragma once

#include "platform/text.h"

#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <functional>
#include <string>

namespace exui {

// Places a control under its form name (a GBK text) at its place and size.
void place(QWidget* control, const platform::Text& name, QRect geometry);

class Panel : public QFrame {
    Q_OBJECT
public:
    Panel(QWidget* parent, const platform::Text& name, QRect geometry);
};

// Enter and Return press a focused button, as Space does.
class Button : public QPushButton {
    Q_OBJECT
public:
    Button(QWidget* parent, const platform::Text& name, QRect geometry,
           const platform::Text& caption);
    void setCaption(const platform::Text& caption);
    void setDisabledState(bool disabled);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// A label shows its whole caption: when the caption is wider than the box,
// the label's font shrinks until it fits, down to kSmallestPixels, and past
// that the caption is cut with "…" and shown whole as the tooltip.
class Label : public QLabel {
    Q_OBJECT
public:
    static constexpr int kSmallestPixels = 9;

    Label(QWidget* parent, const platform::Text& name, QRect geometry,
          const platform::Text& caption);
    void setCaption(const platform::Text& caption);
    // The caption as it was set, whole.
    [[nodiscard]] platform::Text caption() const;
    // The same for a caption that is no GBK text (a file's name or path in
    // its own characters), shown and kept as it is.
    void setCaptionString(const QString& caption);
    [[nodiscard]] QString captionString() const;
    // Wraps the caption over the lines of the box.
    void setWrapping(bool on);
    void setShown(bool shown);

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fit();
    QString caption_;
    QFont designFont_;  // the font the form gave the label
    bool fitting_ = false;
};

class TextBox : public QLineEdit {
    Q_OBJECT
public:
    TextBox(QWidget* parent, const platform::Text& name, QRect geometry);
    [[nodiscard]] platform::Text textValue() const;
};

class PictureBox : public QLabel {
    Q_OBJECT
public:
    PictureBox(QWidget* parent, const platform::Text& name, QRect geometry);
    // Runs when the left mouse button is pressed on the picture.
    std::function<void()> onLeftButtonDown;

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

class GroupBox : public QGroupBox {
    Q_OBJECT
public:
    GroupBox(QWidget* parent, const platform::Text& name, QRect geometry,
             const platform::Text& caption);
};

// The pack's message box: shows the text under the title until the user
// dismisses it with its OK button. A plain box has no icon; an information
// box shows the information icon. The sixth argument of the pack's call is
// taken and has no effect.
enum class MessageBoxType { plain, information };
void messageBox(QWidget* owner, const platform::Text& text, const platform::Text& title,
                MessageBoxType type = MessageBoxType::plain, int reserved = 0);

// The system's message box, owned by no window: text, caption, an OK button
// and the icon asked for. It opens over the middle of the window it belongs
// to, when one is named and shown, and is a dialog of that window (else of
// the window in front) to the window manager. Returns once the user has
// closed it.
enum class BoxIcon { none, information, error };
void systemMessageBox(const platform::Text& text, const platform::Text& caption, BoxIcon icon,
                      const QWidget* belongsTo = nullptr);

// The system's message box with a second line under its text, in plain
// UTF-16 (a file name shows as it is, never as markup), and a second button,
// with the caption asked for, beside OK. The box is as wide as the line, up
// to the screen's width (a longer line loses its middle, and shows whole as
// the tip). With `clearTop`, it opens over the window it belongs to below
// that window's top `clearTop` pixels (its title stays in sight), within the
// screen. Returns once the user has closed it: true when they closed it with
// that button.
[[nodiscard]] bool systemMessageBoxWithAction(const platform::Text& text,
                                              const std::u16string& secondLine,
                                              const platform::Text& caption,
                                              const platform::Text& action, BoxIcon icon,
                                              const QWidget* belongsTo = nullptr,
                                              int clearTop = -1);

}  // namespace exui
