#include "browser/ringtones/window/ringtone_list_view.h"

#include <QLineEdit>
#include <QPainter>
#include <QTimer>

namespace shell {

void RingtoneListView::paintEvent(QPaintEvent* event) {
    QTreeView::paintEvent(event);
    if (placeholder.isEmpty() || (model() != nullptr && model()->rowCount() > 0)) return;
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::PlaceholderText));
    painter.drawText(viewport()->rect().adjusted(12, 0, -12, 0), Qt::AlignCenter | Qt::TextWordWrap,
                     placeholder);
}

void NameDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    static constexpr const char* kFilled = "quorvelFilled";
    // Once: a change of the row while the name is typed (its duration
    // read) would put the old name back over what was typed.
    if (editor->property(kFilled).toBool()) return;
    editor->setProperty(kFilled, true);
    QStyledItemDelegate::setEditorData(editor, index);
    // After the view's own selectAll, which follows this call.
    if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        QTimer::singleShot(0, line, [line] {
            const QString name = line->text();
            const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
            line->setSelection(0, static_cast<int>(dot > 0 ? dot : name.size()));
        });
    }
}

}  // namespace shell
