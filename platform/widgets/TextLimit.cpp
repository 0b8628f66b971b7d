#include "TextLimit.h"

#include <QTextCursor>
#include <QTextEdit>

namespace {

// Where a cut of text that must start at start begins: before a character of two code units
// whose second unit is at start, never between its halves.
int WholeCharacterStart(const QString &text, int start)
{
    return start > 0 && start < text.size() && text[start].isLowSurrogate() && text[start - 1].isHighSurrogate()
               ? start - 1
               : start;
}

} // namespace

void SetMaxLength(QTextEdit &edit, int maxLength)
{
    QObject::connect(&edit, &QTextEdit::textChanged, &edit, [&edit, maxLength] {
        const QString text = edit.toPlainText();
        const int excess = int(text.size()) - maxLength;
        if (excess <= 0)
            return;
        // The text just put in ends at the cursor; a text set from outside leaves it at the start.
        QTextCursor cursor = edit.textCursor();
        const int end = cursor.position() >= excess ? cursor.position() : int(text.size());
        cursor.setPosition(WholeCharacterStart(text, end - excess));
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
