#pragma once

#include <QByteArray>

class QWidget;

// What form holds as the user entered it: the user property of every widget under it (a line
// edit's text, a box's choice, a check box's state, a date) and the cells of its grids, in the
// widgets' order; a grid's cells as its table holds them (a view's from the model under any
// sorting proxy), so that a sort alone changes nothing. Equal for two moments when nothing was changed
// in between. What is no input
// of the form stays out: other windows it owns (drop-downs, message boxes, the wait box), the
// content of its drop-downs wherever it waits, and scroll bars.
QByteArray FormContent(const QWidget &form);
