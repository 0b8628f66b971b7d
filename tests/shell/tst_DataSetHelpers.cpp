/*
 * Checks the read-only flags of a table's fields. A table loaded from an encoded payload keeps the
 * flags it was sent with, and SetFieldsReadOnly sets every field's flag to one value without
 * touching rows or change state. readOnlyFlags renders the flags as one digit per field, in column
 * order.
 */
#include "DataSetHelpers.h"
#include "DataSetStream.h"
#include "MemTable.h"

#include <QTest>

namespace {

// Read-only flags of every field, "1" or "0" each.
QString readOnlyFlags(const MemTable &table)
{
    QString flags;
    for (int col = 0; col < table.fieldCount(); ++col)
        flags += table.field(col).readOnly ? QLatin1Char('1') : QLatin1Char('0');
    return flags;
}

} // namespace

class TestShellDataSetHelpers : public QObject {
    Q_OBJECT
private slots:
    void readOnlyFromThePayloadIsLifted();
    void everyFieldCanBeLocked();
};

// A view sends its joined columns read-only; the editor makes all of them writable.
void TestShellDataSetHelpers::readOnlyFromThePayloadIsLifted()
{
    MemTable source;
    // The trailing true in the field definition marks the field read-only, which gives flags 101
    // for these three fields.
    source.addField({QStringLiteral("goodsmaterialsid"), FieldType::Int32, 0, 0, 0, true});
    source.addField({QStringLiteral("qty"), FieldType::Double});
    source.addField({QStringLiteral("by_goodsunit"), FieldType::WideString, 20, 0, 0, true});
    source.open();
    source.appendLoadedRow({qint64(1), 2.5, QStringLiteral("米")});
    MemTable lines;
    QVERIFY(LoadDataContent(dataSetToBase64Bytes(source), lines));
    QCOMPARE(readOnlyFlags(lines), QStringLiteral("101"));

    SetFieldsReadOnly(lines, false);
    QCOMPARE(readOnlyFlags(lines), QStringLiteral("000"));
    QCOMPARE(lines.rowCount(), 1);
    // Lifting the flags is not an edit: the table still reports no changes, and the written stream
    // leaves out the ReadOnly key entirely.
    QVERIFY(!lines.hasChanges());
    QVERIFY(!writeDataSetStream(lines).contains("\"ReadOnly\""));
}

void TestShellDataSetHelpers::everyFieldCanBeLocked()
{
    MemTable table;
    table.addField({QStringLiteral("a"), FieldType::Int32});
    table.addField({QStringLiteral("b"), FieldType::WideString, 10, 0, 0, true});
    SetFieldsReadOnly(table, true);
    QCOMPARE(readOnlyFlags(table), QStringLiteral("11"));
}

QTEST_APPLESS_MAIN(TestShellDataSetHelpers)
#include "tst_DataSetHelpers.moc"
