/*
 * Loads the shared print fixture into MemTables for report tests. loadPrintFixture reads the JSON
 * file and picks the object for one template kind. It hands that object's "master" set, and its
 * "detail" set if present, to fillTable. fillTable declares one field per column and converts each
 * cell by that column's type through cellValue. repeatDetailLines then grows a loaded detail table
 * to any number of lines for paging tests.
 */
#include "PrintFixture.h"

#include "ReportFunctions.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

QString printFixturePath()
{
    // TEST_SOURCE_DIR is a string literal, so it joins the rest of the path at compile time.
    return QStringLiteral(TEST_SOURCE_DIR "/tests/fixtures/print/print_columns.json");
}

QString factoryTemplatePath(const QString &fileName)
{
    return QStringLiteral(TEST_SOURCE_DIR "/resources/Print_bak/") + fileName;
}

static QVariant cellValue(const QJsonValue &v, FieldType type)
{
    if (v.isNull())
        return {};
    if (isBlobType(type))
        return QByteArray::fromBase64(v.toString().toLatin1());
    if (isDateTimeType(type))
        return QDateTime::fromString(v.toString(), Qt::ISODate);
    if (isIntegerType(type))
        return qint64(v.toDouble());
    if (isFloatType(type) || type == FieldType::Currency || type == FieldType::BCD || type == FieldType::FmtBCD)
        return v.toDouble();
    return v.toString();
}

static bool fillTable(const QJsonObject &set, MemTable &table)
{
    // Clearing first lets the same table be filled again for another kind.
    table.clearFields();
    std::vector<FieldType> types;
    for (const QJsonValue &c : set.value(QLatin1String("columns")).toArray()) {
        const auto type = fieldTypeFromName(c[QLatin1String("type")].toString());
        // An unknown type name ends the fill with false, and the fields added so far stay in the
        // table.
        if (!type)
            return false;
        FieldDef def;
        def.name = c[QLatin1String("name")].toString();
        def.type = *type;
        // Every column gets size 200, whatever its JSON data.
        def.size = 200;
        table.addField(def);
        types.push_back(*type);
    }
    table.open();
    for (const QJsonValue &r : set.value(QLatin1String("rows")).toArray()) {
        const QJsonArray cells = r.toArray();
        // A row whose cell count differs from the column count ends the fill with false; the rows
        // loaded before it stay in the table.
        if (cells.size() != qsizetype(types.size()))
            return false;
        std::vector<QVariant> values;
        for (size_t i = 0; i < types.size(); ++i)
            values.push_back(cellValue(cells[qsizetype(i)], types[i]));
        table.appendLoadedRow(std::move(values));
    }
    return true;
}

bool loadPrintFixture(const QString &kind, PrintFixture &into)
{
    QFile file(printFixturePath());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    const QJsonObject sets = root.value(kind).toObject();
    if (!fillTable(sets.value(QLatin1String("master")).toObject(), into.master))
        return false;
    // Closing detail first means a kind without "detail" returns with that table closed. Callers
    // test this through isOpen to decide whether to bind the table.
    into.detail.close();
    return !sets.contains(QLatin1String("detail")) || fillTable(sets.value(QLatin1String("detail")).toObject(), into.detail);
}

void repeatDetailLines(MemTable &detail, int count)
{
    // The rows are copied out before the close and open below, since the new lines are built from
    // these copies.
    std::vector<std::vector<QVariant>> samples;
    for (int r = 0; r < detail.rowCount(); ++r) {
        std::vector<QVariant> row;
        for (int c = 0; c < detail.fieldCount(); ++c)
            row.push_back(detail.value(r, c));
        samples.push_back(row);
    }
    detail.close();
    detail.open();
    detail.reserveRows(count);
    for (int i = 0; i < count; ++i) {
        std::vector<QVariant> row = samples[size_t(i) % samples.size()];
        row[0] = qint64(i + 1);
        detail.appendLoadedRow(std::move(row));
    }
}
