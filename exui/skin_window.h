// The window skin: a frameless top-level window whose own caption bar shows
// the skin caption, can be dragged and has a close button, and a minimise
// button where the window asks for one.
#pragma once

#include "platform/text.h"

#include <QWidget>

#include <functional>

class QLabel;
class QToolButton;

namespace exui {

class SkinWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCaptionHeight = 26;

    explicit SkinWindow(QWidget* owner = nullptr);

    // The caption that the skin shows in its title bar.
    void setSkinCaption(const platform::Text& caption);
    [[nodiscard]] platform::Text skinCaption() const;
    // The same for a caption that is no GBK text (one that holds a file's
    // name in its own characters), shown as it is, never as markup.
    void setSkinCaptionString(const QString& caption);
    [[nodiscard]] QString skinCaptionString() const;

    // A minimise button before the close button; the window manager's own
    // minimise works either way.
    void showsMinimiseButton(bool shown);

    // The taskbar title.
    void setTitle(const platform::Text& title);

    // Puts a control into the caption bar, left of the close button, in the
    // room that the caption leaves; the window owns it.
    void addCaptionControl(QWidget* control);

    // Asked when the user closes the window; answering false refuses the close.
    std::function<bool()> onCloseRequest;

    // Escape asks the window to close, as its close button does.
    bool closesOnEscape = false;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* captionBar_;
    QLabel* caption_;
    QToolButton* minimise_;
    QToolButton* close_;
};

}  // namespace exui
