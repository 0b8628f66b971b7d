#include "DocumentText.h"

#include "ZipEntries.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <vector>

namespace {

QString DecodeWith(const QByteArray &name, const QByteArray &bytes)
{
    QStringDecoder decoder(name.constData());
    return decoder.isValid() ? decoder.decode(bytes) : QString::fromLatin1(bytes);
}

QString CodePageName(int codePage)
{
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

// The groups of an RTF file that hold no document text.
bool IsSkippedDestination(const QByteArray &word)
{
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

class RtfReader {
public:
    explicit RtfReader(const QByteArray &bytes) : in_(bytes) {}

    std::optional<QString> read()
    {
        constexpr size_t MaxDepth = 512;
        groups_.push_back({});
        while (i_ < in_.size()) {
            const char c = in_[i_];
            if (c == '{') {
                flush();
                if (groups_.size() >= MaxDepth)
                    return std::nullopt;
                groups_.push_back(groups_.back());
                ++i_;
            } else if (c == '}') {
                flush();
                if (groups_.size() <= 1)
                    break;   // the document's own group ends
                groups_.pop_back();
                ++i_;
            } else if (c == '\\') {
                controlSymbol();
            } else {
                if (c != '\r' && c != '\n')
                    byte(c);
                ++i_;
            }
        }
        flush();
        return out_;
    }

private:
    struct Group {
        bool skip = false;
        int unicodeSkip = 1;   // characters after \u that stand in for it
    };

    void byte(char c)
    {
        if (skipAfterUnicode_ > 0) {
            --skipAfterUnicode_;
            return;
        }
        if (!groups_.back().skip)
            pending_.append(c);
    }

    void text(const QString &s)
    {
        flush();
        if (!groups_.back().skip)
            out_ += s;
    }

    void flush()
    {
        if (pending_.isEmpty())
            return;
        out_ += DecodeWith(codePage_.toLatin1(), pending_);
        pending_.clear();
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
            const bool ok = i_ + 2 < in_.size();
            const int value = ok ? QByteArray(in_.mid(i_ + 1, 2)).toInt(nullptr, 16) : 0;
            i_ += 3;
            byte(char(value));
        } else if (c == '*') {
            groups_.back().skip = true;
            ++i_;
        } else if (c == '~') {
            text(QStringLiteral(" "));
            ++i_;
        } else if (QChar::isLetter(uchar(c))) {
            controlWord();
        } else {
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
        while (i_ < in_.size() && QChar::isDigit(uchar(in_[i_])) && i_ - numberStart < 10)
            ++i_;
        const bool hasParam = i_ > numberStart;
        const int param = hasParam ? in_.mid(numberStart, i_ - numberStart).toInt() : 0;
        if (i_ < in_.size() && in_[i_] == ' ')
            ++i_;
        if (word == "par" || word == "line" || word == "row")
            text(QStringLiteral("\n"));
        else if (word == "tab" || word == "cell")
            text(QStringLiteral("\t"));
        else if (word == "u" && hasParam) {
            text(QString(QChar(char16_t(param < 0 ? param + 65536 : param))));
            skipAfterUnicode_ = groups_.back().unicodeSkip;
        } else if (word == "uc" && hasParam)
            groups_.back().unicodeSkip = std::clamp(param, 0, 10);
        else if (word == "ansicpg" && hasParam) {
            flush();
            codePage_ = CodePageName(param);
        } else if (IsSkippedDestination(word))
            groups_.back().skip = true;
    }

    const QByteArray &in_;
    qsizetype i_ = 0;
    std::vector<Group> groups_;
    QByteArray pending_;
    QString out_;
    QString codePage_ = QStringLiteral("windows-1252");
    int skipAfterUnicode_ = 0;
};

} // namespace

QString DecodeTextFile(const QByteArray &bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    if (bytes.startsWith("\xFF\xFE"))
        return QStringDecoder(QStringDecoder::Utf16LE).decode(bytes.mid(2));
    if (bytes.startsWith("\xFE\xFF"))
        return QStringDecoder(QStringDecoder::Utf16BE).decode(bytes.mid(2));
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
    const QRegularExpressionMatch m = charset.match(QString::fromLatin1(bytes.left(4096)));
    if (m.hasMatch()) {
        QStringDecoder decoder(m.captured(1).toLatin1().constData());
        if (decoder.isValid())
            return decoder.decode(bytes);
    }
    return DecodeTextFile(bytes);
}

std::optional<QString> DocxToHtml(const QByteArray &bytes)
{
    const std::optional<QByteArray> xml = ReadZipEntry(bytes, QStringLiteral("word/document.xml"));
    if (!xml)
        return std::nullopt;
    QXmlStreamReader reader(*xml);
    QString html = QStringLiteral("<html><body>");
    QString paragraph;
    bool inText = false;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        const QStringView name = reader.name();
        if (token == QXmlStreamReader::StartElement) {
            if (name == u"p")
                paragraph.clear();
            else if (name == u"t")
                inText = true;
            else if (name == u"tab")
                paragraph += u'\t';
            else if (name == u"br")
                paragraph += QStringLiteral("\n");
            else if (name == u"tbl")
                html += QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"4\">");
            else if (name == u"tr")
                html += QStringLiteral("<tr>");
            else if (name == u"tc")
                html += QStringLiteral("<td>");
        } else if (token == QXmlStreamReader::EndElement) {
            if (name == u"t")
                inText = false;
            else if (name == u"p")
                html += QStringLiteral("<p>") + paragraph.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>"))
                        + QStringLiteral("</p>");
            else if (name == u"tc")
                html += QStringLiteral("</td>");
            else if (name == u"tr")
                html += QStringLiteral("</tr>");
            else if (name == u"tbl")
                html += QStringLiteral("</table>");
        } else if (token == QXmlStreamReader::Characters && inText) {
            paragraph += reader.text();
        }
    }
    if (reader.hasError())
        return std::nullopt;
    return html + QStringLiteral("</body></html>");
}

std::optional<QString> RtfToText(const QByteArray &bytes)
{
    if (!bytes.startsWith("{\\rtf"))
        return std::nullopt;
    return RtfReader(bytes).read();
}
