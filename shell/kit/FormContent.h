#pragma once

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QVariant>
#include <QWidget>

// What form holds as the user entered it: the user property of every widget under it (a line
// edit's text, a box's choice, a check box's state, a date) and the cells of its grids, in the
// widgets' order; a grid's cells as its table holds them (a view's from the model under any
// sorting proxy), so that a sort alone changes nothing. Equal for two moments when nothing was changed
// in between. What is no input
// of the form stays out: other windows it owns (drop-downs, message boxes, the wait box), the
// content of its drop-downs wherever it waits, and scroll bars.
QByteArray FormContent(const QWidget &form);

// The values of form's fields (grids left out, a drop-down's key with its text) at one moment:
// a form that becomes the record an earlier save stored puts back over it what the user changed
// since that save.
struct FieldInput {
    QPointer<QWidget> field;
    QVariant value;
};
using FieldInputs = QList<FieldInput>;
FieldInputs FieldInputsOf(QWidget &form);
// Every field whose value differs between earlier and later takes later's value again.
void PutBackChanges(const FieldInputs &earlier, const FieldInputs &later);
