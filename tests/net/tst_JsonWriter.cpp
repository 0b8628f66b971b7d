/*
 * Checks the JSON text the net layer writes: a table of strings against the exact quoted bytes
 * that appendJsonString appends, then a JsonObject built by chained calls against its toJson
 * output.
 */
#include "JsonWriter.h"

#include <QTest>

class TestNetJsonWriter : public QObject {
    Q_OBJECT
private slots:
    void escapesStrings_data();
    void escapesStrings();
    void writesMembersInOrderWithArrays();
};

void TestNetJsonWriter::escapesStrings_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("plain") << QStringLiteral("goodsid asc") << QByteArray(R"("goodsid asc")");
    QTest::newRow("chinese") << QStringLiteral("样品") << QByteArray(R"("\u6837\u54C1")");
    QTest::newRow("slash") << QStringLiteral("a/b") << QByteArray(R"("a\/b")");
    QTest::newRow("quote and backslash") << QStringLiteral("say \"x\\y\"") << QByteArray(R"("say \"x\\y\"")");
    QTest::newRow("short escapes") << QStringLiteral("\b\t\n\f\r") << QByteArray(R"("\b\t\n\f\r")");
    QTest::newRow("other control") << QStringLiteral("\x01\x1F") << QByteArray(R"("\u0001\u001F")");
    QTest::newRow("delete kept") << QStringLiteral("\x7F") << QByteArray("\"\x7F\"");
    QTest::newRow("latin-1") << QStringLiteral("é") << QByteArray(R"("\u00E9")");
    // One character outside the 16-bit range becomes its two UTF-16 halves, each escaped on its
    // own in uppercase hex.
    QTest::newRow("surrogate pair") << QStringLiteral("😀") << QByteArray(R"("\uD83D\uDE00")");
    QTest::newRow("empty") << QString() << QByteArray(R"("")");
}

void TestNetJsonWriter::escapesStrings()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, json);
    QByteArray out;
    // out starts empty, so the comparison covers everything that was appended.
    appendJsonString(out, text);
    QCOMPARE(out, json);
}

void TestNetJsonWriter::writesMembersInOrderWithArrays()
{
    JsonObject body;
    // Members come out in the order they were added, so "z" precedes "a". The integer 2 is written
    // as the string "2", an empty list gives [] and a null QString gives "".
    body.add("z", "1").add("a", 2).addArray("rows", {"x", "样"}).addArray("none", {}).add("m", QString());
    QCOMPARE(body.toJson(), QByteArray(R"({"z":"1","a":"2","rows":["x","\u6837"],"none":[],"m":""})"));
    QCOMPARE(JsonObject().toJson(), QByteArray("{}"));
}

QTEST_APPLESS_MAIN(TestNetJsonWriter)
#include "tst_JsonWriter.moc"
