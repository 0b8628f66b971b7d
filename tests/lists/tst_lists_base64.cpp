// The data-set payload's Base64 decoder: every length and position against Qt's encoder,
// line breaks, padding and the characters it refuses.
#include "Base64.h"

#include <QRandomGenerator>
#include <QtTest>

class TestListsBase64 : public QObject {
    Q_OBJECT

private slots:
    void decodesWhatQtEncodes();
    void cases_data();
    void cases();
};

// Lengths around the 32-character blocks, with and without padding and line breaks.
void TestListsBase64::decodesWhatQtEncodes()
{
    // A fixed seed keeps the random bytes, and so any failure, the same on every run.
    QRandomGenerator random(7);
    // Lengths 0 to 299 cover every remainder modulo 3, so each padding case and block boundary is
    // reached many times.
    for (int length = 0; length < 300; ++length) {
        QByteArray bytes(length, Qt::Uninitialized);
        for (char &b : bytes)
            b = char(random.bounded(256));
        const QString padded = QString::fromLatin1(bytes.toBase64());
        QCOMPARE(DecodeBase64(padded), std::optional<QByteArray>(bytes));
        // Without trailing '=' the decoder must work out the last partial group from the length
        // alone.
        const QString bare = QString::fromLatin1(bytes.toBase64(QByteArray::OmitTrailingEquals));
        QCOMPARE(DecodeBase64(bare), std::optional<QByteArray>(bytes));
        QString lines = padded;
        // Inserting two characters moves the next break point 78 further on, which gives a CRLF
        // after every 76 characters of text; for 299 bytes (400 characters) the breaks land at 76,
        // 154, 232, 310 and 388.
        for (qsizetype at = 76; at < lines.size(); at += 78)
            lines.insert(at, QStringLiteral("\r\n"));
        QCOMPARE(DecodeBase64(lines + QStringLiteral("\r\n")), std::optional<QByteArray>(bytes));
        const QString urlSafe = QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding));
        // The URL-safe alphabet differs only by '-' and '_' in place of '+' and '/', so an
        // unchanged string holds neither and proves nothing.
        if (urlSafe != padded) {   // '-' or '_' somewhere
            QVERIFY(!DecodeBase64(urlSafe));
        }
    }
}

void TestListsBase64::cases_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QByteArray>("bytes");
    // 24 bytes encode to exactly 32 characters, so no padding.
    const QString block = QStringLiteral("QUJDREVGR0hJSktMTU5PUFFSU1RVVldY");   // 32 characters
    QTest::newRow("empty") << QString() << true << QByteArray();
    QTest::newRow("one block") << block << true << QByteArray("ABCDEFGHIJKLMNOPQRSTUVWX");
    QTest::newRow("bad character in a block") << QString(block).replace(20, 1, u'*') << false << QByteArray();
    QTest::newRow("non-Latin character in a block") << QString(block).replace(5, 1, QChar(0x4E2D)) << false << QByteArray();
    // Taken as a byte, U+012F would become 0x2F, '/', so the decoder must reject it on the full
    // character value.
    QTest::newRow("a character above 255 that packs to '/'") << QString(block).replace(5, 1, QChar(0x012F)) << false
                                                             << QByteArray();
    QTest::newRow("space") << QStringLiteral("QU JD") << false << QByteArray();
    QTest::newRow("text after padding") << QStringLiteral("QQ==QUJD") << false << QByteArray();
    // Five characters leave a single character in the last group, only 6 bits, too few for a byte.
    QTest::newRow("lone last character") << QStringLiteral("QUJDR") << false << QByteArray();
    QTest::newRow("one padded byte") << QStringLiteral("QQ==") << true << QByteArray("A");
    // Three unpadded characters carry 18 bits, enough for two whole bytes.
    QTest::newRow("two bytes") << QStringLiteral("QUI") << true << QByteArray("AB");
}

void TestListsBase64::cases()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    const std::optional<QByteArray> decoded = DecodeBase64(text);
    QCOMPARE(bool(decoded), valid);
    // Bytes are compared only for valid input, since a rejected decode holds no value.
    if (valid)
        QTEST(*decoded, "bytes");
}

QTEST_MAIN(TestListsBase64)
#include "tst_lists_base64.moc"
