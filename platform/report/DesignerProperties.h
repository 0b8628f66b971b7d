#pragma once

#include "ReportTemplate.h"

#include <QVariant>

// What the property panel shows and edits, per kind of object and for bands and
// pages: the properties as descriptors, their values, and validated changes. No
// widgets here, so that every rule can be tested without a screen.

enum class PropertyType { Text, LongText, Number, Integer, Bool, Choice, Color };
// Lengths show in the rulers' unit, millimetres, whatever the model keeps.
enum class PropertyUnit { None, Millimetre, PixelAsMillimetre };

struct PropertyDef {
    QString key;            // e.g. "font.size"
    QString label;          // as the panel shows it
    PropertyType type = PropertyType::Text;
    QStringList choices;    // Choice: the labels; the value is the index
    PropertyUnit unit = PropertyUnit::None;
};

// A number as the panel shows it ("75.5 mm" for a length, at most two decimals), and what
// the user typed as the value to set ("75.5", "75,5 mm"; a text that is no number as it is).
QString propertyText(const PropertyDef &def, const QVariant &value);
QVariant propertyInput(const PropertyDef &def, const QString &typed);

QVector<PropertyDef> objectProperties(ObjectKind kind);
QVector<PropertyDef> bandProperties(BandKind kind);
QVector<PropertyDef> pageProperties();

// Values: QString (Text, LongText), double (Number), int (Integer, Choice), bool, QColor
// (invalid: none).
QVariant objectValue(const ReportObject &object, const QString &key);
QVariant bandValue(const ReportBand &band, const QString &key);
QVariant pageValue(const ReportPage &page, const QString &key);

// Changes one property; a value of the wrong form, out of range, negative where a size is
// meant, or not a number leaves the element as it was and says why (empty: done).
// A number may come as text as the user typed it ("12,5" too).
QString setObjectValue(ReportObject &object, const QString &key, const QVariant &value);
QString setBandValue(ReportBand &band, const QString &key, const QVariant &value);
QString setPageValue(ReportPage &page, const QString &key, const QVariant &value);

// The data sets the designer offers: "frxDBDataset1" ... "frxDBDataset5".
QStringList designerDataSetNames();
// The text showing a data field: [frxDBDataset1."col"].
QString dataFieldText(const QString &dataSet, const QString &field);
