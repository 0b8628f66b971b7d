/*
 * Turns a stored file's bytes into a QTextDocument for the viewer, held to a limit of characters.
 * Plain text and HTML are decoded and handed to Qt as they are. DOCX and RTF are parsed here into
 * HTML through RichTextWriter, which spends the limit as it writes. Every document is then cut by
 * CutDocument, and its wrap mode depends on whether any run longer than 500 characters has no
 * line-break opportunity. A failure comes back as a note with no document.
 */
#include "DocumentText.h"

#include "ZipEntries.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QXmlStreamReader>

#include <string_view>
#include <vector>

namespace {

// Deeper than any real document nests; a deeper one is hostile.
constexpr int MaxRtfDepth = 512;
constexpr int MaxXmlDepth = 256;
// An HTML file is parsed from this much of its text at most: markup included, more than the
// characters shown.
constexpr qsizetype HtmlSourceFactor = 10;

// When Qt has no decoder of that name, Latin-1 is used instead, so every byte still yields a
// character.
QString DecodeWith(const QByteArray &name, const QByteArray &bytes)
{
    QStringDecoder decoder(name.constData());
    return decoder.isValid() ? decoder.decode(bytes) : QString::fromLatin1(bytes);
}

QString CodePageName(int codePage)
{
    // Windows code pages become decoder names: 936 and 54936 both map to GB18030, and any other
    // number n becomes "windows-n", so 1252 gives "windows-1252".
    switch (codePage) {
    case 936:
    case 54936:
        return QStringLiteral("GB18030");
    case 950:
        return QStringLiteral("Big5");
    case 65001:
        return QStringLiteral("UTF-8");
    default:
        return QStringLiteral("windows-") + QString::number(codePage);
    }
}

// The look of a run of text; a size of 0 is the document's own.
struct RunFormat {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    // Half points as RTF \fs and DOCX w:sz give them: 24 is 12 pt.
    int halfPoints = 0;
};

// HTML written paragraph by paragraph, holding at most limit characters of text: what comes
// after them is dropped and the text is marked cut. Tables nest; whatever is open at the end
// is closed.
class RichTextWriter {
public:
    // left_ is how many characters may still be written; breaks and paragraph ends spend it too.
    explicit RichTextWriter(qsizetype limit) : left_(limit) {}

    bool cut() const { return cut_; }

    void text(QStringView text, const RunFormat &format)
    {
        if (text.isEmpty())
            return;
        // With 3 left, "abcde" becomes "abc", the text is marked cut and left_ drops to 0.
        if (text.size() > left_) {
            text = text.left(left_);
            cut_ = true;
        }
        left_ -= text.size();
        // Once the limit is spent, all later text is cut to nothing and adds no empty span.
        if (text.isEmpty())
            return;
        QString style;
        if (format.bold)
            style += QStringLiteral("font-weight:bold;");
        if (format.italic)
            style += QStringLiteral("font-style:italic;");
        if (format.underline)
            style += QStringLiteral("text-decoration:underline;");
        // halfPoints 24 writes "font-size:12pt;"; a size of 0 writes no size.
        if (format.halfPoints > 0)
            style += QStringLiteral("font-size:%1pt;").arg(format.halfPoints / 2.0);
        // Escaping keeps a document's own "<" and "&" as text instead of markup.
        const QString escaped = text.toString().toHtmlEscaped();
        paragraph_ += style.isEmpty() ? escaped : QStringLiteral("<span style=\"") + style + QStringLiteral("\">") + escaped + QStringLiteral("</span>");
    }
    void lineBreak()
    {
        if (take())
            paragraph_ += QStringLiteral("<br />");
        else
            cut_ = true;
    }
    // A paragraph whose text fits ends even when its end no longer counts.
    void endParagraph()
    {
        // When the limit is spent, an empty paragraph is dropped and marks the text cut. A
        // paragraph that already holds text is still closed, so the text it holds is shown.
        if (!take() && paragraph_.isEmpty()) {
            cut_ = true;
            return;
        }
        html_ += QStringLiteral("<p>") + paragraph_ + QStringLiteral("</p>");
        paragraph_.clear();
    }

    void open(const char *tag)
    {
        flush();
        // Tables get a border and padding so their cells show; every other tag is written bare.
        html_ += tag == std::string_view("table") ? QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"4\">")
                                                  : QStringLiteral("<%1>").arg(QLatin1String(tag));
        open_.push_back(tag);
    }
    // Closes the innermost open tag and whatever is open inside it.
    void close(const char *tag)
    {
        // A close for a tag that is not open does nothing, so a stray RTF \cell or \row cannot end
        // an unrelated element.
        if (!isOpen(tag))
            return;
        flush();
        // Tags are popped until the named one is reached: closing "tr" while a td is open writes
        // </td></tr>.
        while (!open_.empty()) {
            const std::string_view last = open_.back();
            html_ += QStringLiteral("</%1>").arg(QLatin1String(last.data()));
            open_.pop_back();
            if (last == tag)
                return;
        }
    }
    bool isOpen(const char *tag) const
    {
        for (const char *open : open_)
            if (std::string_view(open) == tag)
                return true;
        return false;
    }
    // The innermost open tag is tag.
    bool isInnermost(const char *tag) const { return !open_.empty() && std::string_view(open_.back()) == tag; }

    QString html()
    {
        flush();
        // Every tag still open is closed here, so the returned HTML is balanced however the source
        // ended.
        while (!open_.empty())
            close(open_.back());
        return QStringLiteral("<html><body style=\"white-space:pre-wrap\">") + html_ + QStringLiteral("</body></html>");
    }

private:
    // A break or a paragraph's end counts as a character.
    bool take()
    {
        // At 0 nothing more is taken, and the break or paragraph end is refused.
        if (left_ == 0)
            return false;
        --left_;
        return true;
    }
    // A paragraph's text that a table or the end interrupts.
    void flush()
    {
        if (!paragraph_.isEmpty())
            endParagraph();
    }

    qsizetype left_;
    bool cut_ = false;
    QString paragraph_;
    QString html_;
    std::vector<const char *> open_;
};

// The groups of an RTF file that hold no document text.
bool IsSkippedDestination(const QByteArray &word)
{
    // Groups of this kind hold font names, pictures, field codes and other data; their text is not
    // written.
    static const char *const skipped[] = {"fonttbl", "colortbl", "stylesheet", "info", "pict", "object",
                                          "header", "footer", "headerl", "headerr", "footerl", "footerr",
                                          "themedata", "colorschememapping", "datastore", "latentstyles",
                                          "listtable", "listoverridetable", "rsidtbl", "generator", "xmlnstbl",
                                          "mmathPr", "filetbl", "revtbl", "fldinst"};
    for (const char *s : skipped)
        if (word == s)
            return true;
    return false;
}

bool IsUnderlineWord(const QByteArray &word)
{
    static const char *const underlines[] = {"ul", "uld", "uldb", "uldash", "uldashd", "uldashdd", "ulw",
                                             "ulwave", "ulth", "ulhwave", "ulldash", "ululdbwave"};
    for (const char *s : underlines)
        if (word == s)
            return true;
    return false;
}

class RtfReader {
public:
    RtfReader(const QByteArray &bytes, qsizetype limit) : in_(bytes), out_(limit) {}

    RichText read()
    {
        // The document's own group; each "{" pushes a copy of the innermost group.
        groups_.push_back({});
        while (i_ < in_.size() && !out_.cut()) {
            const char c = in_[i_];
            if (c == '{') {
                flush();
                if (groups_.size() >= MaxRtfDepth)
                    return {{}, false, QStringLiteral("文件内容已损坏：RTF分组嵌套超过%1层").arg(MaxRtfDepth)};
                // A nested group inherits its parent's format and skip flag; popping it at "}"
                // restores the parent's state.
                groups_.push_back(groups_.back());
                ++i_;
            } else if (c == '}') {
                flush();
                // A "}" that closes the document's own group ends the read; any bytes after it are
                // ignored.
                if (groups_.size() <= 1)
                    break;   // the document's own group ends
                groups_.pop_back();
                ++i_;
            } else if (c == '\\') {
                controlSymbol();
            } else {
                // Raw line ends in RTF are not text; only \par and \line break lines.
                if (c != '\r' && c != '\n')
                    byte(c);
                ++i_;
            }
        }
        flush();
        return {out_.html(), out_.cut(), {}};
    }

private:
    struct Group {
        bool skip = false;
        int unicodeSkip = 1;   // characters after \u that stand in for it
        RunFormat format;
    };

    // Text is read in pieces, so that a long run stops at the limit.
    void byte(char c)
    {
        // Plain bytes are gathered and decoded 64 KiB at a time, so the writer spends the limit,
        // and the read loop stops, before a huge run is fully buffered.
        constexpr qsizetype PieceBytes = 65536;
        if (skipAfterUnicode_ > 0) {
            --skipAfterUnicode_;
            return;
        }
        if (groups_.back().skip)
            return;
        pending_.append(c);
        if (pending_.size() >= PieceBytes)
            flush();
    }

    void text(const QString &s)
    {
        flush();
        if (!groups_.back().skip) {
            enterParagraph();
            out_.text(s, groups_.back().format);
        }
    }

    void flush()
    {
        if (pending_.isEmpty())
            return;
        // The decoder keeps its state between pieces; if the code-page name is unknown, the pieces
        // are read as Latin-1.
        const QString decoded = decoder_.isValid() ? decoder_.decode(pending_) : QString::fromLatin1(pending_);
        pending_.clear();
        enterParagraph();
        out_.text(decoded, groups_.back().format);
    }

    // A paragraph marked \intbl lies in a cell of the table's current row; any other ends the table.
    void enterParagraph()
    {
        // Outside a table, closing "table" also closes any open tr and td.
        if (!inTable_) {
            out_.close("table");
            return;
        }
        if (!out_.isOpen("table"))
            out_.open("table");
        if (!out_.isOpen("tr"))
            out_.open("tr");
        // A second paragraph in the same cell reuses the open td instead of starting a new cell.
        if (!out_.isInnermost("td"))
            out_.open("td");
    }

    void endParagraph()
    {
        if (groups_.back().skip)
            return;
        flush();
        enterParagraph();
        out_.endParagraph();
    }

    void lineBreak()
    {
        if (groups_.back().skip)
            return;
        enterParagraph();
        out_.lineBreak();
    }

    void controlSymbol()
    {
        ++i_;
        if (i_ >= in_.size())
            return;
        const char c = in_[i_];
        if (c == '\\' || c == '{' || c == '}') {
            byte(c);
            ++i_;
        } else if (c == '\'') {
            // \'hh is one byte given by two hex digits, such as \'b4 for 0xB4, which is decoded by
            // the document's code page. Too near the end, the value is 0, and i_ moves past the
            // end so the read stops.
            const bool ok = i_ + 2 < in_.size();
            const int value = ok ? QByteArray(in_.mid(i_ + 1, 2)).toInt(nullptr, 16) : 0;
            i_ += 3;
            byte(char(value));
        } else if (c == '*') {
            // \* marks the group as one whose text is skipped, whatever control word follows.
            groups_.back().skip = true;
            ++i_;
        } else if (c == '~') {
            text(QStringLiteral(" "));
            ++i_;
        } else if (QChar::isLetter(uchar(c))) {
            controlWord();
        } else {
            // Other control symbols are stepped over and write nothing.
            ++i_;   // \- \_ \: and the like
        }
    }

    void controlWord()
    {
        const qsizetype start = i_;
        while (i_ < in_.size() && QChar::isLetter(uchar(in_[i_])))
            ++i_;
        const QByteArray word = in_.mid(start, i_ - start);
        const qsizetype numberStart = i_;
        if (i_ < in_.size() && in_[i_] == '-')
            ++i_;
        // The parameter takes at most 10 characters, counting its sign. A number that does not fit
        // an int makes toInt return 0.
        while (i_ < in_.size() && QChar::isDigit(uchar(in_[i_])) && i_ - numberStart < 10)
            ++i_;
        const bool hasParam = i_ > numberStart;
        const int param = hasParam ? in_.mid(numberStart, i_ - numberStart).toInt() : 0;
        // One space after a control word only ends it and is not text.
        if (i_ < in_.size() && in_[i_] == ' ')
            ++i_;
        flush();   // the text before the word keeps the format it had
        RunFormat &format = groups_.back().format;
        // \b turns bold on, \b1 also turns it on, and \b0 turns it off.
        const bool on = !hasParam || param != 0;
        if (word == "par")
            endParagraph();
        else if (word == "line")
            lineBreak();
        else if (word == "tab")
            text(QStringLiteral("\t"));
        else if (word == "cell") {
            endParagraph();
            out_.close("td");
        } else if (word == "row") {
            out_.close("tr");
        } else if (word == "intbl")
            inTable_ = true;
        else if (word == "pard")
            inTable_ = false;
        else if (word == "b")
            format.bold = on;
        else if (word == "i")
            format.italic = on;
        else if (IsUnderlineWord(word))
            format.underline = on;
        else if (word == "ulnone")
            format.underline = false;
        else if (word == "fs" && hasParam)
            format.halfPoints = std::clamp(param, 0, 3276);
        else if (word == "plain")
            format = RunFormat();
        else if (word == "u" && hasParam) {
            text(QString(QChar(char16_t(param < 0 ? param + 65536 : param))));
            skipAfterUnicode_ = groups_.back().unicodeSkip;
        } else if (word == "uc" && hasParam)
            groups_.back().unicodeSkip = std::clamp(param, 0, 10);
        else if (word == "ansicpg" && hasParam)
            decoder_ = QStringDecoder(CodePageName(param).toLatin1().constData());
        else if (IsSkippedDestination(word))
            groups_.back().skip = true;
    }

    const QByteArray &in_;
    qsizetype i_ = 0;
    std::vector<Group> groups_;
    QByteArray pending_;
    RichTextWriter out_;
    QStringDecoder decoder_{"windows-1252"};   // keeps a character split between two pieces
    int skipAfterUnicode_ = 0;
    bool inTable_ = false;
};

// An attribute by its local name, whatever its prefix.
QStringView AttributeValue(const QXmlStreamAttributes &attributes, QStringView name)
{
    for (const QXmlStreamAttribute &a : attributes)
        if (a.name() == name)
            return a.value();
    return {};
}

// A toggle property of a run (<w:b/>, <w:b w:val="0"/>).
bool IsOn(const QXmlStreamAttributes &attributes)
{
    // With no w:val the property is on; "0", "false", "off" and "none" turn it off, so <w:u
    // w:val="none"/> is not underlined.
    const QStringView value = AttributeValue(attributes, u"val");
    return value.isEmpty() || !(value == u"0" || value == u"false" || value == u"off" || value == u"none");
}

// The body of word/document.xml: paragraphs, tables and the direct formatting of runs.
class DocxReader {
public:
    DocxReader(const QByteArray &xml, qsizetype limit) : xml_(xml), out_(limit) {}

    RichText read()
    {
        int depth = 0;
        // Reading stops once the writer is cut, and the rest of the XML is never parsed.
        while (!xml_.atEnd() && !out_.cut()) {
            const QXmlStreamReader::TokenType token = xml_.readNext();
            // A document that declares a DTD is refused as damaged before any of it is shown.
            if (token == QXmlStreamReader::DTD)
                return damaged(QStringLiteral("（含有文档类型定义）"));
            if (token == QXmlStreamReader::StartElement) {
                if (++depth > MaxXmlDepth)
                    return damaged(QStringLiteral("（XML嵌套超过%1层）").arg(MaxXmlDepth));
                start(xml_.name(), xml_.attributes());
            } else if (token == QXmlStreamReader::EndElement) {
                --depth;
                end(xml_.name());
            } else if (token == QXmlStreamReader::Characters && inText_) {
                out_.text(xml_.text(), run_);
            }
        }
        // A parse error counts only when the read was not cut; a cut read returns what it wrote.
        if (xml_.hasError() && !out_.cut())
            return damaged(QString());
        return {out_.html(), out_.cut(), {}};
    }

private:
    RichText damaged(const QString &why) const
    {
        return {{}, false, QStringLiteral("文件内容已损坏：word/document.xml") + why};
    }

    void start(QStringView name, const QXmlStreamAttributes &attributes)
    {
        if (name == u"r") {
            run_ = RunFormat();
            inRun_ = true;
        } else if (name == u"rPr") {
            // An rPr inside a paragraph's own properties, outside any run, leaves the run format
            // alone.
            inRunFormat_ = inRun_;   // a paragraph's own rPr formats its mark only
        } else if (inRunFormat_ && name == u"b") {
            run_.bold = IsOn(attributes);
        } else if (inRunFormat_ && name == u"i") {
            run_.italic = IsOn(attributes);
        } else if (inRunFormat_ && name == u"u") {
            run_.underline = IsOn(attributes);
        } else if (inRunFormat_ && name == u"sz") {
            // w:val="24" gives 12 pt; a value that is not a number gives 0, which keeps the
            // document's own size.
            run_.halfPoints = std::clamp(AttributeValue(attributes, u"val").toInt(), 0, 3276);
        } else if (name == u"t") {
            inText_ = true;
        } else if (name == u"tab") {
            // A tab counts only inside a run.
            if (inRun_)
                out_.text(u"\t", run_);
        } else if (name == u"br" || name == u"cr") {
            out_.lineBreak();
        } else if (name == u"tbl") {
            out_.open("table");
        } else if (name == u"tr") {
            out_.open("tr");
        } else if (name == u"tc") {
            out_.open("td");
        }
    }

    void end(QStringView name)
    {
        if (name == u"t")
            inText_ = false;
        else if (name == u"rPr")
            inRunFormat_ = false;
        else if (name == u"r")
            inRun_ = false;
        else if (name == u"p")
            out_.endParagraph();
        else if (name == u"tc")
            out_.close("td");
        else if (name == u"tr")
            out_.close("tr");
        else if (name == u"tbl")
            out_.close("table");
    }

    QXmlStreamReader xml_;
    RichTextWriter out_;
    RunFormat run_;
    bool inRun_ = false;
    bool inRunFormat_ = false;
    bool inText_ = false;
};

// Never loads a picture, style sheet or linked file: a document stands alone.
class ClosedDocument : public QTextDocument {
public:
    using QTextDocument::QTextDocument;
    QVariant loadResource(int, const QUrl &) override { return QVariant(); }
};

// The bytes of a text file that hold its first limit characters at least: UTF-8 and GB18030
// take up to 4 bytes a character, a mark 3 more.
qsizetype TextFileBeginningBytes(qsizetype limit)
{
    // For a limit of 100000, that is 400003 bytes.
    return limit * 4 + 3;
}

// Longer than any word: a run without a place to break a line between words.
constexpr qsizetype MaxWordLength = 500;

bool HasUnbreakableRun(const QString &text)
{
    // Line-break opportunities per Unicode rules; a gap of more than 500 characters between two of
    // them counts as unbreakable.
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
    qsizetype last = 0;
    for (qsizetype at = breaks.toNextBoundary(); at >= 0; at = breaks.toNextBoundary()) {
        if (at - last > MaxWordLength)
            return true;
        last = at;
    }
    return false;
}

// Cuts the document after limit characters; true when it held more.
bool CutDocument(QTextDocument &document, qsizetype limit)
{
    // characterCount includes the document's final paragraph separator, so 1 is subtracted before
    // comparing with the limit.
    if (document.characterCount() - 1 <= limit)
        return false;
    QTextCursor cursor(&document);
    cursor.setPosition(int(limit));
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    return true;
}

} // namespace

QString ShownBeginningText(qsizetype characters)
{
    return QStringLiteral("文件内容过长，仅显示前") + QString::number(characters) + QStringLiteral("个字符。");
}

QString DecodeTextFile(const QByteArray &bytes)
{
    // A byte-order mark picks UTF-8 or UTF-16 and is itself dropped.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    if (bytes.startsWith("\xFF\xFE"))
        return QStringDecoder(QStringDecoder::Utf16LE).decode(bytes.mid(2));
    if (bytes.startsWith("\xFE\xFF"))
        return QStringDecoder(QStringDecoder::Utf16BE).decode(bytes.mid(2));
    // Without a mark, strict UTF-8 is tried first; any invalid sequence makes the whole file be
    // read as GB18030.
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return DecodeWith("GB18030", bytes);
}

QString DecodeHtmlFile(const QByteArray &bytes)
{
    static const QRegularExpression charset(QStringLiteral("charset\\s*=\\s*[\"']?([A-Za-z0-9_\\-]+)"),
                                            QRegularExpression::CaseInsensitiveOption);
    // Only the first 4096 bytes, read as Latin-1, are searched, so a meta charset="gb2312" there
    // picks the decoder. A name Qt does not know falls back to DecodeTextFile.
    const QRegularExpressionMatch m = charset.match(QString::fromLatin1(bytes.left(4096)));
    if (m.hasMatch()) {
        QStringDecoder decoder(m.captured(1).toLatin1().constData());
        if (decoder.isValid())
            return decoder.decode(bytes);
    }
    return DecodeTextFile(bytes);
}

RichText DocxToRichText(const QByteArray &bytes, qsizetype limit)
{
    QString failure;
    const std::optional<QByteArray> xml =
        ReadZipEntry(bytes, QStringLiteral("word/document.xml"), QStringLiteral("Word文档"), &failure);
    if (!xml)
        return {{}, false, failure};
    return DocxReader(*xml, limit).read();
}

RichText RtfToRichText(const QByteArray &bytes, qsizetype limit)
{
    // RTF is recognised by its opening "{\rtf" and nothing else.
    if (!bytes.startsWith("{\\rtf"))
        return {{}, false, QStringLiteral("文件不是RTF文档")};
    return RtfReader(bytes, limit).read();
}

ViewedDocument ReadViewedDocument(const QByteArray &bytes, const QString &fileType, qsizetype limit)
{
    // Types compare upper-cased, so ".Txt" and ".TXT" are treated alike.
    const QString type = fileType.toUpper();
    auto document = std::make_unique<ClosedDocument>();
    bool cut = false;
    if (type == QLatin1String(".TXT")) {
        // Only the leading bytes are decoded; the text is marked cut as soon as the file has more
        // bytes than that.
        cut = bytes.size() > TextFileBeginningBytes(limit);
        document->setPlainText(DecodeTextFile(bytes.left(TextFileBeginningBytes(limit))));
    } else if (type == QLatin1String(".HTM") || type == QLatin1String(".HTML")) {
        const QString html = DecodeHtmlFile(bytes);
        // HTML is parsed from at most 10 × limit characters of source, and the text is marked cut
        // when there was more.
        cut = html.size() > limit * HtmlSourceFactor;
        document->setHtml(html.left(limit * HtmlSourceFactor));
    } else if (type == QLatin1String(".DOCX") || type == QLatin1String(".RTF")) {
        const RichText rich = type == QLatin1String(".DOCX") ? DocxToRichText(bytes, limit) : RtfToRichText(bytes, limit);
        if (!rich.failure.isEmpty())
            return {nullptr, rich.failure};
        cut = rich.cut;
        document->setHtml(rich.html);
    } else if (type == QLatin1String(".DOC")) {
        // A .DOC file gets a note asking for .docx and no document.
        return {nullptr, QStringLiteral("不支持的Word格式（Word 97-2003），请在Word中另存为.docx")};
    } else {
        return {nullptr, QStringLiteral("不支持的文件类型：") + fileType};
    }
    // Every type is cut to the limit after parsing as well, and either cut shows the same
    // ShownBeginningText note.
    cut = CutDocument(*document, limit) || cut;
    // Any run longer than 500 characters without a break opportunity makes the whole document wrap
    // anywhere.
    const QTextOption::WrapMode wrap = HasUnbreakableRun(document->toPlainText()) ? QTextOption::WrapAnywhere
                                                                                  : QTextOption::WrapAtWordBoundaryOrAnywhere;
    return {std::move(document), cut ? ShownBeginningText(limit) : QString(), wrap};
}
