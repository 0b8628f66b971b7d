#include "DataSets.h"

#include "DataSetStream.h"
#include "Database.h"

#include <QDate>
#include <QDateTime>

namespace {

QDateTime parseDateTime(const QString &text)
{
    static const QString formats[] = {QStringLiteral("yyyy-MM-dd HH:mm:ss"), QStringLiteral("yyyy-MM-ddTHH:mm:ss"),
                                      QStringLiteral("yyyy-MM-dd HH:mm"), QStringLiteral("yyyy-MM-dd")};
    QString trimmed = text.left(19);
    for (const QString &f : formats) {
        QDateTime dt = QDateTime::fromString(trimmed, f);
        if (dt.isValid())
            return dt;
    }
    return QDateTime();
}

}  // namespace

QVariant storedValueAs(FieldType type, const QVariant &stored)
{
    if (!stored.isValid() || stored.isNull())
        return QVariant();
    if (isIntegerType(type))
        return stored.toLongLong();
    if (isFloatType(type))
        return stored.toDouble();
    switch (type) {
    case FieldType::Boolean:
        return stored.toLongLong() != 0;
    case FieldType::Date: {
        QDate d = QDate::fromString(stored.toString().left(10), QStringLiteral("yyyy-MM-dd"));
        return d.isValid() ? QVariant(d) : QVariant();
    }
    case FieldType::DateTime:
    case FieldType::DateTimeStamp: {
        QDateTime dt = parseDateTime(stored.toString());
        return dt.isValid() ? QVariant(dt) : QVariant();
    }
    case FieldType::Time: {
        QTime t = QTime::fromString(stored.toString(), QStringLiteral("HH:mm:ss"));
        return t.isValid() ? QVariant(t) : QVariant();
    }
    default:
        break;
    }
    if (isBlobType(type))
        return stored.toByteArray();
    return stored.toString();
}

void readRows(Statement &statement, const std::vector<FieldDef> &fields, MemTable &target)
{
    target.clearFields();
    for (const FieldDef &f : fields)
        target.addField(f);
    target.open();
    const int columns = int(fields.size());
    while (statement.step()) {
        std::vector<QVariant> values;
        values.reserve(size_t(columns));
        for (int i = 0; i < columns; ++i)
            values.push_back(storedValueAs(fields[size_t(i)].type, statement.value(i)));
        target.appendLoadedRow(std::move(values));
    }
}

QString queryAsDataContent(Database &db, const QString &sql, const QVariantList &params,
                           const std::vector<FieldDef> &fields)
{
    Statement s = db.query(sql, params);
    MemTable table;
    readRows(s, fields, table);
    return dataSetToBase64(table);
}
