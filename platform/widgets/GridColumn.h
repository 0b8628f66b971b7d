#pragma once

#include <QList>
#include <QPixmap>
#include <QString>
#include <QVariant>

// How a column shows its value. Default follows the field's type (check box for booleans,
// right-aligned numbers, dates in the process-wide formats).
enum class ColumnKind { Default, Text, Image, CheckBox, ImageCombo, Number, Popup, Date, Calc, Combo };

enum class SummaryKind { None, Sum, Min, Max, Count, Average };

// One value of an image-combo column: shown as its picture and description.
struct ImageComboItem {
    QVariant value;
    int imageIndex = -1;
    QString description;
};

struct GridColumn {
    QString field;                    // field of the table the column shows
    QString caption;
    int width = 100;                  // pixels
    bool visible = true;
    bool readOnly = false;            // editors of the grid leave the column alone
    Qt::Alignment alignment = {};     // none: by the field's type
    ColumnKind kind = ColumnKind::Default;
    int decimalPlaces = -1;           // Number: fixed decimals; -1 as the value is
    QString displayFormat;            // Number: a format such as ",0.00" (see formatDelphiFloat)
    QList<QPixmap> images;            // ImageCombo: the image list
    QList<ImageComboItem> items;      // ImageCombo: value -> image and description
    bool hideUnknownValues = false;   // ImageCombo: a value without an item shows nothing
    SummaryKind footerKind = SummaryKind::None;
    QString footerFormat;             // format of the footer value ("合计" shows only that word)
    SummaryKind groupKind = SummaryKind::None;   // summary of each group of a grouped grid
    QString groupFormat;
    bool groupInRow = false;          // in the group row; else in the group's footer row
};

// A column of field, captioned and sized; field names are plain ASCII, captions UTF-8.
inline GridColumn MakeGridColumn(const char *field, const char *caption, int width, bool readOnly = false,
                                 ColumnKind kind = ColumnKind::Default)
{
    GridColumn c;
    c.field = QLatin1String(field);
    c.caption = QString::fromUtf8(caption);
    c.width = width;
    c.readOnly = readOnly;
    c.kind = kind;
    return c;
}
