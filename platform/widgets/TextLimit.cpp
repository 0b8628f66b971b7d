#include "TextLimit.h"

#include <QTextCursor>
#include <QTextEdit>

void SetMaxLength(QTextEdit &edit, int maxLength)
{
    QObject::connect(&edit, &QTextEdit::textChanged, &edit, [&edit, maxLength] {
        const int excess = int(edit.toPlainText().size()) - maxLength;
        if (excess <= 0)
            return;
        // The text just put in ends at the cursor; a text set from outside leaves it at the start.
        QTextCursor cursor = edit.textCursor();
        const int end = cursor.position() >= excess ? cursor.position() : int(edit.toPlainText().size());
        cursor.setPosition(end - excess);
        cursor.setPosition(end, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        edit.setTextCursor(cursor);
    });
}

void LimitMemos(QWidget &form)
{
    for (QTextEdit *memo : form.findChildren<QTextEdit *>()) {
        const QVariant limit = memo->property("maxLength");
        if (limit.isValid())
            SetMaxLength(*memo, limit.toInt());
    }
}
