#pragma once

#include <QString>

class QCheckBox;
class QGridLayout;
class QLineEdit;
class QWidget;

// The label and field pairs of the editors' field panels, laid out in a grid: pair column
// pairColumn of row row (a pair takes two grid columns).
QLineEdit *AddLineEdit(QGridLayout *grid, int row, int pairColumn, const QString &label, const QString &objectName,
                       int maxLength);
void AddField(QGridLayout *grid, int row, int pairColumn, const QString &label, QWidget *field, int pairSpan = 1);
QCheckBox *AddCheckBox(QGridLayout *grid, int row, int pairColumn, const QString &caption, const QString &objectName);
