// The document viewer's readers on small files of each format, and on hostile ones.

#include "DocumentText.h"
#include "ZipEntries.h"

#include <QBuffer>
#include <QStringEncoder>
#include <QTextDocument>
#include <QtTest>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

namespace {

QByteArray zipOf(const QList<QPair<QString, QByteArray>> &entries)
{
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    QuaZip zip(&buffer);
    if (!zip.open(QuaZip::mdCreate))
        return {};
    for (const auto &[name, bytes] : entries) {
        QuaZipFile file(&zip);
        if (!file.open(QIODevice::WriteOnly, QuaZipNewInfo(name)))
            return {};
        file.write(bytes);
        file.close();
    }
    zip.close();
    return buffer.data();
}

const QByteArray DocumentXml =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>"
    "<w:p><w:r><w:t>样品说明</w:t></w:r><w:r><w:t xml:space=\"preserve\"> 第一段 &lt;a&gt;</w:t></w:r></w:p>"
    "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>颜色</w:t></w:r></w:p></w:tc><w:tc><w:p><w:r><w:t>红</w:t></w:r></w:p></w:tc></w:tr></w:tbl>"
    "<w:p><w:r><w:t>结束</w:t></w:r></w:p>"
    "</w:body></w:document>";

QString plainOfHtml(const QString &html)
{
    QTextDocument doc;
    doc.setHtml(html);
    return doc.toPlainText();
}

}  // namespace

class TestAttachmentsDocuments : public QObject {
    Q_OBJECT

private slots:
    void textFiles_data();
    void textFiles();
    void htmlCharset();
    void docxParagraphsAndTables();
    void brokenArchivesGiveNothing_data();
    void brokenArchivesGiveNothing();
    void rtf_data();
    void rtf();
};

void TestAttachmentsDocuments::textFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QString text = QStringLiteral("样品 sample\n第二行");
    QTest::newRow("UTF-8") << text.toUtf8();
    QTest::newRow("UTF-8 with its mark") << QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    QTest::newRow("GB18030") << QByteArray(QStringEncoder("GB18030").encode(text));
    QTest::newRow("UTF-16 LE with its mark") << QByteArray("\xFF\xFE") + QByteArray(QStringEncoder(QStringEncoder::Utf16LE).encode(text));
}

void TestAttachmentsDocuments::textFiles()
{
    QFETCH(QByteArray, bytes);
    QCOMPARE(DecodeTextFile(bytes), QStringLiteral("样品 sample\n第二行"));
}

void TestAttachmentsDocuments::htmlCharset()
{
    const QByteArray gbk = "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\"></head>"
                           "<body><p>" + QByteArray(QStringEncoder("GB18030").encode(QStringLiteral("样品目录"))) + "</p></body></html>";
    QCOMPARE(plainOfHtml(DecodeHtmlFile(gbk)), QStringLiteral("样品目录"));
    const QByteArray utf8 = "<html><head><meta charset=\"utf-8\"></head><body>" + QStringLiteral("图文").toUtf8() + "</body></html>";
    QCOMPARE(plainOfHtml(DecodeHtmlFile(utf8)), QStringLiteral("图文"));
}

void TestAttachmentsDocuments::docxParagraphsAndTables()
{
    const std::optional<QString> html = DocxToHtml(zipOf({{"[Content_Types].xml", "<Types/>"}, {"word/document.xml", DocumentXml}}));
    QVERIFY(html);
    QTextDocument doc;
    doc.setHtml(*html);
    const QString plain = doc.toPlainText();
    QVERIFY2(plain.contains(QStringLiteral("样品说明 第一段 <a>")), qPrintable(plain));
    QVERIFY(plain.contains(QStringLiteral("颜色")) && plain.contains(QStringLiteral("红")));
    QVERIFY(plain.indexOf(QStringLiteral("结束")) > plain.indexOf(QStringLiteral("红")));
    QVERIFY(html->contains(QStringLiteral("<table")));
}

void TestAttachmentsDocuments::brokenArchivesGiveNothing_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray docx = zipOf({{"word/document.xml", DocumentXml}});
    QTest::newRow("truncated") << docx.left(docx.size() / 2);
    QTest::newRow("no document") << zipOf({{"word/other.xml", DocumentXml}});
    QTest::newRow("not a zip") << QByteArray("PK\x03\x04 nothing else");
    QTest::newRow("broken xml") << zipOf({{"word/document.xml", "<w:document><w:p>"}});
    // 80 MB of zeros compress to a few hundred KB: the reader stops at its limit.
    QTest::newRow("zip bomb") << zipOf({{"word/document.xml", QByteArray(80 * 1024 * 1024, '\0')}});
}

void TestAttachmentsDocuments::brokenArchivesGiveNothing()
{
    QFETCH(QByteArray, bytes);
    QVERIFY(!DocxToHtml(bytes));
}

void TestAttachmentsDocuments::rtf_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("code page 936")
        << QByteArray("{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}}"
                      "{\\colortbl ;\\red255\\green0\\blue0;}\\f0\\fs24 \\'d1\\'f9\\'c6\\'b7\\par second\\tab line}")
        << QStringLiteral("样品\nsecond\tline");
    QTest::newRow("unicode escapes")
        << QByteArray("{\\rtf1\\ansi\\uc1 \\u26679?\\u21697?, {\\*\\generator Riched20;}ok\\par}")
        << QStringLiteral("样品, ok\n");
    QTest::newRow("braces and backslashes") << QByteArray("{\\rtf1 a\\{b\\}c\\\\d}") << QStringLiteral("a{b}c\\d");
    QTest::newRow("a picture is left out") << QByteArray("{\\rtf1 x{\\pict\\pngblip 89504e47}y}") << QStringLiteral("xy");
}

void TestAttachmentsDocuments::rtf()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(RtfToText(bytes), std::optional<QString>(text));
}

QTEST_MAIN(TestAttachmentsDocuments)
#include "tst_attachments_documents.moc"
