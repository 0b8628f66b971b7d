// The document viewer's readers on small files of each format, and on hostile ones: the
// formatting of Word 2007 and RTF documents, the bound on what is shown, and the reason given
// for a file that cannot be shown.

#include "DocumentText.h"
#include "TestZip.h"

#include <QStringEncoder>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextTable>
#include <QtTest>

namespace {

// Builds a minimal Word 2007 file: a zip holding a content-types entry and word/document.xml,
// whose body is wrapped in w:document and w:body under the WordprocessingML namespace.
QByteArray docxOf(const QByteArray &body)
{
    return TestZip({{"[Content_Types].xml", "<Types/>"},
                  {"word/document.xml",
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                   "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>"
                       + body + "</w:body></w:document>"}});
}

// The paragraph mark is bold but the first run is not. Runs follow with bold, bold switched off
// plus italic, underline, size 36 half-points (18 pt) and an escaped <a>. Then comes a one-row
// table of two cells and a closing paragraph.
const QByteArray DocumentBody =
    "<w:p><w:pPr><w:rPr><w:b/></w:rPr></w:pPr><w:r><w:t>样品说明</w:t></w:r>"
    "<w:r><w:rPr><w:b/></w:rPr><w:t xml:space=\"preserve\"> 粗体 </w:t></w:r>"
    "<w:r><w:rPr><w:b w:val=\"0\"/><w:i/></w:rPr><w:t>斜体</w:t></w:r>"
    "<w:r><w:rPr><w:u w:val=\"single\"/></w:rPr><w:t>下划线</w:t></w:r>"
    "<w:r><w:rPr><w:sz w:val=\"36\"/></w:rPr><w:t>大字</w:t></w:r>"
    "<w:r><w:t>&lt;a&gt;</w:t></w:r></w:p>"
    "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>颜色</w:t></w:r></w:p></w:tc><w:tc><w:p><w:r><w:t>红</w:t></w:r></w:p></w:tc></w:tr></w:tbl>"
    "<w:p><w:r><w:t>结束</w:t></w:r></w:p>";

// Text in RTF: each character past ASCII as its \\u escape.
QByteArray rtf(const QString &text)
{
    QByteArray out;
    for (QChar c : text)
        out += c.unicode() < 128 ? QByteArray(1, char(c.unicode())) : "\\u" + QByteArray::number(c.unicode()) + "?";
    return out;
}

// The same content as DocumentBody in RTF: \fs36 is also in half-points, and \trowd…\row forms the
// two-cell table.
const QByteArray RtfDocument =
    "{\\rtf1\\ansi\\ansicpg936{\\fonttbl{\\f0\\fnil\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}}"
    + rtf(QStringLiteral("样品说明{\\b  粗体 }{\\i 斜体}\\ul 下划线\\ulnone{\\fs36 大字}<a>\\par "
                         "\\trowd\\cellx1000\\cellx2000\\intbl 颜色\\cell 红\\cell\\row\\pard 结束\\par}"));

// Returns the reader's document, which is null for an unreadable file, and passes its note out
// when asked for.
std::unique_ptr<QTextDocument> documentOf(const QByteArray &bytes, const QString &fileType, QString *note = nullptr)
{
    ViewedDocument viewed = ReadViewedDocument(bytes, fileType);
    if (note)
        *note = viewed.note;
    return std::move(viewed.document);
}

// The format of the first character of text in the document; a default one when it is missing.
QTextCharFormat formatOf(const QTextDocument &document, const QString &text)
{
    const QTextCursor found = document.find(text);
    if (found.isNull())
        return {};
    QTextCursor at(found);
    // A cursor's charFormat is that of the character before its position, so start + 1 reads the
    // first character of the match.
    at.setPosition(found.selectionStart() + 1);
    return at.charFormat();
}

QByteArray deeplyNested(int depth)
{
    // The outer \rtf1 group adds one level: deeplyNested(500) nests 501 groups and
    // deeplyNested(600) nests 601.
    return "{\\rtf1 " + QByteArray(depth, '{') + "x" + QByteArray(depth, '}') + "}";
}

}  // namespace

class TestAttachmentsDocuments : public QObject {
    Q_OBJECT

private slots:
    void textFiles_data();
    void textFiles();
    void htmlCharset();
    void richTextKeepsItsFormatting_data();
    void richTextKeepsItsFormatting();
    void rtfText_data();
    void rtfText();
    void longContentShowsItsBeginning_data();
    void longContentShowsItsBeginning();
    void unreadableFilesSayWhy_data();
    void unreadableFilesSayWhy();
};

void TestAttachmentsDocuments::textFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QString text = QStringLiteral("样品 sample\n第二行");
    QTest::newRow("UTF-8") << text.toUtf8();
    // The same text in four encodings, two of them led by a byte-order mark. Each must decode to
    // the same string, both directly and through the .txt reader.
    QTest::newRow("UTF-8 with its mark") << QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    QTest::newRow("GB18030") << QByteArray(QStringEncoder("GB18030").encode(text));
    QTest::newRow("UTF-16 LE with its mark") << QByteArray("\xFF\xFE") + QByteArray(QStringEncoder(QStringEncoder::Utf16LE).encode(text));
}

void TestAttachmentsDocuments::textFiles()
{
    QFETCH(QByteArray, bytes);
    QCOMPARE(DecodeTextFile(bytes), QStringLiteral("样品 sample\n第二行"));
    QCOMPARE(documentOf(bytes, QStringLiteral(".txt"))->toPlainText(), QStringLiteral("样品 sample\n第二行"));
}

void TestAttachmentsDocuments::htmlCharset()
{
    // The bytes follow the charset named in the meta tag. The upper-case ".HTM" shows that the
    // file type is matched whatever its case.
    const QByteArray gbk = "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\"></head>"
                           "<body><p>" + QByteArray(QStringEncoder("GB18030").encode(QStringLiteral("样品目录"))) + "</p></body></html>";
    QCOMPARE(documentOf(gbk, QStringLiteral(".HTM"))->toPlainText(), QStringLiteral("样品目录"));
    const QByteArray utf8 = "<html><head><meta charset=\"utf-8\"></head><body>" + QStringLiteral("图文").toUtf8() + "</body></html>";
    QCOMPARE(documentOf(utf8, QStringLiteral(".html"))->toPlainText(), QStringLiteral("图文"));
}

// The same document as Word 2007 and as RTF: its runs keep bold, italic, underline and size,
// its paragraphs and its table.
void TestAttachmentsDocuments::richTextKeepsItsFormatting_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("fileType");
    QTest::newRow("DOCX") << docxOf(DocumentBody) << ".docx";
    // The upper-case ".RTF" is read by the same RTF reader.
    QTest::newRow("RTF") << RtfDocument << ".RTF";
}

void TestAttachmentsDocuments::richTextKeepsItsFormatting()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, fileType);
    const ViewedDocument viewed = ReadViewedDocument(bytes, fileType);
    const QTextDocument *document = viewed.document.get();
    QVERIFY(document);
    QCOMPARE(viewed.note, QString());
    // Ordinary documents wrap at word boundaries where they can. Compare WrapAnywhere for
    // over-long content.
    QCOMPARE(viewed.wrapMode, QTextOption::WrapAtWordBoundaryOrAnywhere);
    const QString plain = document->toPlainText();
    QVERIFY2(plain.startsWith(QStringLiteral("样品说明 粗体 斜体下划线大字<a>\n")), qPrintable(plain));
    QVERIFY2(plain.endsWith(QStringLiteral("\n结束")), qPrintable(plain));
    QVERIFY(formatOf(*document, QStringLiteral("粗体")).fontWeight() >= QFont::Bold);
    QVERIFY(formatOf(*document, QStringLiteral("样品")).fontWeight() < QFont::Bold);   // the mark's bold is the mark's
    QVERIFY(formatOf(*document, QStringLiteral("斜体")).fontItalic());
    QVERIFY(formatOf(*document, QStringLiteral("斜体")).fontWeight() < QFont::Bold);
    QVERIFY(formatOf(*document, QStringLiteral("下划线")).fontUnderline());
    QVERIFY(!formatOf(*document, QStringLiteral("大字")).fontUnderline());
    // 36 half-points, from either w:sz or \fs36, is 18 pt.
    QCOMPARE(formatOf(*document, QStringLiteral("大字")).fontPointSize(), 18.0);
    QTextCursor inTable = document->find(QStringLiteral("红"));
    QVERIFY(!inTable.isNull());
    QTextTable *table = inTable.currentTable();
    QVERIFY(table);
    QCOMPARE(table->rows(), 1);
    QCOMPARE(table->columns(), 2);
    QCOMPARE(table->cellAt(0, 0).firstCursorPosition().block().text(), QStringLiteral("颜色"));
    // The paragraph after the table lies outside it.
    QVERIFY(!document->find(QStringLiteral("结束")).currentTable());
}

void TestAttachmentsDocuments::rtfText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("code page 936")
        << QByteArray("{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}}"
                      "{\\colortbl ;\\red255\\green0\\blue0;}\\f0\\fs24 \\'d1\\'f9\\'c6\\'b7\\par second\\tab line}")
        << QStringLiteral("样品\nsecond\tline");
    QTest::newRow("unicode escapes")
        << QByteArray("{\\rtf1\\ansi\\uc1 \\u26679?\\u21697?, {\\*\\generator Riched20;}ok\\par}")
        << QStringLiteral("样品, ok");
    QTest::newRow("braces and backslashes") << QByteArray("{\\rtf1 a\\{b\\}c\\\\d}") << QStringLiteral("a{b}c\\d");
    QTest::newRow("a picture is left out") << QByteArray("{\\rtf1 x{\\pict\\pngblip 89504e47}y}") << QStringLiteral("xy");
    QTest::newRow("a line break") << QByteArray("{\\rtf1 one\\line two}") << QStringLiteral("one\ntwo");
    // 501 levels are still within the 512 allowed (see the "RTF nested too deep" row).
    QTest::newRow("nested as deep as allowed") << deeplyNested(500) << QStringLiteral("x");
}

void TestAttachmentsDocuments::rtfText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    const std::unique_ptr<QTextDocument> document = documentOf(bytes, QStringLiteral(".rtf"));
    QVERIFY(document);
    QCOMPARE(document->toPlainText(), text);
}

// A file of more than the bound, in one line or paragraph, shows its first characters and
// says so; the reader stops there.
void TestAttachmentsDocuments::longContentShowsItsBeginning_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("fileType");
    QTest::addColumn<QChar>("character");
    // Each case holds several times the bound in one line or paragraph, so the reader must cut it
    // off.
    const QByteArray many(3 * MaxShownCharacters, 'x');
    QTest::newRow("text") << many << ".txt" << QChar(u'x');
    QTest::newRow("HTML") << "<p>" + QByteArray(30 * MaxShownCharacters, 'h') + "</p>" << ".htm" << QChar(u'h');
    QTest::newRow("RTF on one line") << "{\\rtf1 {\\b " + QByteArray(3 * MaxShownCharacters, 'r') + "}}" << ".rtf" << QChar(u'r');
    QTest::newRow("DOCX of one paragraph")
        << docxOf("<w:p><w:r><w:t>" + QByteArray(3 * MaxShownCharacters, 'd') + "</w:t></w:r></w:p>") << ".docx" << QChar(u'd');
}

void TestAttachmentsDocuments::longContentShowsItsBeginning()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, fileType);
    QFETCH(QChar, character);
    const ViewedDocument viewed = ReadViewedDocument(bytes, fileType);
    QVERIFY(viewed.document);
    QCOMPARE(viewed.note, QStringLiteral("文件内容过长，仅显示前200000个字符。"));
    // characterCount includes the document's final paragraph separator, hence the - 1.
    QCOMPARE(viewed.document->characterCount() - 1, MaxShownCharacters);
    QCOMPARE(viewed.document->toPlainText(), QString(MaxShownCharacters, character));
    QCOMPARE(viewed.wrapMode, QTextOption::WrapAnywhere);   // a line of one word: laid out in time
    QString note;
    // just within the bound: all of it, and nothing to say
    const std::unique_ptr<QTextDocument> whole =
        documentOf(QByteArray(MaxShownCharacters, 'x'), QStringLiteral(".txt"), &note);
    QCOMPARE(whole->characterCount() - 1, MaxShownCharacters);
    QCOMPARE(note, QString());
}

void TestAttachmentsDocuments::unreadableFilesSayWhy_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("fileType");
    QTest::addColumn<QString>("note");
    const QByteArray docx = docxOf(DocumentBody);
    // Half a zip is not a complete archive.
    QTest::newRow("truncated DOCX") << docx.left(docx.size() / 2) << ".docx"
                                    << QStringLiteral("文件不是Word文档：不是完整的压缩文件");
    QTest::newRow("DOCX without its document") << TestZip({{"word/other.xml", DocumentBody}}) << ".docx"
                                               << QStringLiteral("缺少文件内容：word/document.xml");
    QTest::newRow("DOCX of broken XML") << TestZip({{"word/document.xml", "<w:document><w:p>"}}) << ".docx"
                                        << QStringLiteral("文件内容已损坏：word/document.xml");
    // The third value is 80 << 20 = 83,886,080 bytes, which is more than the 64 MB named in the
    // note.
    QTest::newRow("DOCX unpacking past the limit") << TestZip({{"word/document.xml", {}, qint64(80) << 20}})
                                                   << ".docx" << QStringLiteral("文件过大：word/document.xml解压后超过64 MB");
    // 601 levels exceed the 512 allowed.
    QTest::newRow("RTF nested too deep") << deeplyNested(600) << ".rtf" << QStringLiteral("文件内容已损坏：RTF分组嵌套超过512层");
    QTest::newRow("no RTF") << QByteArray("plain words") << ".rtf" << QStringLiteral("文件不是RTF文档");
    // A .doc file is refused with a note asking for it to be saved as .docx.
    QTest::newRow("Word 97") << QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) << ".doc"
                             << QStringLiteral("不支持的Word格式（Word 97-2003），请在Word中另存为.docx");
}

void TestAttachmentsDocuments::unreadableFilesSayWhy()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, fileType);
    QFETCH(QString, note);
    QString said;
    // An unreadable file yields no document, only the note that says why.
    QVERIFY(!documentOf(bytes, fileType, &said));
    QCOMPARE(said, note);
}

QTEST_MAIN(TestAttachmentsDocuments)
#include "tst_attachments_documents.moc"
