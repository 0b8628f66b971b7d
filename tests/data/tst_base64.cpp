// The data-set Base64 decoder's AVX2 blocks against its character-by-character path, on
// texts built to end or break at every place a block can; the encoder's blocks and its
// three-byte path against Qt's encoder.
#include "Base64.h"

#include <QRandomGenerator>
#include <QTest>

namespace {

QByteArray randomBytes(int length, quint32 seed)
{
    QRandomGenerator random(seed);
    QByteArray bytes(length, Qt::Uninitialized);
    for (char &b : bytes)
        b = char(random.bounded(256));
    return bytes;
}

QString encoded(int length, quint32 seed)
{
    return QString::fromLatin1(randomBytes(length, seed).toBase64());
}

void compareDecoders(const QString &text)
{
    const std::optional<QByteArray> fast = DecodeBase64(text);
    const std::optional<QByteArray> scalar = DecodeBase64Scalar(text);
    QCOMPARE(bool(fast), bool(scalar));
    if (fast)
        QCOMPARE(*fast, *scalar);
}

} // namespace

class TestBase64 : public QObject {
    Q_OBJECT

private slots:
    void blocksDecodeAsCharacters_data()
    {
        QTest::addColumn<QString>("form");
        QTest::newRow("padded") << QStringLiteral("padded");
        QTest::newRow("without padding") << QStringLiteral("bare");
        QTest::newRow("lines of 76") << QStringLiteral("lines");
        QTest::newRow("a line break at every 5th character") << QStringLiteral("breaks");
        QTest::newRow("a bad character") << QStringLiteral("bad");
        QTest::newRow("a character above 255") << QStringLiteral("wide");
        QTest::newRow("padding inside") << QStringLiteral("inner padding");
    }

    // Every length up to a few blocks, so that every remainder after the blocks is met,
    // and the disturbance at a different place for each length.
    void blocksDecodeAsCharacters()
    {
        QFETCH(QString, form);
        for (int length = 0; length < 200; ++length) {
            QString text = encoded(length, quint32(length));
            const qsizetype at = text.isEmpty() ? 0 : (length * 7) % text.size();
            if (form == u"bare") {
                while (text.endsWith(u'='))
                    text.chop(1);
            } else if (form == u"lines") {
                for (qsizetype i = 76; i < text.size(); i += 78)
                    text.insert(i, QStringLiteral("\r\n"));
            } else if (form == u"breaks") {
                for (qsizetype i = 5; i < text.size(); i += 6)
                    text.insert(i, u'\n');
            } else if (form == u"bad") {
                text.insert(at, u'*');
            } else if (form == u"wide") {
                text.insert(at, QChar(0x412B));   // packs to "+" when only its low byte is kept
            } else if (form == u"inner padding") {
                text.insert(at, u'=');
            }
            compareDecoders(text);
            if (QTest::currentTestFailed())
                QFAIL(qPrintable(QStringLiteral("length %1: %2").arg(length).arg(text)));
        }
    }

    // Every length up to a few blocks (each remainder after the blocks, and the 28 bytes a
    // block reads), every byte value at every place of a block, and a large buffer.
    void encodersWriteQtsText()
    {
        QList<QByteArray> inputs;
        for (int length = 0; length < 200; ++length)
            inputs << randomBytes(length, quint32(length));
        for (int value = 0; value < 256; ++value) {
            QByteArray bytes(60, char(value));
            bytes[value % 60] = char(255 - value);
            inputs << bytes;
        }
        inputs << randomBytes(1 << 20, 7);
        for (const QByteArray &bytes : inputs) {
            const QByteArray expected = bytes.toBase64();
            QCOMPARE(EncodeBase64(bytes), expected);
            QCOMPARE(EncodeBase64Scalar(bytes), expected);
        }
    }

    void bothPathsRefuseTheSameTexts_data()
    {
        QTest::addColumn<QString>("text");
        const QString block = encoded(24, 1);   // 32 characters, one block
        QTest::newRow("lone trailing character after a block") << block + QStringLiteral("Q");
        QTest::newRow("text after the padding") << block + QStringLiteral("QQ==QUJD");
        QTest::newRow("a space in the second block") << block + QStringLiteral("QUJD QUJD");
        QTest::newRow("only line breaks") << QStringLiteral("\r\n\r\n");
        QTest::newRow("only padding") << QStringLiteral("====");
        QTest::newRow("URL-safe alphabet") << block.left(31) + QStringLiteral("-");
    }

    void bothPathsRefuseTheSameTexts()
    {
        QFETCH(QString, text);
        compareDecoders(text);
    }
};

QTEST_APPLESS_MAIN(TestBase64)
#include "tst_base64.moc"
