/*
 * Places label and field pairs in a QGridLayout, where pair column c takes grid column 2c for the
 * right-aligned label and 2c+1 onward for the field.
 */
#include "EditorFields.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

void AddField(QGridLayout *grid, int row, int pairColumn, const QString &label, QWidget *field, int pairSpan)
{
    auto *caption = new QLabel(label);
    caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    caption->setBuddy(field);
    grid->addWidget(caption, row, pairColumn * 2);
    // A field spanning pairSpan pairs takes 2*pairSpan-1 columns. For example, pairColumn 1 with
    // pairSpan 2 puts the label in column 2 and the field in columns 3 to 5.
    grid->addWidget(field, row, pairColumn * 2 + 1, 1, pairSpan * 2 - 1);
}

QLineEdit *AddLineEdit(QGridLayout *grid, int row, int pairColumn, const QString &label, const QString &objectName,
                       int maxLength)
{
    auto *edit = new QLineEdit;
    edit->setObjectName(objectName);
    edit->setMaxLength(maxLength);
    AddField(grid, row, pairColumn, label, edit);
    return edit;
}

QCheckBox *AddCheckBox(QGridLayout *grid, int row, int pairColumn, const QString &caption, const QString &objectName)
{
    auto *box = new QCheckBox(caption);
    box->setObjectName(objectName);
    // The check box carries its own caption, so it sits in the field column and its label column
    // stays empty.
    grid->addWidget(box, row, pairColumn * 2 + 1);
    return box;
}
