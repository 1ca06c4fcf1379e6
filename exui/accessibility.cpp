#include "exui/accessibility.h"

#include "exui/list_view.h"
#include "exui/list_view_accessible.h"
#include "exui/skin_window.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFrame>
#include <QWidget>

#include <cstring>

namespace exui {
namespace {

// A top-level window of ours: a frame, or a dialog, named by what its
// caption shows.
class WindowAccessible final : public QAccessibleWidget {
public:
    explicit WindowAccessible(QWidget* window) : QAccessibleWidget(window, QAccessible::Window) {}

    QAccessible::Role role() const override {
        return exposedAsDialog(*widget()) ? QAccessible::Dialog : QAccessible::Window;
    }

    QString text(QAccessible::Text kind) const override {
        if (kind != QAccessible::Name) return QAccessibleWidget::text(kind);
        const QWidget* window = widget();
        if (!window->accessibleName().isEmpty()) return window->accessibleName();
        if (const auto* skin = qobject_cast<const SkinWindow*>(window))
            if (!skin->skinCaptionString().isEmpty()) return skin->skinCaptionString();
        return window->windowTitle();
    }
};

// Qt's own classes are named Q… in no namespace.
bool isQtClass(const QMetaObject* type) {
    const char* name = type->className();
    return name[0] == 'Q' && std::strstr(name, "::") == nullptr;
}

QAccessibleInterface* factory(const QString& className, QObject* object) {
    // Only classes of ours are answered, and none of them is named Q…: Qt's
    // own objects (Qt WebEngine's among them, asked about while they are
    // still being made) are left to Qt without being touched.
    if (className.startsWith(QLatin1Char('Q'))) return nullptr;
    if (object == nullptr || !object->isWidgetType()) return nullptr;
    // Asked once for each class of the object, its own first: answered
    // there, for a class of ours right over a Qt class that Qt exposes as a
    // mere client area or border.
    if (className != QLatin1String(object->metaObject()->className())) return nullptr;
    if (auto* list = qobject_cast<ListView*>(object)) return listViewAccessible(list);
    const QMetaObject* type = object->metaObject();
    while (type != nullptr && !isQtClass(type)) type = type->superClass();
    auto* widget = static_cast<QWidget*>(object);
    if (type == &QWidget::staticMetaObject && widget->isWindow())
        return new WindowAccessible(widget);
    if (type == &QFrame::staticMetaObject && widget->property("exuiPanel").toBool())
        return new QAccessibleWidget(widget, QAccessible::Pane);
    return nullptr;
}

}  // namespace

void installAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        renumberListViewEvents();
        return true;
    }();
    (void)installed;
}

bool exposedAsDialog(const QWidget& window) {
    return window.windowModality() != Qt::NonModal || window.windowType() == Qt::Dialog;
}

}  // namespace exui
