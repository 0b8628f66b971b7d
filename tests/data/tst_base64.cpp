// The data-set Base64 decoder's AVX2 blocks against its character-by-character path, on
// texts built to end or break at every place a block can; the encoder's blocks and its
// three-byte path against Qt's encoder.
#include "Base64.h"

#include <QRandomGenerator>
#include <QTest>

#include <functional>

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

// The text as it stands between a JSON string's quotes: the characters that must be escaped
// are, and those `escape` picks too: '/' as \/, any other as \uXXXX.
QByteArray jsonText(const QString &text, const std::function<bool(qsizetype)> &escape)
{
    QByteArray json;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        switch (c) {
        case u'\r': json += "\\r"; continue;
        case u'\n': json += "\\n"; continue;
        case u'\t': json += "\\t"; continue;
        case u'"': json += "\\\""; continue;
        case u'\\': json += "\\\\"; continue;
        default: break;
        }
        if (c == u'/' && escape(i))
            json += "\\/";
        else if (c < 0x20 || escape(i))
            json += "\\u" + QByteArray::number(c, 16).rightJustified(4, '0');
        else
            json += char(c);
    }
    return json;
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

    void jsonTextDecodesAsItsText_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<bool>("broken");   // the escape itself is no JSON: nothing decodes
        QTest::newRow("the wire's escapes, lines of 76") << QStringLiteral("wire") << false;
        QTest::newRow("every 7th character as \\u") << QStringLiteral("unicode") << false;
        QTest::newRow("an escaped tab") << QStringLiteral("tab") << false;
        QTest::newRow("an escaped quote") << QStringLiteral("quote") << false;
        QTest::newRow("an escape JSON does not know") << QStringLiteral("unknown") << true;
        QTest::newRow("a cut \\u escape") << QStringLiteral("cut") << true;
    }

    // Every length up to a few blocks, the escape at a different place for each: the JSON text
    // decodes to what its unescaped text does.
    void jsonTextDecodesAsItsText()
    {
        QFETCH(QString, form);
        QFETCH(bool, broken);
        for (int length = 0; length < 200; ++length) {
            QString text = encoded(length, quint32(length));
            const qsizetype at = text.isEmpty() ? 0 : (length * 7) % text.size();
            if (form == u"wire") {
                for (qsizetype i = 76; i < text.size(); i += 78)
                    text.insert(i, QStringLiteral("\r\n"));
            } else if (form == u"tab") {
                text.insert(at, u'\t');
            } else if (form == u"quote") {
                text.insert(at, u'"');
            }
            QByteArray json = jsonText(text, [&](qsizetype i) {
                return form == u"wire" || (form == u"unicode" && i % 7 == 3);
            });
            if (form == u"unknown")
                json.insert(at, "\\x");
            else if (form == u"cut")
                json += "\\u00";
            const std::optional<QByteArray> decoded = DecodeJsonBase64(json);
            const std::optional<QByteArray> expected = broken ? std::nullopt : DecodeBase64(text);
            if (decoded != expected)
                QFAIL(qPrintable(QStringLiteral("length %1: %2").arg(length).arg(QString::fromLatin1(json))));
        }
    }
};

QTEST_APPLESS_MAIN(TestBase64)
#include "tst_base64.moc"
